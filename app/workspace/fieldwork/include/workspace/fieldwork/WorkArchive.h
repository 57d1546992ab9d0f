// Work-order archives packed and unpacked in the process (libzip): no packing program, no
// shell. Packing stores each file flat under its own name and moves it into the archive;
// unpacking keeps every entry inside the target folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileReplacementError;

// Packs the files into the archive, each as a flat entry named after its file (no folders).
// Every file must be a readable regular file. The archive is built in memory and replaces the
// file as support/FileReplacement.h does (a temporary beside it renamed over it when complete,
// a link followed), so a failure leaves an older archive as it was. On success the packed files
// are deleted (they now live in the archive).
// False with the reason in *error on any failure; nothing is deleted then. When the archive
// file itself could not be written, failure (when given) tells the file and the system's reason.
bool PackArchive(const std::string& archivePath, const std::vector<std::string>& files,
                 std::string* error, FileReplacementError* failure = nullptr);

// Why unpacking failed, for the operator's words.
enum class UnpackFailure {
    None,
    NotAnArchive,    // the file cannot be read as a zip archive
    Folder,          // the folder to unpack into cannot be opened
    Unreadable,      // an entry cannot be read (entry set when known)
    UnsafeName,      // an entry's name leads out of the folder (entry)
    DuplicateName,   // two entries of the same name (entry)
    TooManyEntries,  // more files and folders than the entry limit
    TooLarge,        // the stated sizes add up to more than the size limit
    NoSpace,         // the stated sizes add up to more than the disk's free space
    WrongSize,       // an entry gives more or fewer bytes than it states (entry)
    Write,           // an entry's file or folder cannot be made or written (entry, code)
};

// What unpacking did.
struct UnpackResult {
    bool ok = false;
    std::string error;  // why unpacking failed, for the log
    UnpackFailure failure = UnpackFailure::None;
    std::string entry;                 // the entry the failure concerns, empty for the archive
    int code = 0;                      // the system's error number of a Write failure, or 0
    std::vector<std::string> written;  // names of the files written, relative to the folder
    std::vector<std::string> skipped;  // entries left out: links and other non-regular entries
};

// The largest total size of an archive's files that unpacking accepts.
constexpr uint64_t UNPACK_SIZE_LIMIT = uint64_t(512) << 20;
// The most files and folders one archive may make (its entries and the folders their names
// hold); a work order has six.
constexpr uint64_t UNPACK_ENTRY_LIMIT = 10000;

// Unpacks the archive into the folder (which must exist). Every entry is checked before
// anything is written: a name that is empty, absolute ('/' or '\' first), with a drive letter,
// a backslash or a ".." component, two entries of the same name, more than entryLimit files
// and folders to make, or a total stated size above sizeLimit or above the free space of the
// folder's disk refuses the whole archive. Each entry is read in pieces of 64 KiB
// against its stated size: one that gives more or fewer bytes fails the unpacking.
// Links and other non-regular entries are skipped. Files are written through a new file made
// exclusively in their folder and renamed into place, so no existing file or link is ever
// opened for writing (a link of the same name is replaced, never followed); folders on the
// way are opened without following links. A kill while unpacking leaves the files written so far
// and at most one hidden ".unpack-<hex>" file in the folder; the work opener unpacks into a new
// folder each time, so such a folder is never unpacked into again.
UnpackResult UnpackArchive(const std::string& archivePath, const std::string& folder,
                           uint64_t sizeLimit = UNPACK_SIZE_LIMIT,
                           uint64_t entryLimit = UNPACK_ENTRY_LIMIT);

// True when an entry name may be unpacked (the name rules of UnpackArchive).
bool IsSafeEntryName(const std::string& name);
