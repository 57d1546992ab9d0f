#include "shell/gui/PageBounds.h"

#include <QStringList>

#include <algorithm>
#include <vector>

// The page is read with a tree of its own: every element the view gets is opened and closed
// explicitly, tables, rows and cells only where the view accepts them, so that the view builds
// exactly this tree and the counts below are the view's. Nothing of the page reaches the view
// unread: comments, scripts and declarations are dropped, attribute values are quoted anew.

namespace {

bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsNameChar(QChar c)
{
    return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'_' || c == u'-';
}

bool OneOf(const QString& name, std::initializer_list<const char16_t*> names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const char16_t* n) { return name == QStringView(n); });
}

// Elements that hold nothing.
bool IsVoid(const QString& name)
{
    return OneOf(name, {u"br", u"hr", u"img", u"meta", u"link", u"input", u"col", u"area", u"base",
                        u"param", u"wbr", u"embed", u"source", u"track"});
}

// Elements of text, inside a paragraph.
bool IsInline(const QString& name)
{
    return OneOf(name, {u"a",    u"b",     u"i",   u"u",   u"s",    u"em",   u"strong", u"span",
                        u"font", u"small", u"big", u"sub", u"sup",  u"code", u"tt",     u"strike",
                        u"cite", u"abbr",  u"q",   u"kbd", u"samp", u"var",  u"label",  u"nobr"});
}

// Elements that start a line of the plain text.
bool StartsLine(const QString& name)
{
    return OneOf(name, {u"br",    u"p",          u"div",     u"tr",  u"li", u"table", u"h1",
                        u"h2",    u"h3",         u"h4",      u"h5",  u"h6", u"dt",    u"dd",
                        u"pre",   u"blockquote", u"hr",      u"ul",  u"ol", u"dl",    u"caption",
                        u"title", u"center",     u"address", u"form"});
}

struct Tag {
    enum Kind { Text, Skip, Open, Close } kind = Text;
    QString name;        // lower case
    QString attributes;  // written anew: ' name="value"' each
    qsizetype colspan = 1, rowspan = 1;
    bool selfClosed = false;
    qsizetype end = 0;  // the position after the tag
};

qsizetype SkipSpaces(const QString& s, qsizetype p)
{
    while (p < s.size() && IsSpace(s[p]))
        ++p;
    return p;
}

qsizetype SpanOf(const QString& value)
{
    bool ok = false;
    const qlonglong n = value.trimmed().toLongLong(&ok);
    return ok && n > 1 ? qsizetype(std::min<qlonglong>(n, 1000000)) : 1;
}

