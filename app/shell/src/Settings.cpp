#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/module.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRefusal.h"
#include "shell/QtText.h"
#include "shell/TextTable.h"
#include "support/FileReplacement.h"
#include "support/ProcessIdentity.h"

namespace {

QString keyOf(const char* key)
{
    return QStringLiteral("Workspace/") + QString::fromLatin1(key);
}

std::mutex g_storeMutex;
std::unique_ptr<CSettingsStore>& storeSlot()
{
    static auto* s = new std::unique_ptr<CSettingsStore>;
    return *s;
}

}  // namespace

std::string UserSettingsFile(const std::string& application)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (folder + QStringLiteral("/Brenvolt/") + QString::fromStdString(application) +
            QStringLiteral(".ini"))
        .toStdString();
}

CQtSettingsStore::CQtSettingsStore()
{
    const QString app = QFileInfo(QString::fromStdString(ExecutablePath())).completeBaseName();
    file = UserSettingsFile(app.isEmpty() ? "Tarnavel-Druin" : app.toStdString());
    Open();
}

CQtSettingsStore::CQtSettingsStore(const std::string& path) : file(path)
{
    Open();
}

CQtSettingsStore::~CQtSettingsStore() = default;

namespace {

// The error number of a file there that cannot be read (no permission); 0 for one that can, or
// that is not there (its folder neither).
int UnreadableFile(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
}

}  // namespace

// QSettings opens its file for reading at once and would wait on a pipe for ever (and replace a
// device with its file when it writes): only a regular file, or none yet, is given to it.
void CQtSettingsStore::Open()
{
    SetHeldFiles(HeldKind::Settings, {{HeldKind::Settings, std::string(), file}});
    refused = !IsReplaceableFile(file);
    if (!refused)
        settings = std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
}

int CQtSettingsStore::GetInt(const char* key, int def)
{
    if (const auto it = pendingInts.find(key); it != pendingInts.end())
        return it->second;
    if (const auto it = pendingTexts.find(key); it != pendingTexts.end())
        return def;
    const QVariant v = settings ? settings->value(keyOf(key)) : QVariant();
    if (!v.isValid())
        return def;
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return def;
    // Values are 32-bit, as an unsigned or a signed number (colours are written unsigned).
    if (n < INT32_MIN || n > UINT32_MAX)
        return def;
    return static_cast<int>(static_cast<uint32_t>(n));
}

CStrW CQtSettingsStore::GetString(const char* key, const CStrW& def)
{
    if (const auto it = pendingTexts.find(key); it != pendingTexts.end())
        return CStrW(std::u16string_view(it->second));
    if (const auto it = pendingInts.find(key); it != pendingInts.end())
        return CStrW(std::to_string(it->second).c_str());
    const QVariant v = settings ? settings->value(keyOf(key)) : QVariant();
    if (!v.isValid())
        return def;
    return FromQString(v.toString());
}

void CQtSettingsStore::WriteInt(const char* key, int value)
{
    pendingTexts.erase(key);
    pendingInts[key] = value;
}

void CQtSettingsStore::WriteString(const char* key, const CStrW& value)
{
    pendingInts.erase(key);
    pendingTexts[key] = std::u16string(value.View());
}

void CQtSettingsStore::Flush()
{
    Write(true);
}

void CQtSettingsStore::FlushInBackground()
{
    Write(false);
}

// tellAgain: a failure told at the flush before is told again.
void CQtSettingsStore::Write(bool tellAgain)
{
    if (pendingInts.empty() && pendingTexts.empty())
        return;
    // A file refused when the store was made stays unwritten; one that became no regular file
    // since is refused now.
    if (!refused && !IsReplaceableFile(file)) {
        refused = true;
        settings.reset();
    }
    if (refused || !settings)
        return;
    // The values the file holds now are kept under those written, as Qt's own settings merge
    // them: a file missing or unreadable at the start that is there since, or one another
    // program changed, is read again. One that is there and cannot be read is not replaced.
    if (const int code = UnreadableFile(file)) {
        Tell(FileReplacementError{file, code, "read", file}, tellAgain);
        return;
    }
    settings->sync();
    // The file QSettings read is never written by it (it would write through a link): the whole
    // file is written anew as the replacement's temporary and put in place by its commit, which
    // looks at the file it replaces where it replaces it.
    // The folder is made as QSettings makes it for a first save.
    QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
    FileReplacement files;
    files.AllowHeld(file);
    FileReplacementError failure;
    const std::string temp = files.AddWritten(file, {}, &failure);
    bool written = !temp.empty();
    if (written) {
        QSettings out(QString::fromStdString(temp), QSettings::IniFormat);
        for (const QString& key : settings->allKeys())
            out.setValue(key, settings->value(key));
        for (const auto& [key, value] : pendingInts)
            out.setValue(keyOf(key.c_str()), value);
        for (const auto& [key, value] : pendingTexts)
            out.setValue(keyOf(key.c_str()), QString::fromStdU16String(value));
        out.sync();
        written = out.status() == QSettings::NoError;
        // Qt's writer gives no reason: the folder is asked for it (full, read-only).
        if (!written)
            failure = files.ProbeFolder(file);
        if (!written && failure.code == 0)
            failure = {file, 0, "write", temp};
    }
    written = written && files.Commit(&failure);
    if (written) {
        pendingInts.clear();
        pendingTexts.clear();
        failureTold = false;
        settings = std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
        return;
    }
    files.Abandon();
    Tell(failure, tellAgain);
}

