/*
 * Reads a letter text once into a tree of nodes and renders that tree for any number of value
 * sets. The constructor pairs the marks, lets classify decide what stands between them, and
 * collects literal text, fields, stamps and nested conditions, noting faults with their lines as
 * it goes. Rendering walks the finished tree without changing it and hands each piece to a
 * callback; the two Render methods differ in that callback alone. Inserted values never pass
 * through the reader again, so marks inside a value have no effect.
 */
#include "core/letter/LetterTemplate.h"

#include <QLocale>
#include <QRegularExpression>

// One struct serves all kinds of node; which members count depends on kind.
struct LetterTemplate::Node
{
    enum class Kind { Text, Field, Stamp, If };
    Kind kind = Kind::Text;
    // Text: the literal text. Field and If: the upper-case name. Stamp: the format.
    QString text;
    // Field: the fallback (template text, inserted as written). If: the value compared with.
    QString other;
    // Tells an empty fallback ("%%NAME|%%") from none at all.
    bool hasOther = false;
    // Stamp: a time rather than a date.
    bool time = false;
    // Text: its place in OwnTexts.
    int own = -1;
    // Filled for If nodes alone: the nodes up to %%ELSE%%, and those after it.
    std::vector<Node> then;
    std::vector<Node> otherwise;
};

namespace {

using Node = LetterTemplate::Node;

const QString Mark = QStringLiteral("%%");

// The few entities an HTML writer puts into plain words.
QString decodeEntities(QString text)
{
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // A no-break space typed as a character counts as a blank too, just like its entity.
    text.replace(QChar(0xA0), QLatin1Char(' '));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // Must come last: "&amp;lt;" stands for the words "&lt;", and decoding the ampersand first
    // would turn it into "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

bool isNameShaped(const QString &name)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_]+$"));
    return shape.match(name).hasMatch();
}

QString unquoted(const QString &value)
{
    // The size check keeps a lone quotation mark, which both starts and ends the value, from being
    // cut.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

bool isEmptyValue(const QString *value)
{
    // A missing field, an empty value and one of blanks alone all count as empty.
    return !value || value->trimmed().isEmpty();
}

// What the words between two marks are.
struct Directive
{
    // None stays as literal text. UnknownField stays as text too, but is reported, because it
    // looks like a name.
    enum class Kind { None, Field, UnknownField, Stamp, If, Else, EndIf };
    Kind kind = Kind::None;
    QString name;
    QString other;
    bool hasOther = false;
    bool time = false;
};

// Decides by the first test that fits, in a fixed order: keywords, conditions, stamps, then names.
// A column called ELSE can therefore not be used as a field. raw is the text without its marks.
Directive classify(const QString &raw, const LetterTemplate::Known &known, LetterTemplate::Syntax syntax)
{
    Directive d;
    // Marks on different lines do not form a pair, so a stray "%%" cannot swallow the following
    // lines.
    if (raw.isEmpty() || raw.contains(QLatin1Char('\n')) || raw.contains(QLatin1Char('\r')))
        return d;
    const QString words = syntax == LetterTemplate::Syntax::Html ? decodeEntities(raw) : raw;
    const QString upper = words.trimmed().toUpper();
    if (upper == QLatin1String("ELSE")) {
        d.kind = Directive::Kind::Else;
        return d;
    }
    if (upper == QLatin1String("ENDIF")) {
        d.kind = Directive::Kind::EndIf;
        return d;
    }
    // A blank must follow, so that a column such as IFFY is still read as a name.
    if (upper.startsWith(QLatin1String("IF")) && upper.size() > 2 && upper.at(2).isSpace()) {
        // Skips "IF" and the blank after it. For 'if city = "Berlin"' the rest is 'city =
        // "Berlin"', which gives the name CITY and the value Berlin.
        const QString rest = words.trimmed().mid(3);
        const qsizetype equals = rest.indexOf(QLatin1Char('='));
        d.name = (equals < 0 ? rest : rest.left(equals)).trimmed().toUpper();
        // A condition without a name is no directive and stays in the letter as text.
        if (d.name.isEmpty())
            return d;
        if (equals >= 0) {
            d.hasOther = true;
            d.other = unquoted(rest.mid(equals + 1).trimmed());
        }
        d.kind = Directive::Kind::If;
        return d;
    }
    for (const bool time : {false, true}) {
        const QLatin1String keyword = time ? QLatin1String("TIME:") : QLatin1String("DATE:");
        // The keyword alone, without a format, is not a stamp.
        if (words.startsWith(keyword, Qt::CaseInsensitive) && words.size() > keyword.size()) {
            d.kind = Directive::Kind::Stamp;
            d.time = time;
            // Taken from words, not upper: in Qt formats the case matters, as MM is the month and
            // mm the minute.
            d.name = words.mid(keyword.size());
            return d;
        }
    }
    // The first bar divides, so "NAME|Sir|Madam" has the fallback "Sir|Madam".
    const qsizetype bar = raw.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        const QString name = (syntax == LetterTemplate::Syntax::Html ? decodeEntities(raw.left(bar)) : raw.left(bar)).toUpper();
        // known is asked as well as the shape, since a column name may hold blanks or other
        // characters that the shape does not allow.
        if (known(name) || isNameShaped(name)) {
            d.kind = known(name) ? Directive::Kind::Field : Directive::Kind::UnknownField;
            d.name = name;
            d.hasOther = true;
            // Cut from raw, not from words: the fallback is template text and keeps its entities
            // in HTML.
            d.other = raw.mid(bar + 1);
        }
        return d;
    }
    const QString name = words.toUpper();
    if (known(name)) {
        d.kind = Directive::Kind::Field;
        d.name = name;
    } else if (isNameShaped(name)) {
        d.kind = Directive::Kind::UnknownField;
        d.name = name;
    }
    return d;
}

