// Replacing files so that a kill or a failed write at any moment leaves each of them either the
// old file whole or the new file whole. Every new file is first written under a temporary name
// in the folder of the file it replaces, flushed to the disk, and renamed over it only when the
// whole set is written. A symbolic link is followed to the end of its chain: the file it names
// gets the new contents (and is made when it does not exist yet) and the link stays a link.
// Only regular files are replaced or removed: a file of the set that is, or whose link names, a
// pipe, device, socket or folder is refused (kNotRegular, step "check") before anything is
// written, and again at the commit before the first file changes; it is never opened for
// reading or writing. So is a file the program holds for the user (kHeld: an open layer's file,
// the open map document, the settings file; support/WriteTarget.h) unless the writer named it
// as its own (AllowHeld).
// The links are followed once, when a file joins the set: its folder is held open from then on
// and every later step acts on the name in that folder without following a link (a link put in
// the file's place since is refused at the commit as a link (kLink); the rename replaces the
// name, never the file a link there names). The temporaries the set writes itself are new
// files, made without following a link. A library, which makes its files itself and follows a
// link, writes them in a new folder of the set's own (mode 0700, which no other user can put a
// link in), made beside the file it replaces, so that its files are renamed into place.
//
// The temporaries are named after the file they replace and the process that writes them, by
// its process tag (support/ProcessIdentity.h; "<tag>" below, as "4711-88-<boot>-<machine>-
// <space>"):
//   "<name>.<tag>-<n>.tmp"          contents written here ("Kaart.jpgw.<tag>-0.tmp");
//   "<stem>.<tag>-<n>.tmp.d/<stem>.<ending>"
//                                   files a library writes itself, which picks the format by
//                                   the name's ending ("Kaart.<tag>-0.tmp.d/Kaart.jpg", and the
//                                   companions "rada.<tag>-0.tmp.d/rada.shx", ".../rada.dbf");
//                                   a library replacing such a temporary in turn makes its own
//                                   folder in that one, which goes with it;
//   "<stem>.<tag>-<n>.tmp.<ending>" the form of ProbeFolder's probe; a library
//                                   replacing such a temporary added its own number
//                                   ("rada.<tag>-0.tmp.<tag>-1.tmp.shx"), which the sweep of
//                                   that form knows too.
// Before a file is replaced, the temporaries that processes certainly ended left beside it in
// the form its writer uses are removed: only this user's entries that carry a full tag
// (support/ProcessIdentity.h), so a name of the user's that looks alike ("Kaart.2024-12.tmp.d",
// "Kaart.jpgw.31999-7.tmp") or one of another machine or pid namespace is never taken; the
// contents form before contents are written, the library forms (the files with the file's own
// ending and its companions', and the folder) before a library writes it. Of a library's
// folder only the files a library writes there ("<stem>.<...>", regular files) and the folders
// of its replacements go, then the folder when it is left empty: a folder or other file in it
// stays, and so the folder.
// Those of a running process, other forms and endings, and every other name stay.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/heldfiles.h"

// A failed step of a replacement, in two parts: the file the caller named with the system's
// reason, for the operator; the step and the file it acted on (mostly a temporary), for the log.
struct FileReplacementError {
    // The code of a file of the set that is, or a link names, no regular file.
    static constexpr int kNotRegular = -1;
    // The code of a file of the set that is a file the program holds for the user.
    static constexpr int kHeld = -2;
    // The code of a file of the set that is a symbolic link where the set acts on it (one put in
    // the file's place after its chain was followed).
    static constexpr int kLink = -3;
    // The code of a shapefile set whose lock another process holds (support/ShapefileLock.h):
    // nothing was written.
    static constexpr int kLocked = -4;

    std::string file;  // the file as the caller named it
    int code = 0;      // the system's error number, or a code above; 0 when the system gave none
    std::string step;  // "check", "create", "write", "sync", "close", "read", "remove", "rename"
    std::string path;  // the file the step acted on: a temporary, or the file replaced
    HeldKind heldKind = HeldKind::Layer;  // for kHeld: what holds the file
    std::string holder = {};              // for kHeld: the layer's name

    // The system's text for code ("No space left on device"), or the refusal's; empty for 0.
    std::string Reason() const;
    // The step, the file it acted on and the reason ("rename /d/Kaart.4711-0.tmp.jpg: ...").
    std::string Detail() const;
};

