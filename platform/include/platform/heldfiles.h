// The files the program holds for the user: the open layers' files, the open map document, the
// settings file. No writer of the program replaces, removes or appends to one of them unless it
// is that file's own writer (support/WriteTarget.h). One list for the whole process, kept here
// so that every library of the family sees the same one.
#pragma once

#include <sys/types.h>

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

// The names of the files a held file reads or keeps (support/WriteTarget.h: FilesOfOpenLayer).
using HeldFileNames = std::vector<std::string> (*)(const std::string& file);

// The held files (in the list's order) of which the file of identity (dev, ino) is one of the
// names gives. The identities are one set for the whole process, looked up in constant time
// whatever the number of held files, and current at every look-up: found again when the list
// has changed since (names gives each held file's names, links followed), and otherwise brought
// up to date with what changed in the held names' folders since the last look-up, by whatever
// process (the system's change notes of those folders, inotify: a name made, removed or renamed
// over is looked at again; the names of a folder that cannot be watched, or lies on a file
// system shared with other machines, are looked at at every look-up; a folder moved, gone or
// come, a name become a link, or notes lost find every name again).
TV_EXPORT std::vector<HeldFile> HeldFilesOfIdentity(dev_t dev, ino_t ino, HeldFileNames names);

// The program replaced, made or removed the entry name of the folder dirfd: when it is a name
// of a held file, the file now there is its identity (at once, before the change notes tell it).
TV_EXPORT void NoteFileReplaced(int dirfd, const std::string& name);