QString placeholder(const QString &name)
{
    return Mark + name + Mark;
}

// An %%IF%% being read: where its nodes go and where it began.
struct OpenBlock
{
    // Points into the parent's vector. It stays valid because new nodes go into the innermost open
    // block, so the parent's vector does not grow until this block is closed.
    Node *node;
    int line;
    bool inElse;
};

// Walks a rendering: put receives each own text node and each filled-in text in turn.
template <typename Put>
void render(const std::vector<Node> &nodes, const TemplateValues &values, const LetterTemplate::Encoder &encode,
            const Put &put)
{
    // Applied to values and stamps; the template's own text and its fallbacks go out unencoded.
    const auto encoded = [&encode](const QString &value) { return encode ? encode(value) : value; };
    for (const Node &node : nodes) {
        switch (node.kind) {
        case Node::Kind::Text:
            put(&node, node.text);
            break;
        case Node::Kind::Field: {
            const QString *value = values.Value(node.text);
            // The fallback also serves a field that values does not have. Without a fallback such
            // a field puts nothing, while an empty value is still put as an empty piece.
            if (node.hasOther && isEmptyValue(value))
                put(nullptr, node.other);
            else if (value)
                put(nullptr, encoded(*value));
            break;
        }
        case Node::Kind::Stamp: {
            const QDateTime now = values.Now();
            put(nullptr, encoded(node.time ? QLocale().toString(now.time(), node.text) : QLocale().toString(now.date(), node.text)));
            break;
        }
        case Node::Kind::If: {
            const QString *value = values.Value(node.text);
            // Both sides are trimmed, so " berlin " equals "Berlin". A missing field never equals
            // anything, not even an empty value.
            const bool holds = node.hasOther ? value && value->trimmed().compare(node.other.trimmed(), Qt::CaseInsensitive) == 0
                                             : !isEmptyValue(value);
            render(holds ? node.then : node.otherwise, values, encode, put);
            break;
        }
        }
    }
}

// Numbers the texts depth first, with both branches of a condition, so a rendering may skip some
// numbers.
void numberOwnTexts(std::vector<Node> &nodes, QStringList &texts)
{
    for (Node &node : nodes) {
        if (node.kind == Node::Kind::Text) {
            node.own = int(texts.size());
            texts << node.text;
        }
        numberOwnTexts(node.then, texts);
        numberOwnTexts(node.otherwise, texts);
    }
}

} // namespace