// One set of files replaced together: the temporaries are all written first, then renamed
// into place one after the other. What is not committed is abandoned when the set ends.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Writes data as the new contents of path into a temporary beside it, flushed to the disk.
    // False (error set) when any step fails. The forms with a text receive the error's Detail.
    bool AddContents(const std::string& path, const std::string& data, FileReplacementError* error);
    bool AddContents(const std::string& path, const std::string& data, std::string* error);

    // The path under which a library is to write the new path: its temporary, with path's own
    // name, in a new folder of the set's own beside the file replaced (links followed), which
    // goes when the set ends. companions are the endings of further files the library writes
    // from the same stem ("shx", "dbf"): each joins the set when it was written (in another
    // folder's file through a link, its contents are copied beside that file at the commit).
    // Empty (error set) when no temporary name is free or the folder takes no new folder
    // (read-only, not permitted).
    std::string AddWritten(const std::string& path, const std::vector<std::string>& companions,
                           FileReplacementError* error);
    std::string AddWritten(const std::string& path, const std::vector<std::string>& companions,
                           std::string* error);

    // Why the library could not write the temporary AddWritten gave for path, as far as the
    // system tells: the folder of the file path names (links followed) is tried with a new
    // file there of a temporary name of its own in the library form ("<stem>.<tag>-<n>.tmp.
    // <ending>"), made and removed again (a read-only file system, a missing permission), and
    // its free space looked at (none left: ENOSPC, step "write" with the library's temporary).
    // The files there are never opened. Code 0 when the folder takes a file and has room; the
    // library's own log then holds the reason.
    FileReplacementError ProbeFolder(const std::string& path) const;

    // A file that goes when the set is committed, before the renames (an index of old
    // contents); a missing one is no failure.
    void AddRemoval(const std::string& path);

    // Flushes every temporary, removes the files of AddRemoval, and renames the temporaries
    // over their files in the order they were added. False (error set) at the first step that
    // fails: the files renamed until then are new, the others old, and no temporary stays.
    bool Commit(FileReplacementError* error);
    bool Commit(std::string* error);

    // Removes every temporary of the set; the files stay as they were.
    void Abandon();

    // A file the program holds for the user that this set writes as its owner (the document
    // saved, the layer saved or appended to, the settings file): held files of that name, or
    // that are the same file, are not refused.
    void AllowHeld(const std::string& file) { own.push_back(file); }

    // The place of a file: its folder, held open, and its name there.
    struct Place {
        int dir = -1;  // the folder's descriptor, the set's (closed when the set ends)
        std::string name;
        std::string target;  // the file replaced, links followed (for the texts and the log)
    };

private:
    struct Entry {
        Place place;
        std::string temp;
        std::string tempName;  // in tempDir
        int tempDir = -1;      // place.dir, or the folder of a library's write
        bool written = false;  // by a library: flushed at the commit
        std::string file;      // as the caller named it
    };
    struct Written {
        std::string prefix;      // "<folder>/<stem>.<tag>-<n>.tmp.d/<stem>."
        Place place;             // of the library's main file
        std::string folderName;  // "<stem>.<tag>-<n>.tmp.d" in place.dir
        int tempDir = -1;        // that folder
        std::vector<std::string> companions;
        std::vector<std::string> files;      // the companions as the caller named them
        std::vector<Place> companionPlaces;  // links followed when the set was begun
    };
    struct Removal {
        Place place;
        std::string file;  // as the caller named it
    };
    bool GatherCompanions(FileReplacementError* error);
    bool AddAt(const Place& place, const std::string& file, const std::string& data,
               FileReplacementError* error);
    bool CheckPlace(const Place& place, const std::string& file, FileReplacementError* error) const;
    bool PlaceOf(const std::string& path, Place* place);

    std::vector<Entry> entries;
    std::vector<Written> libraryWrites;
    std::vector<Removal> removals;
    std::vector<std::string> own;
    std::vector<int> folders;  // the descriptors of the places' folders
};

// Writes data to path as one FileReplacement: the old file stays whole until the new one is
// complete. False (and no change to the old file) when any step fails; error set as above. own:
// the held files the writer owns (FileReplacement::AllowHeld).
bool ReplaceFileContents(const std::string& path, const std::string& data,
                         FileReplacementError* error, const std::vector<std::string>& own = {});
bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* error,
                         const std::vector<std::string>& own = {});

// The file a write to path replaces: the file at the end of a chain of symbolic links (which
// need not exist yet), else path itself; path itself too for a chain that never ends.
std::string ReplacedFileOf(const std::string& path);

// Whether a replacement takes path as a file of its set: the file it replaces (links followed)
// is a regular file or is not there. False for what it refuses as kNotRegular.
bool IsReplaceableFile(const std::string& path);

// The forms of the temporaries the program writes for one file, which are the only ones a sweep
// beside it removes.
struct TemporaryForms {
    bool contents = false;             // "<name>.<tag>-<n>.tmp": contents written here
    std::vector<std::string> endings;  // "<stem>.<tag>-<n>.tmp.<ending>" (any letter case),
                                       // up to four numbers of one process before the ending

    // The form of AddContents.
    static TemporaryForms Contents();
    // The forms of AddWritten(path, companions): path's own ending and the companions'.
    static TemporaryForms Written(const std::string& path,
                                  const std::vector<std::string>& companions);
};

// The process tag of the temporary the folder entry is, for the file named targetName, in one
// of the forms given; empty when entry is no such temporary (a name without a full tag is none).
std::string TemporaryOwner(const std::string& entry, const std::string& targetName,
                           const TemporaryForms& forms);

// Removes the temporaries of the forms given beside the file target that ended processes left
// (this user's regular files and library folders only; support/ProcessIdentity.h judges the
// tag).
void RemoveStaleTemporaries(const std::string& target, const TemporaryForms& forms);

// For tests: called before each step of every replacement with the step's name ("create",
// "write", "sync", "remove", "rename") and the file it acts on; answering false fails the step
// with the error number the hook left in errno (ENOSPC, EROFS ...), an input/output error when
// it left none. Answers the hook it replaces.
using FileReplacementHook = std::function<bool(const char* step, const std::string& path)>;
FileReplacementHook SetFileReplacementHook(FileReplacementHook hook);
