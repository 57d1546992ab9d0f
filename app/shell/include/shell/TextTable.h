// UI texts by key, with the caller's default, filled from the language files.
#pragma once

#include <QString>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/StrW.h"

// The text table: keys are kept upper-case; an entry with an empty text counts as missing.
class CTextTable {
public:
    // Empty table, the language list holding "Eesti" alone, current language "Eesti".
    CTextTable();
    CTextTable(const CTextTable&) = delete;
    CTextTable& operator=(const CTextTable&) = delete;

    // The text for key (any case), or the default when there is none or it is empty.
    CStrW Lookup(const CStrW& key, const CStrW& def) const;
    // Sets the entry of the key (upper-cased).
    void SetText(const CStrW& key, const CStrW& text);
    // Forgets every text and every listed language (the program's close).
    void RemoveAll();
    int GetCount() const;

    // Rebuilds the language list from the "*.lang" files of folder (by name); when there is
    // none the list keeps what it had. The folder becomes the language folder.
    void ListLanguages(const CStrW& folder);
    // Reads "<language folder><name>.lang" into the table without emptying it first. The
    // current language becomes the name even when the file is missing. False for an empty
    // name, a file that cannot be read, or a file without one usable line.
    bool LoadLanguage(const CStrW& name);
    // Reads one language file into the table (the rules of LoadLanguage); false when it cannot
    // be opened or has no usable line.
    bool ReadLanguageFile(const CStrW& path);

    // Everything the table holds, taken and put back whole (a change for a while, undone).
    struct Contents {
        std::unordered_map<std::u16string, CStrW> texts;
        std::vector<CStrW> languages;
        CStrW languageFolder;
        CStrW language;
    };
    Contents GetContents() const;
    void SetContents(const Contents& contents);

    const CStrList& GetLanguages() const { return languages; }
    CStrW GetLanguageFolder() const { return languageFolder; }
    CStrW GetLanguage() const { return language; }
    void SetLanguage(const CStrW& name) { language = name; }

private:
    mutable std::mutex mutex;
    std::unordered_map<std::u16string, CStrW> texts;
    CStrList languages;
    CStrW languageFolder;
    CStrW language;
};

// Keeps the table's contents from its making and puts them back when it ends.
class CTextTableKeeper {
public:
    explicit CTextTableKeeper(CTextTable& table) : table(table), kept(table.GetContents()) { }
    ~CTextTableKeeper() { table.SetContents(kept); }
    CTextTableKeeper(const CTextTableKeeper&) = delete;
    CTextTableKeeper& operator=(const CTextTableKeeper&) = delete;

private:
    CTextTable& table;
    const CTextTable::Contents kept;
};

// The upper-case form of a key (the system's Unicode upper case).
CStrW UpperKey(const CStrW& key);

// The table's text for the key when it is not empty, otherwise the default ("" for none).
QString GetUIText(const CTextTable& table, const CStrW& key, const CStrW& def);
// The same as a CStrW: empty when both the text and the default are empty.
CStrW GetUITextStr(const CTextTable& table, const CStrW& key, const CStrW& def);
