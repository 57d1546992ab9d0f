// The files the program holds for the user: the open layers' files, the open map document, the
// settings file. No writer of the program replaces, removes or appends to one of them unless it
// is that file's own writer (support/WriteTarget.h). One list for the whole process, kept here
// so that every library of the family sees the same one.
#pragma once

#include <string>
#include <vector>

#include "platform/export.h"

// What holds a file: an open layer (holder: its name), the open map document, the settings.
enum class HeldKind { Layer, Document, Settings };

struct HeldFile {
    HeldKind kind = HeldKind::Layer;
    std::string holder;  // the layer's name; empty for the document and the settings
    std::string file;    // as the holder names it
};

// Replaces the held files of one kind with files (thread-safe).
TV_EXPORT void SetHeldFiles(HeldKind kind, const std::vector<HeldFile>& files);
// Every held file, of every kind.
TV_EXPORT std::vector<HeldFile> HeldFiles();
// A number that changes whenever the list changes.
TV_EXPORT unsigned long HeldFilesVersion();
