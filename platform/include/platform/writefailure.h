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

// True the first time in the process a refused file is told of: the program's log and each
// library's log share the day's file, whose refusal is told once (stderr).
TV_EXPORT bool FirstTellingOfRefusal(const std::string& file);
