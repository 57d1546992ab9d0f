// Replacing files so that a kill or a failed write at any moment leaves each of them either the
// old file whole or the new file whole. Every new file is first written under a temporary name
// in the folder of the file it replaces, flushed to the disk, and renamed over it only when the
// whole set is written. A symbolic link is followed: the file it names gets the new contents
// and the link stays a link.
//
// The temporaries are named after the file they replace and the process that writes them:
//   "<name>.<pid>-<n>.tmp"          contents written here ("Kaart.jpgw.4711-0.tmp");
//   "<stem>.<pid>-<n>.tmp.<ending>" files a library writes itself, which picks the format by
//                                   the name's ending ("Kaart.4711-0.tmp.jpg", and the
//                                   companions "rada.4711-0.tmp.shx", "rada.4711-0.tmp.dbf").
// Before a file is replaced, the temporaries of either form that processes no longer running
// left beside it are removed; those of a running process, and every other name, stay.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One set of files replaced together: the temporaries are all written first, then renamed
// into place one after the other. What is not committed is abandoned when the set ends.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Writes data as the new contents of path into a temporary beside it, flushed to the disk.
    // False (error: the step and the system's reason) when any step fails.
    bool AddContents(const std::string& path, const std::string& data, std::string* error);

    // The path under which a library is to write the new path: its temporary, with path's own
    // ending. companions are the endings of further files the library writes from the same
    // stem ("shx", "dbf"): each joins the set when it was written (in another folder's file
    // through a link, its contents are copied beside that file at the commit). Empty (error
    // set) when no temporary name is free or the folder cannot be read.
    std::string AddWritten(const std::string& path, const std::vector<std::string>& companions,
                           std::string* error);

    // A file that goes when the set is committed, before the renames (an index of old
    // contents); a missing one is no failure.
    void AddRemoval(const std::string& path);

    // Flushes every temporary, removes the files of AddRemoval, and renames the temporaries
    // over their files in the order they were added. False (error set) at the first step that
    // fails: the files renamed until then are new, the others old, and no temporary stays.
    bool Commit(std::string* error);

    // Removes every temporary of the set; the files stay as they were.
    void Abandon();

private:
    struct Entry {
        std::string target;  // the file replaced, links followed
        std::string temp;
        bool written = false;  // by a library: flushed at the commit
    };
    struct Written {
        std::string prefix;  // "<folder>/<stem>.<pid>-<n>.tmp."
        std::string targetStem;
        std::vector<std::string> companions;
    };
    bool GatherCompanions(std::string* error);

    std::vector<Entry> entries;
    std::vector<Written> libraryWrites;
    std::vector<std::string> removals;
};

// Writes data to path as one FileReplacement: the old file stays whole until the new one is
// complete. False (and no change to the old file) when any step fails; error receives the step
// and the system's reason.
bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* error);

// The file a write to path replaces: the file a symbolic link names (links followed to the end),
// else path itself.
std::string ReplacedFileOf(const std::string& path);

// The process whose temporary the folder entry is, for the file named targetName (either form
// above); 0 when entry is no such temporary.
int TemporaryOwner(const std::string& entry, const std::string& targetName);

// The process number that text holds from start up to the next '-' (1 to 10 digits, and
// something after the dash); 0 when it holds none there.
int ProcessNumberBeforeDash(const std::string& text, size_t start);

// True when pid names a process other than this one that no longer runs.
bool IsDeadProcess(int pid);

// Removes the temporaries beside the file target that processes no longer running left
// (regular files only).
void RemoveStaleTemporaries(const std::string& target);

// For tests: called before each step of every replacement with the step's name ("create",
// "write", "sync", "remove", "rename") and the file it acts on; answering false fails the step
// as an input/output error. Answers the hook it replaces.
using FileReplacementHook = std::function<bool(const char* step, const std::string& path)>;
FileReplacementHook SetFileReplacementHook(FileReplacementHook hook);
