// The theme list file: "#name" starts a theme, "ON;layer" or "OFF;layer" (or with a comma)
// adds a layer to the last theme; other lines are skipped.
#include "workspace/panels/ThemeList.h"
#include "shell/QtText.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>

namespace {

// The file's text: UTF-8 when every byte sequence is valid UTF-8, else Latin-1 (each byte the
// character of the same number), so names with õ, ä, ö, ü and š match in either encoding.
QString DecodeText(std::string_view bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

CStrW ToStrW(const QString& text)
{
    return CStrW(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                     static_cast<size_t>(text.size())));
}

}  // namespace

void CThemeList::Clear()
{
    themes.clear();
}

const CTheme* CThemeList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return themes[static_cast<size_t>(index)].get();
}

bool CThemeList::Load(const CStrW& path)
{
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return Parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool CThemeList::Parse(std::string_view bytes)
{
    const QString text = DecodeText(bytes);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? text.size() : end + 1;
        // A line longer than the read buffer arrives in pieces.
        for (qsizetype piece = start; piece < end; piece += kLinePiece)
            ReadLine(ToStrW(text.mid(piece, std::min<qsizetype>(kLinePiece, end - piece))));
        start = end;
    }
    return !themes.empty();
}

void CThemeList::ReadLine(const CStrW& raw)
{
    CStrW line(raw);
    line.Trim();
    if (line.IsEmpty())
        return;
    const std::u16string_view view = line.View();
    if (view.front() == u'#') {
        auto theme = std::make_unique<CTheme>();
        theme->name = CStrW(view.substr(1));
        themes.push_back(std::move(theme));
        return;
    }
    if (themes.empty())
        return;
    size_t split = view.find(u';');
    if (split == std::u16string_view::npos)
        split = view.find(u',');
    if (split == std::u16string_view::npos)
        return;
    const CStrW word(view.substr(0, split));
    auto item = std::make_unique<CThemeItem>();
    if (word.EqualsNoCase(CStrW(u"ON")))
        item->on = true;
    else if (!word.EqualsNoCase(CStrW(u"OFF")))
        return;
    item->layerName = CStrW(view.substr(split + 1));
    themes.back()->items.push_back(std::move(item));
}
