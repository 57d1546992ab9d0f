#include "shell/Settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <mutex>

#include "platform/module.h"
#include "shell/QtText.h"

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

CQtSettingsStore::CQtSettingsStore()
{
    const QString app = QFileInfo(QString::fromStdString(ExecutablePath())).completeBaseName();
    settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("Brenvolt"),
                                           app.isEmpty() ? QStringLiteral("Tarnavel-Druin") : app);
}

CQtSettingsStore::CQtSettingsStore(const std::string& path)
    : settings(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat))
{
}

CQtSettingsStore::~CQtSettingsStore() = default;

int CQtSettingsStore::GetInt(const char* key, int def)
{
    const QVariant v = settings->value(keyOf(key));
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
    const QVariant v = settings->value(keyOf(key));
    if (!v.isValid())
        return def;
    return FromQString(v.toString());
}

void CQtSettingsStore::WriteInt(const char* key, int value)
{
    settings->setValue(keyOf(key), value);
}

void CQtSettingsStore::WriteString(const char* key, const CStrW& value)
{
    settings->setValue(keyOf(key), ToQString(value));
}

void CQtSettingsStore::Flush()
{
    settings->sync();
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
