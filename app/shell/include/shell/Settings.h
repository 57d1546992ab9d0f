// The settings store: named integer and text values of the user, kept under "Brenvolt".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/StrW.h"

class QSettings;

// A per-user store of named values; a missing value reads as the default given.
class CSettingsStore {
public:
    virtual ~CSettingsStore() = default;
    virtual int GetInt(const char* key, int def) = 0;
    virtual CStrW GetString(const char* key, const CStrW& def) = 0;
    virtual void WriteInt(const char* key, int value) = 0;
    virtual void WriteString(const char* key, const CStrW& value) = 0;
    // Makes the written values durable (the file store writes its file).
    virtual void Flush() { }
};

// The user's settings file: an INI file of organisation "Brenvolt" and the application's name
// (the program file's base name), each value a key of the section "Workspace". A file that
// cannot be read gives the defaults; one that cannot be written loses the values, silently.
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

private:
    std::unique_ptr<QSettings> settings;
};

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