void CQtSettingsStore::Tell(const FileReplacementError& failure, bool tellAgain)
{
    CStrW reason = ReplacementReasonText(failure);
    if (reason.IsEmpty())
        reason = GetUITextStr(TheAppData(), CStrW(u"ERR_SETTINGS_QT_WRITER"),
                              CStrW(u"Qt-i seadete kirjutaja ei saanud faili kirjutada"));
    CStrW problem(file.c_str());
    problem.AppendText(u": ").Append(reason);
    // A file refused stays unwritten; one that could not be written keeps the values for the
    // next flush.
    if (failure.code == FileReplacementError::kNotRegular ||
        failure.code == FileReplacementError::kLink ||
        failure.code == FileReplacementError::kHeld) {
        refused = true;
        settings.reset();
        writeProblem = problem;
    } else if (failureTold && !tellAgain) {
        return;
    }
    failureTold = true;
    TellNotWritten(problem, failure.Detail());
}

void CQtSettingsStore::TellNotWritten(const CStrW& problem, const std::string& detail)
{
    WriteAppLog(&TheAppLog(), 0, u"Settings not written: %s (%s)", problem, CStrW(detail.c_str()));
    MessageWarning(nullptr, &TheAppLog(),
                   GetUITextStr(TheAppData(), CStrW(u"WN_WARNING"), CStrW(u"Hoiatus")),
                   GetUITextStr(TheAppData(), CStrW(u"MSG_SETTINGS_NOT_WRITTEN"),
                                CStrW(u"Seadeid ei salvestatud faili %s."))
                       .View(),
                   problem);
}

CStrW CQtSettingsStore::Problem() const
{
    if (!refused)
        return CStrW();
    if (!writeProblem.IsEmpty())
        return writeProblem;
    CStrW text(file.c_str());
    return text.AppendText(u": ").Append(NotRegularFileText());
}

int CMemorySettingsStore::GetInt(const char* key, int def)
{
    const auto it = ints.find(key);
    return it == ints.end() ? def : it->second;
}

CStrW CMemorySettingsStore::GetString(const char* key, const CStrW& def)
{
    const auto it = strings.find(key);
    return it == strings.end() ? def : CStrW(std::u16string_view(it->second));
}

void CMemorySettingsStore::WriteInt(const char* key, int value)
{
    ints[key] = value;
    writeOrder.push_back(key);
}

void CMemorySettingsStore::WriteString(const char* key, const CStrW& value)
{
    strings[key] = std::u16string(value.View());
    writeOrder.push_back(key);
}

CSettingsStore& AppSettingsStore()
{
    std::lock_guard<std::mutex> lock(g_storeMutex);
    auto& s = storeSlot();
    if (!s)
        s = std::make_unique<CQtSettingsStore>();
    return *s;
}

void SetAppSettingsStore(std::unique_ptr<CSettingsStore> store)
{
    std::lock_guard<std::mutex> lock(g_storeMutex);
    storeSlot() = std::move(store);
}

namespace {

std::string& QtStateFolder()
{
    static auto* folder = new std::string;
    return *folder;
}

// Removes the folders "tarnavel-qt-<tag>-XXXXXX" in folder that this user's processes no longer
// running left (killed before they could remove them); a link there is left as it is.
void SweepQtStateFolders(const std::string& folder)
{
    const std::string start = "tarnavel-qt-";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() <= start.size() + 7 || name.compare(0, start.size(), start) != 0 ||
            name[name.size() - 7] != '-')
            continue;
        const std::string tag = name.substr(start.size(), name.size() - 7 - start.size());
        struct stat st { };
        if (IsProcessTag(tag) && ::lstat(e.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && ProcessTagEnded(tag))
            std::filesystem::remove_all(e.path(), ec);
    }
}

}  // namespace

namespace {

// Where Qt's state goes when no folder of the program's own could be made: a path below a device
// file, where no folder can ever be (ENOTDIR, for root too), so Qt reads nothing there and
// writes nothing anywhere.
constexpr char kNoStateFolder[] = "/dev/null/tarnavel-qt";

// The folders the program's folder for Qt's state may be made in, in this order: the temporary
// folder, then the user's runtime folder (XDG_RUNTIME_DIR: a folder the user owns). Only absolute
// paths of folders that are there: a TMPDIR that names nothing gives Qt an empty temporary
// folder, which would put the state at "/".
std::vector<std::string> QtStateBases()
{
    std::vector<std::string> bases;
    const auto add = [&bases](const std::string& folder, bool owned) {
        struct stat st { };
        if (folder.empty() || folder[0] != '/' || ::stat(folder.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || (owned && st.st_uid != ::geteuid()))
            return;
        bases.push_back(folder);
    };
    add(QDir::tempPath().toStdString(), false);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        add(runtime, true);
    return bases;
}

void PointQtStateAt(const std::string& folder)
{
    const QString path = QString::fromStdString(folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

}  // namespace

bool KeepQtStateInOwnFolder()
{
    for (const std::string& base : QtStateBases()) {
        SweepQtStateFolders(base);
        std::string pattern = base + "/tarnavel-qt-" + OwnProcessTag() + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            continue;
        QtStateFolder() = pattern;
        PointQtStateAt(pattern);
        qAddPostRoutine([] {
            std::error_code ec;
            std::filesystem::remove_all(QtStateFolder(), ec);
        });
        return true;
    }
    PointQtStateAt(kNoStateFolder);
    return false;
}