// Reads the text in one pass from mark to mark. Text before copied is already in the tree; what
// lies between copied and at is still owed to it as literal text.
LetterTemplate::LetterTemplate(const QString &text, const Known &known, Syntax syntax) : m_size(text.size())
{
    std::vector<OpenBlock> open;
    const auto fault = [this](int line, const QString &text) { m_problems.append(Problem{line, text, false, QString()}); };
    // The list that receives the next node: the current branch of the innermost open block, or the
    // top level.
    const auto target = [this, &open]() -> std::vector<Node> & {
        if (open.empty())
            return m_nodes;
        return open.back().inElse ? open.back().node->otherwise : open.back().node->then;
    };
    const auto addText = [&target](QStringView literal) {
        if (literal.isEmpty())
            return;
        std::vector<Node> &nodes = target();
        // Joins neighbouring literals into one node, for instance where a stray %%ELSE%% between
        // them was dropped.
        if (nodes.empty() || nodes.back().kind != Node::Kind::Text)
            nodes.push_back(Node());
        nodes.back().text += literal;
    };

    int line = 1;
    qsizetype lineCounted = 0;
    const auto lineAt = [&](qsizetype position) {
        // Counts just the line breaks since the last call, so positions must never go backwards.
        line += int(QStringView(text).mid(lineCounted, position - lineCounted).count(QLatin1Char('\n')));
        lineCounted = position;
        return line;
    };

    qsizetype copied = 0;
    qsizetype at = text.indexOf(Mark);
    while (at >= 0) {
        const qsizetype end = text.indexOf(Mark, at + 2);
        // A last mark without a partner is plain text and is added with the rest after the loop.
        if (end < 0)
            break;
        const Directive d = classify(text.mid(at + 2, end - at - 2), known, syntax);
        if (d.kind == Directive::Kind::None || d.kind == Directive::Kind::UnknownField) {
            // With a fallback the placeholder can hardly be meant literally, so UnknownName is
            // then false.
            if (d.kind == Directive::Kind::UnknownField)
                m_problems.append({lineAt(at), QStringLiteral("%1 names no column of the result.").arg(placeholder(d.name)),
                                   !d.hasOther, text.mid(at, end + 2 - at)});
            // Not a directive: its closing mark may open the real one ("%%%%NAME%%").
            at = text.indexOf(Mark, at + 1);
            continue;
        }
        // Brings along what was passed over before. In "%%%%NAME%%" the marks at 0 and 1 are
        // rejected and the one at 2 gives NAME, so "%%" goes out as text before the field.
        addText(QStringView(text).mid(copied, at - copied));
        const int here = lineAt(at);
        switch (d.kind) {
        case Directive::Kind::Field:
        case Directive::Kind::Stamp: {
            Node node;
            node.kind = d.kind == Directive::Kind::Field ? Node::Kind::Field : Node::Kind::Stamp;
            node.text = d.name;
            node.other = d.other;
            node.hasOther = d.hasOther;
            node.time = d.time;
            target().push_back(std::move(node));
            break;
        }
        case Directive::Kind::If: {
            // The block is opened even for an unknown name, so that its %%ELSE%% and %%ENDIF%%
            // still find their partner.
            if (!known(d.name))
                fault(here, QStringLiteral("%%IF %1%% names no column of the result.").arg(d.name));
            Node node;
            node.kind = Node::Kind::If;
            node.text = d.name;
            node.other = d.other;
            node.hasOther = d.hasOther;
            std::vector<Node> &nodes = target();
            nodes.push_back(std::move(node));
            // The address is taken after the push, which may have moved the vector's nodes.
            open.push_back({&nodes.back(), here, false});
            break;
        }
        case Directive::Kind::Else:
            if (open.empty())
                fault(here, QStringLiteral("%%ELSE%% without %%IF%%."));
            else if (open.back().inElse)
                fault(here, QStringLiteral("A second %%ELSE%% for the %%IF%% of line %1.").arg(open.back().line));
            else
                open.back().inElse = true;
            break;
        case Directive::Kind::EndIf:
            if (open.empty())
                fault(here, QStringLiteral("%%ENDIF%% without %%IF%%."));
            else
                open.pop_back();
            break;
        case Directive::Kind::None:
        case Directive::Kind::UnknownField:
            break;
        }
        copied = end + 2;
        at = text.indexOf(Mark, copied);
    }
    // With a block still open, the remaining text belongs to that block.
    addText(QStringView(text).mid(copied));
    for (auto block = open.rbegin(); block != open.rend(); ++block)
        fault(block->line, QStringLiteral("%%IF %1%% is not closed with %%ENDIF%%.").arg(block->node->text));
    // Unclosed blocks are found last but stand on earlier lines. The stable sort keeps problems of
    // one line in the order they were found.
    std::stable_sort(m_problems.begin(), m_problems.end(), [](const Problem &a, const Problem &b) { return a.Line < b.Line; });
    // Has to wait for the whole tree, as literals may still be joined while reading.
    numberOwnTexts(m_nodes, m_ownTexts);
}

// Defaulted here and not in the header, where Node is an incomplete type.
LetterTemplate::~LetterTemplate() = default;
LetterTemplate::LetterTemplate(LetterTemplate &&) noexcept = default;
LetterTemplate &LetterTemplate::operator=(LetterTemplate &&) noexcept = default;

QString LetterTemplate::Render(const TemplateValues &values, const Encoder &encode) const
{
    QString out;
    // Values are mostly about as long as their placeholders; a few more characters spare a
    // second step for longer ones.
    out.reserve(m_size + m_size / 4 + 16);
    render(m_nodes, values, encode, [&out](const Node *, const QString &text) { out += text; });
    return out;
}

void LetterTemplate::Render(const TemplateValues &values, const Encoder &encode, Pieces &pieces) const
{
    // A node pointer marks the template's own text, which is passed on by number; null marks
    // filled-in text.
    render(m_nodes, values, encode, [&pieces](const Node *own, const QString &text) {
        if (own)
            pieces.Own(own->own);
        else
            pieces.Filled(text);
    });
}