QString Quoted(QString value)
{
    value.replace(u'"', QStringLiteral("&quot;"));
    value.replace(u'<', QStringLiteral("&lt;"));
    value.replace(u'>', QStringLiteral("&gt;"));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

// Reads the attributes from p up to the end of the tag.
void ReadAttributes(const QString& s, qsizetype p, Tag& tag)
{
    const qsizetype n = s.size();
    for (;;) {
        p = SkipSpaces(s, p);
        if (p >= n)
            break;
        if (s[p] == u'>') {
            ++p;
            break;
        }
        if (s[p] == u'/') {
            ++p;
            const qsizetype q = SkipSpaces(s, p);
            tag.selfClosed = q < n && s[q] == u'>';
            continue;
        }
        const qsizetype first = p;
        while (p < n && !IsSpace(s[p]) && s[p] != u'=' && s[p] != u'>' && s[p] != u'/')
            ++p;
        if (p == first) {
            ++p;  // a lone '='
            continue;
        }
        const QString name = s.mid(first, p - first).toLower();
        QString value;
        bool hasValue = false;
        const qsizetype q = SkipSpaces(s, p);
        if (q < n && s[q] == u'=') {
            hasValue = true;
            p = SkipSpaces(s, q + 1);
            if (p < n && (s[p] == u'"' || s[p] == u'\'')) {
                const qsizetype close = s.indexOf(s[p], p + 1);
                const qsizetype stop = close < 0 ? n : close;
                value = s.mid(p + 1, stop - p - 1);
                p = close < 0 ? n : close + 1;
            } else {
                const qsizetype start = p;
                while (p < n && !IsSpace(s[p]) && s[p] != u'>')
                    ++p;
                value = s.mid(start, p - start);
            }
        }
        if (!std::all_of(name.begin(), name.end(), IsNameChar) || !IsLetter(name[0]))
            continue;
        if (name == QLatin1String("colspan"))
            tag.colspan = SpanOf(value);
        else if (name == QLatin1String("rowspan"))
            tag.rowspan = SpanOf(value);
        tag.attributes += QLatin1Char(' ') + name;
        if (hasValue)
            tag.attributes += QLatin1Char('=') + Quoted(value);
    }
    tag.end = p;
}

// The tag at s[at] == '<'; a '<' that starts no tag is text.
Tag ReadTag(const QString& s, qsizetype at)
{
    Tag tag;
    const qsizetype n = s.size();
    qsizetype p = at + 1;
    if (p < n && (s[p] == u'!' || s[p] == u'?')) {
        tag.kind = Tag::Skip;
        if (s.mid(p, 3) == QLatin1String("!--")) {
            const qsizetype close = s.indexOf(QLatin1String("-->"), p + 3);
            tag.end = close < 0 ? n : close + 3;
        } else {
            const qsizetype close = s.indexOf(u'>', p);
            tag.end = close < 0 ? n : close + 1;
        }
        return tag;
    }
    const bool closing = p < n && s[p] == u'/';
    if (closing)
        ++p;
    if (p >= n || !IsLetter(s[p])) {
        tag.end = at + 1;
        return tag;
    }
    const qsizetype first = p;
    while (p < n && IsNameChar(s[p]))
        ++p;
    tag.name = s.mid(first, p - first).toLower();
    if (closing) {
        tag.kind = Tag::Close;
        const qsizetype close = s.indexOf(u'>', p);
        tag.end = close < 0 ? n : close + 1;
        return tag;
    }
    tag.kind = Tag::Open;
    ReadAttributes(s, p, tag);
    return tag;
}

// The end of the text of a script or style element that starts at p: its closing tag.
qsizetype RawTextEnd(const QString& s, qsizetype p, const QString& name)
{
    const qsizetype close = s.indexOf(QLatin1String("</") + name, p, Qt::CaseInsensitive);
    return close < 0 ? s.size() : close;
}

QString DecodeEntity(const QString& s, qsizetype& p)
{
    static const struct {
        const char* name;
        char16_t value;
    } kNamed[] = {{"amp", u'&'},  {"lt", u'<'},    {"gt", u'>'},
                  {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00a0'}};
    qsizetype semi = p + 1;  // an entity is short: a few characters up to its ';'
    while (semi < s.size() && semi - p <= 10 && s[semi] != u';')
        ++semi;
    if (semi >= s.size() || s[semi] != u';')
        return QString(s[p++]);
    const QString body = s.mid(p + 1, semi - p - 1);
    for (const auto& e : kNamed)
        if (body == QLatin1String(e.name)) {
            p = semi + 1;
            return QString(QChar(e.value));
        }
    if (body.startsWith(u'#')) {
        bool ok = false;
        const uint code = body.size() > 1 && (body[1] == u'x' || body[1] == u'X')
                              ? body.mid(2).toUInt(&ok, 16)
                              : body.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF) {
            p = semi + 1;
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
    }
    return QString(s[p++]);
}

// The text of the markup: tags dropped, blanks collapsed, a line for each row, paragraph or
// break, a tab between cells.
QString PlainTextOf(const QString& s)
{
    QString out;
    auto separate = [&](QChar c) {
        while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\t'))
            out.chop(1);
        if (!out.isEmpty() && out.back() != u'\n')
            out += c;
    };
    qsizetype p = 0;
    while (p < s.size()) {
        const QChar c = s[p];
        if (c == u'<') {
            const Tag tag = ReadTag(s, p);
            if (tag.kind == Tag::Text) {
                out += c;
                ++p;
                continue;
            }
            p = tag.end;
            if (tag.kind == Tag::Open &&
                (tag.name == QLatin1String("script") || tag.name == QLatin1String("style")))
                p = RawTextEnd(s, p, tag.name);
            else if (StartsLine(tag.name))
                separate(u'\n');
            else if (tag.kind == Tag::Open && OneOf(tag.name, {u"td", u"th"}))
                separate(u'\t');
        } else if (IsSpace(c)) {
            if (!out.isEmpty() && !IsSpace(out.back()))
                out += u' ';
            ++p;
        } else if (c == u'&') {
            out += DecodeEntity(s, p);
        } else {
            out += c;
            ++p;
        }
    }
    return out.trimmed();
}

// The end of a comment or a quoted string at p, or p when none starts there.
qsizetype SkipCssQuoted(const QString& css, qsizetype p)
{
    if (css[p] == u'/' && p + 1 < css.size() && css[p + 1] == u'*') {
        const qsizetype close = css.indexOf(QLatin1String("*/"), p + 2);
        return close < 0 ? css.size() : close + 2;
    }
    if (css[p] == u'"' || css[p] == u'\'') {
        const qsizetype close = css.indexOf(css[p], p + 1);
        return close < 0 ? css.size() : close + 1;
    }
    return p;
}

// The steps of each selector of a rule's selector list ("div.k > p i, b" is 3 and 1).
std::vector<int> SelectorSteps(const QString& selectors)
{
    std::vector<int> steps{0};
    bool inStep = false;
    int nesting = 0;  // inside ( ) or [ ]
    for (const QChar c : selectors) {
        if (c == u'(' || c == u'[')
            ++nesting;
        else if ((c == u')' || c == u']') && nesting > 0)
            --nesting;
        if (nesting > 0)
            continue;
        if (c == u',') {
            steps.push_back(0);
            inStep = false;
        } else if (IsSpace(c) || c == u'>' || c == u'+' || c == u'~') {
            inStep = false;
        } else if (!inStep) {
            inStep = true;
            ++steps.back();
        }
    }
    return steps;
}

// What the view pays to match style rules against a page's elements, in units of about
// 10 ns: each selector against each element, with declarations merged where it matches, and
// each step of a selector beyond its last walking up the element's ancestors.
constexpr double kStyleMatchCost = 50;
constexpr double kStyleStepCost = 1;

// The rules of a style sheet at its top level, each with the position of its end and its cost
// for `elements` elements lying `depths` deep together.
std::vector<std::pair<qsizetype, double>> StyleRuleCosts(const QString& css, double elements,
                                                         double depths)
{
    std::vector<std::pair<qsizetype, double>> rules;
    const qsizetype n = css.size();
    qsizetype start = 0, p = 0;
    while (p < n) {
        const qsizetype skipped = SkipCssQuoted(css, p);
        if (skipped != p) {
            p = skipped;
            continue;
        }
        if (css[p] == u';' && css.mid(start, p - start).trimmed().startsWith(u'@')) {
            rules.emplace_back(++p, 0.0);  // a statement such as @import: nothing is loaded
            start = p;
            continue;
        }
        if (css[p] != u'{') {
            ++p;
            continue;
        }
        const QString prelude = css.mid(start, p - start).trimmed();
        const qsizetype body = p + 1;
        int level = 1;
        for (++p; p < n && level > 0;) {
            const qsizetype q = SkipCssQuoted(css, p);
            if (q != p) {
                p = q;
                continue;
            }
            level += css[p] == u'{' ? 1 : css[p] == u'}' ? -1 : 0;
            ++p;
        }
        double cost = 0;
        if (prelude.startsWith(u'@')) {
            // A block of rules such as @media: the cost of the rules inside.
            const qsizetype inner = std::max(body, p - (level == 0 ? 1 : 0));
            for (const auto& rule : StyleRuleCosts(css.mid(body, inner - body), elements, depths))
                cost += rule.second;
        } else {
            for (const int steps : SelectorSteps(prelude))
                cost +=
                    kStyleMatchCost * elements + kStyleStepCost * std::max(0, steps - 1) * depths;
        }
        rules.emplace_back(p, cost);
        start = p;
    }
    return rules;
}

// The page read into the tree the view is given, with the counts of the bounds.
class PageWriter {
public:
    explicit PageWriter(const QString& page) : s(page) { }

    // Writes the page up to the first bound crossed; the position where that happened, or the
    // page's size.
    qsizetype Write()
    {
        qsizetype p = 0;
        while (p < s.size() && crossed.isEmpty()) {
            if (s[p] != u'<') {
                p = WriteText(p);
                continue;
            }
            const Tag tag = ReadTag(s, p);
            if (tag.kind == Tag::Text) {
                p = WriteText(p);
                continue;
            }
            const qsizetype at = p;
            p = tag.end;
            if (tag.kind == Tag::Close)
                Close(tag.name);
            else if (tag.kind == Tag::Open)
                p = Open(tag, p);
            if (!crossed.isEmpty())
                return at;
        }
        return crossed.isEmpty() ? s.size() : p;
    }

    // Closes every element still open and puts in the style sheets, each up to the first rule
    // that would carry the cost of matching them all past the bound.
    QString Finish()
    {
        PopTo(0);
        double cost = 0;
        bool cut = false;
        for (Sheet& sheet : sheets) {
            qsizetype kept = 0;
            for (const auto& [end, ruleCost] :
                 StyleRuleCosts(sheet.css, double(elements), double(depths))) {
                cost += ruleCost;
                if (cut || cost > kPageMaxStyleCost) {
                    cut = true;
                    break;
                }
                kept = end;
            }
            sheet.css.truncate(cut ? kept : sheet.css.size());
        }
        if (cut)
            styleCut += QLatin1String(styleCut.isEmpty() ? "" : ", ") +
                        QStringLiteral("style sheets costing more than %1 over %2 elements")
                            .arg(kPageMaxStyleCost)
                            .arg(elements);
        for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) {
            it->css.replace(u'<', QStringLiteral("&lt;"));
            out.insert(it->at, it->css);
        }
        return out;
    }

    QString crossed;
    QString styleCut;  // set when style sheets were cut

private:
    struct Element {
        QString name;
        // For a table: its rows, the columns of its current row, its most columns, the rows its
        // cells reach down to, and the cells already counted for it.
        qsizetype rows = 0, columns = 0, mostColumns = 0, rowsReached = 0, counted = 0;
        int tableDepth = 0;  // the tables it lies in, itself included
    };

    // What an element counts toward the characters: the view lays out a block or a break
    // inside tables as often as a character there, and no tag is shorter than "<p>".
    static constexpr qsizetype kElementChars = 3;

    static qsizetype Weight(int tableDepth) { return qsizetype(1) << std::max(0, tableDepth - 1); }

    int TableDepth() const { return stack.empty() ? 0 : stack.back().tableDepth; }

    // The innermost open element of one of the names; -1 when none.
    int Innermost(std::initializer_list<const char16_t*> names) const
    {
        for (int i = int(stack.size()) - 1; i >= 0; --i)
            if (OneOf(stack[size_t(i)].name, names))
                return i;
        return -1;
    }

    void PopTo(int index)
    {
        while (int(stack.size()) > index) {
            out += QLatin1String("</") + stack.back().name + QLatin1Char('>');
            stack.pop_back();
        }
    }

    bool Push(const QString& name, const QString& attributes)
    {
        Element e;
        e.name = name;
        e.tableDepth = TableDepth() + (name == QLatin1String("table") ? 1 : 0);
        if (int(stack.size()) >= kPageMaxDepth) {
            crossed = QStringLiteral("elements nested deeper than %1").arg(kPageMaxDepth);
            return false;
        }
        if (e.tableDepth > kPageMaxTableDepth) {
            crossed = QStringLiteral("tables nested deeper than %1").arg(kPageMaxTableDepth);
            return false;
        }
        if (!CountChars(kElementChars, e.tableDepth))
            return false;
        stack.push_back(e);
        CountElement();
        out += QLatin1Char('<') + name + attributes + QLatin1Char('>');
        return true;
    }

    // Counts n characters lying inside tableDepth tables; false, with the bound crossed, when
    // they do not fit.
    bool CountChars(qsizetype n, int tableDepth)
    {
        const qsizetype weighted = n * Weight(tableDepth);
        if (weighted > kPageMaxChars - chars) {
            crossed = QStringLiteral("more than %1 characters").arg(kPageMaxChars);
            return false;
        }
        chars += weighted;
        return true;
    }

    // Counts the cells of the innermost table again after a row or a cell was added to it.
    bool CountCells()
    {
        Element& t = stack[size_t(Innermost({u"table"}))];
        const qsizetype grid = std::max(t.rows, t.rowsReached) * t.mostColumns;
        cells += (grid - t.counted) * Weight(t.tableDepth);
        t.counted = grid;
        if (cells > kPageMaxTableCells) {
            crossed = QStringLiteral("more than %1 table cells").arg(kPageMaxTableCells);
            return false;
        }
        return true;
    }

    // A row, in the innermost table or section; a table of its own when there is none.
    bool OpenRow(const QString& attributes)
    {
        const int section = Innermost({u"table", u"thead", u"tbody", u"tfoot"});
        if (section >= 0)
            PopTo(section + 1);
        else if (!Push(QStringLiteral("table"), QString()))
            return false;
        Element& t = stack[size_t(Innermost({u"table"}))];
        ++t.rows;
        t.columns = 0;
        return CountCells() && Push(QStringLiteral("tr"), attributes);
    }

    // A cell, in the innermost row; a row of its own when there is none.
    bool OpenCell(const Tag& tag)
    {
        const int row = Innermost({u"tr"});
        if (row >= 0)
            PopTo(row + 1);
        else if (!OpenRow(QString()))
            return false;
        Element& t = stack[size_t(Innermost({u"table"}))];
        t.columns += tag.colspan;
        t.mostColumns = std::max(t.mostColumns, t.columns);
        t.rowsReached = std::max(t.rowsReached, t.rows - 1 + tag.rowspan);
        return CountCells() && Push(tag.name, tag.attributes);
    }

    // Writes the element that starts with the tag read up to p; the position after what it used.
    qsizetype Open(const Tag& tag, qsizetype p)
    {
        const QString& name = tag.name;
        if (name == QLatin1String("script"))
            return RawTextEnd(s, p, name);
        if (name == QLatin1String("style")) {
            const qsizetype end = RawTextEnd(s, p, name);
            const qsizetype room = kPageMaxStyleChars - styleChars;
            if (end - p > room)
                styleCut = QStringLiteral("style sheets longer than %1 characters")
                               .arg(kPageMaxStyleChars);
            const QString css = s.mid(p, std::min(end - p, room));
            styleChars += css.size();
            out += QLatin1String("<style>");
            sheets.push_back({out.size(), css});  // put in by Finish, once its cost is known
            out += QLatin1String("</style>");
            return end;
        }
        if (IsVoid(name)) {
            if (!CountChars(kElementChars, TableDepth()))
                return p;
            CountElement();
            out += QLatin1Char('<') + name + tag.attributes + QLatin1String("/>");
            return p;
        }
        bool opened = false;
        if (OneOf(name, {u"td", u"th"})) {
            opened = OpenCell(tag);
        } else if (name == QLatin1String("tr")) {
            opened = OpenRow(tag.attributes);
        } else {
            const int parent = ParentOf(name);
            if (parent == -2)
                return p;  // nowhere the view would take it
            PopTo(parent + 1);
            opened = Push(name, tag.attributes);
        }
        if (opened && tag.selfClosed)
            PopTo(int(stack.size()) - 1);
        return p;
    }

    // Where an element of the name goes: the index of its parent (-1 for the top), or -2 when
    // it has no place.
    int ParentOf(const QString& name) const
    {
        const int top = int(stack.size()) - 1;
        if (OneOf(name, {u"thead", u"tbody", u"tfoot", u"caption"})) {
            const int table = Innermost({u"table"});
            return table >= 0 ? table : -2;
        }
        if (name == QLatin1String("dt")) {
            const int list = Innermost({u"dl"});
            return list >= 0 ? list : -2;
        }
        if (name == QLatin1String("dd")) {
            const int list = Innermost({u"dl", u"dt"});
            return list >= 0 ? list : -2;
        }
        if (name == QLatin1String("p")) {
            // A paragraph ends the one it would lie in with only text elements between.
            int i = top;
            while (i >= 0 && IsInline(stack[size_t(i)].name))
                --i;
            return i >= 0 && stack[size_t(i)].name == name ? i - 1 : top;
        }
        if (name == QLatin1String("li") && top >= 0 && stack.back().name == name)
            return top - 1;
        if (name == QLatin1String("body")) {
            const int head = Innermost({u"head"});
            return head >= 0 ? head - 1 : top;
        }
        return top;
    }

    void Close(const QString& name)
    {
        for (int i = int(stack.size()) - 1; i >= 0; --i)
            if (stack[size_t(i)].name == name) {
                PopTo(i);
                return;
            }
    }

    // Writes the text from p up to the next tag (a '<' at p is text); where it stopped.
    qsizetype WriteText(qsizetype p)
    {
        qsizetype end = s.indexOf(u'<', p + 1);
        if (end < 0)
            end = s.size();
        const qsizetype weight = Weight(TableDepth());
        const qsizetype room = (kPageMaxChars - chars) / weight;
        if (end - p > room) {
            end = p + room;
            crossed = QStringLiteral("more than %1 characters").arg(kPageMaxChars);
        }
        chars += (end - p) * weight;
        CountElement();  // the view matches the style rules against runs of text as well
        QString text = s.mid(p, end - p);
        text.replace(u'<', QStringLiteral("&lt;"));
        out += text;
        return end;
    }

    // An element written at the current depth, for the cost of the style sheets.
    void CountElement()
    {
        ++elements;
        depths += qsizetype(stack.size());
    }

    struct Sheet {
        qsizetype at;  // where in the written page
        QString css;
    };

    const QString& s;
    QString out;
    std::vector<Element> stack;
    std::vector<Sheet> sheets;
    qsizetype elements = 0, depths = 0;
    qsizetype chars = 0;
    qsizetype styleChars = 0;
    qsizetype cells = 0;
};

}  // namespace

CBoundedPage BoundPage(QStringView page)
{
    CBoundedPage bounded;
    QStringList crossed;
    const QString shown = page.left(kPageMaxChars).toString();
    PageWriter writer(shown);
    const qsizetype stop = writer.Write();
    bounded.html = writer.Finish();
    if (!writer.crossed.isEmpty())
        crossed << writer.crossed;
    if (!writer.styleCut.isEmpty())
        crossed << writer.styleCut;
    bounded.plainText = PlainTextOf(shown.mid(stop));
    if (page.size() > kPageMaxChars)
        crossed << QStringLiteral("longer than %1 characters").arg(kPageMaxChars);
    bounded.crossed = crossed.join(QLatin1String(", "));
    return bounded;
}
