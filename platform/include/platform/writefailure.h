// The first failed write of a file on the calling thread since the note was cleared, as its
// writer knew it: for a caller that learns of the failure only by a result (a library's export
// answers 0) and has to tell the operator the file and the reason.
#pragma once

#include <string>

#include "platform/export.h"
#include "platform/heldfiles.h"

struct WriteFailure {
    std::string file = {};  // as the writer's caller named it; empty: no failure noted
    int code = 0;           // the system's error number, or the writer's code of a refusal
    HeldKind heldKind = HeldKind::Layer;  // for a held file's refusal: what holds it
    std::string holder = {};              // for a held file's refusal: the layer's name
};

// Notes the failure unless one is noted already (the first is the cause of the rest).
TV_EXPORT void NoteWriteFailure(const WriteFailure& failure);
// Forgets the note: called before the writes whose failure is to be told.
TV_EXPORT void ClearWriteFailure();
// The note, cleared.
TV_EXPORT WriteFailure TakeWriteFailure();

// A log file not written under its own name (a link, no regular file, a file held for the
// user, a second name of another file), and the file its lines went to instead.
struct LogRefusal {
    enum class Why { Link, NotRegular, Held, SecondName };
    std::string file = {};
    Why why = Why::NotRegular;
    HeldKind heldKind = HeldKind::Layer;  // for Held: what holds it
    std::string holder = {};              // for Held: the layer's name
    std::string instead = {};             // the file the lines went to; empty: they were lost
};

// Tells a refused log once per file and file instead in the process (the program's log and
// each library's log share the day's file): through the teller the program installed (a box in
// its window), else on stderr. Called by the log writers.
TV_EXPORT void TellLogRefusal(const LogRefusal& refusal);
// Installs the teller of refused logs (null: stderr); answers the one it replaces.
using LogRefusalTeller = void (*)(const LogRefusal& refusal);
TV_EXPORT LogRefusalTeller SetLogRefusalTeller(LogRefusalTeller teller);
