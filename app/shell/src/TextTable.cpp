/*
 * Holds translated UI texts keyed by upper-cased key, together with the list of language names,
 * the language folder and the current language. ListLanguages scans a folder for .lang files, and
 * LoadLanguage builds a path from that folder and reads one file. ReadLanguageFile decodes that
 * file and stores each key=value line through SetText. Lookups, edits and whole-table snapshots
 * take the mutex, so texts can be read while another thread loads them; ListLanguages and
 * LoadLanguage change the folder, list and language without it.
 */
#include "shell/TextTable.h"
#include "shell/QtText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

// Blank set for language files; it is wider than CStrW's, adding vertical tab and form feed.
bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string_view trimSpace(std::u16string_view v)
{
    while (!v.empty() && isSpace(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && isSpace(v.back()))
        v.remove_suffix(1);
    return v;
}

// The text of a language file: UTF-8 after its byte-order mark, otherwise UTF-16LE (with or
// without its mark).
std::u16string decodeLanguageFile(const QByteArray& bytes)
{
    // A UTF-8 byte-order mark selects UTF-8; anything else is read as little-endian UTF-16,
    // skipping an FF FE mark, and an odd last byte is dropped.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB &&
        static_cast<unsigned char>(bytes[2]) == 0xBF)
        return Utf8ToUtf16(std::string_view(bytes.constData() + 3, size_t(bytes.size() - 3)));
    size_t start = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        start = 2;
    std::u16string out;
    out.reserve(size_t(bytes.size()) / 2);
    // Each pair is low byte then high byte, e.g. 41 00 gives 'A'.
    for (size_t i = start; i + 1 < size_t(bytes.size()); i += 2)
        out.push_back(
            static_cast<char16_t>(static_cast<unsigned char>(bytes[qsizetype(i)]) |
                                  (static_cast<unsigned char>(bytes[qsizetype(i + 1)]) << 8)));
    return out;
}

}  // namespace

CStrW UpperKey(const CStrW& key)
{
    // Upper-cases through QString, so unlike foldAscii non-ASCII letters change too; keys then
    // match whatever their case.
    return FromQString(ToQString(key).toUpper());
}

CTextTable::CTextTable()
{
    // Before any folder is listed, the list holds one name and the current language is that name.
    languages.Add(u"Eesti");
    language = CStrW(u"Eesti");
}

CStrW CTextTable::Lookup(const CStrW& key, const CStrW& def) const
{
    const CStrW upper = UpperKey(key);
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = texts.find(std::u16string(upper.View()));
        // A stored empty text counts as missing, and the default is returned after the lock is
        // released.
        if (it != texts.end() && !it->second.IsEmpty())
            return it->second;
    }
    return def;
}

void CTextTable::SetText(const CStrW& key, const CStrW& text)
{
    const CStrW upper = UpperKey(key);
    std::lock_guard<std::mutex> lock(mutex);
    texts[std::u16string(upper.View())] = text;
}

void CTextTable::RemoveAll()
{
    std::lock_guard<std::mutex> lock(mutex);
    texts.clear();
    languages.RemoveAll();
}

CTextTable::Contents CTextTable::GetContents() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // A copy taken under the lock, so the caller sees one consistent state.
    Contents contents{texts, {}, languageFolder, language};
    for (int i = 0; i < languages.GetCount(); ++i)
        contents.languages.emplace_back(languages.GetAt(i));
    return contents;
}

void CTextTable::SetContents(const Contents& contents)
{
    std::lock_guard<std::mutex> lock(mutex);
    texts = contents.texts;
    languages.RemoveAll();
    for (const CStrW& name : contents.languages)
        languages.Add(name);
    languageFolder = contents.languageFolder;
    language = contents.language;
}

int CTextTable::GetCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(texts.size());
}

void CTextTable::ListLanguages(const CStrW& folder)
{
    languageFolder = folder;
    const std::u16string_view v = languageFolder.View();
    // A trailing separator is ensured so LoadLanguage can append the name directly.
    if (!v.empty() && v.back() != u'/' && v.back() != u'\\')
        languageFolder.AppendText(u"/");
    QDir dir(ToQString(languageFolder));
    const QStringList files =
        dir.entryList({QStringLiteral("*.lang")}, QDir::Files | QDir::Readable, QDir::Name);
    // An empty or unreadable folder keeps the previous language list.
    if (files.isEmpty())
        return;
    languages.RemoveAll();
    for (const QString& f : files) {
        // The name is the file name without its last extension, e.g. "English.lang" gives
        // "English"; a file named just ".lang" is skipped.
        const QString title = f.left(f.lastIndexOf(QLatin1Char('.')));
        if (!title.isEmpty())
            languages.Add(FromQString(title));
    }
}

bool CTextTable::LoadLanguage(const CStrW& name)
{
    if (name.IsEmpty())
        return false;
    // The language is recorded even when its file cannot be read.
    language = name;
    CStrW path = languageFolder;
    path.Append(name);
    path.AppendText(u".lang");
    return ReadLanguageFile(path);
}

bool CTextTable::ReadLanguageFile(const CStrW& path)
{
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::u16string text = decodeLanguageFile(file.readAll());
    bool any = false;
    size_t pos = 0;
    // Using <= lets the text after the last newline be read; pos then passes the end and stops the
    // loop.
    while (pos <= text.size()) {
        size_t end = text.find(u'\n', pos);
        if (end == std::u16string::npos)
            end = text.size();
        // Trimming also removes the CR of CRLF lines as well as indentation.
        const std::u16string_view line =
            trimSpace(std::u16string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty())
            continue;
        const size_t eq = line.find(u'=');
        // Lines without '=' or with fewer than two characters before it are skipped; the value is
        // everything after the first '=', so "OK = a=b" stores "a=b" under "OK".
        if (eq == std::u16string_view::npos || eq < 2)
            continue;
        CStrW key(line.substr(0, eq));
        CStrW value(line.substr(eq + 1));
        key.Trim();
        value.Trim();
        // Entries are written over the current table, which is not cleared first, so keys missing
        // from the file keep their old texts.
        SetText(key, value);
        any = true;
    }
    // True when at least one pair was stored.
    return any;
}

QString GetUIText(const CTextTable& table, const CStrW& key, const CStrW& def)
{
    // Wrappers for callers that want a QString or a CStrW; a missing or empty text yields the
    // default.
    return ToQString(table.Lookup(key, def));
}

CStrW GetUITextStr(const CTextTable& table, const CStrW& key, const CStrW& def)
{
    return table.Lookup(key, def);
}
