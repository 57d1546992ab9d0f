// The settings store: named integer and text values of the user, kept under "Brenvolt".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/StrW.h"

class QSettings;
struct FileReplacementError;

// A per-user store of named values; a missing value reads as the default given.
class CSettingsStore {
public:
    virtual ~CSettingsStore() = default;
    virtual int GetInt(const char* key, int def) = 0;
    virtual CStrW GetString(const char* key, const CStrW& def) = 0;
    virtual void WriteInt(const char* key, int value) = 0;
    virtual void WriteString(const char* key, const CStrW& value) = 0;
    // Makes the written values durable (the file store writes its file). A write the operator
    // asked for (a dialog's OK, the exit): every failure is told.
    virtual void Flush() { }
    // Flush for a write no one asked for (the work clock's each minute): a failure is told once,
    // not again at each later one while the file still cannot be written.
    virtual void FlushInBackground() { Flush(); }
    // Why the stored values were not read (the store's file is no regular file), in the
    // operator's words; empty when they were.
    virtual CStrW Problem() const { return CStrW(); }
};

// The user's settings file: an INI file of organisation "Brenvolt" and the application's name
// (the program file's base name) in the user's configuration folder, each value a key of the
// section "Workspace". A file that cannot be read gives the defaults. The file is read and
// written only as a regular file (a link is followed): when a pipe, device, socket or folder
// stands in its place, nothing waits on it, every value reads as its default, nothing is ever
// written to it or over it, and Problem says why. The file is a held file (platform/heldfiles.h)
// no other writer writes. Written values are held until Flush, which reads the file again (its
// values now, of a file missing or unreadable at the start and there since, or changed by
// another program, are kept under those written, as Qt's own settings merge them; a file there
// that cannot be read is not replaced, and is told as a failed flush) and writes the whole file
// anew through the one replacement (support/FileReplacement.h): a file that is then no regular
// file, or is a file held for the user (a link onto an open layer's table), is not written, and one
// box says why, once. A flush that cannot write the file (a full disk, a read-only file system
// or folder, an error of Qt's writer) keeps the values for the next flush, and one box names the
// file and the system's reason: at each Flush, and at the first of FlushInBackground's failures
// one after another.
class CQtSettingsStore : public CSettingsStore {
public:
    // The user's file of the running program.
    CQtSettingsStore();
    // The file at path (tests, or a portable set-up).
    explicit CQtSettingsStore(const std::string& path);
    ~CQtSettingsStore() override;

    int GetInt(const char* key, int def) override;
    CStrW GetString(const char* key, const CStrW& def) override;
    void WriteInt(const char* key, int value) override;
    void WriteString(const char* key, const CStrW& value) override;
    void Flush() override;
    void FlushInBackground() override;
    CStrW Problem() const override;

    // The file the store reads and writes.
    const std::string& FileName() const { return file; }

private:
    void Open();
    void Write(bool tellAgain);
    // Tells a flush that failed: once for a run of failures unless tellAgain; a refused file
    // stays unwritten.
    void Tell(const FileReplacementError& failure, bool tellAgain);
    void TellNotWritten(const CStrW& problem, const std::string& detail);

    std::string file;
    std::unique_ptr<QSettings> settings;  // null while the file is refused
    std::map<std::string, std::u16string> pendingTexts;
    std::map<std::string, int> pendingInts;
    bool refused = false;
    CStrW writeProblem;        // why Flush refused the file
    bool failureTold = false;  // the last flush failed and that was told
};

// The user's settings file of the application name: "Brenvolt/<name>.ini" in the user's
// configuration folder, as QSettings names the INI file of that organisation and application.
std::string UserSettingsFile(const std::string& application);

// Values kept in memory (tests). Records the order in which keys were written.
class CMemorySettingsStore : public CSettingsStore {
public:
    int GetInt(const char* key, int def) override;
    CStrW GetString(const char* key, const CStrW& def) override;
    void WriteInt(const char* key, int value) override;
    void WriteString(const char* key, const CStrW& value) override;

    bool Has(const std::string& key) const { return ints.count(key) || strings.count(key); }
    std::map<std::string, int> ints;
    std::map<std::string, std::u16string> strings;
    std::vector<std::string> writeOrder;
};

// The store the program reads and writes its settings with: the user's settings file unless
// another was installed.
CSettingsStore& AppSettingsStore();
// Installs a store (null restores the user's settings file).
void SetAppSettingsStore(std::unique_ptr<CSettingsStore> store);

// Qt keeps state of its own in files named by organisation (the file dialog's in
// "QtProject.conf" of the user's configuration folder), which it opens without regard to what
// stands there (a pipe would hold the program for good) and replaces through links. They are
// kept in a folder the program makes for itself at this call (a new folder, mode 0700,
// "tarnavel-qt-<process tag>-XXXXXX" after support/ProcessIdentity.h, in the temporary folder,
// else in the user's runtime folder XDG_RUNTIME_DIR) and removes when the application ends; such
// folders that ended processes of this user left there are removed first. False when neither
// takes a new folder (missing, not writable, full): Qt's state is then not kept at all, never in
// Qt's own place.
bool KeepQtStateInOwnFolder();
