#pragma once

// What the HTML letter may hold, whatever document it was made from: only the writer's own tags
// and attributes, style declarations of the writer's own properties with values of their own
// form (a font name of letters, digits, blanks, '-', '_' and '.'), pictures as cid: references,
// links to the web or a mail address, fully encoded,
// and text in which '&' only begins the writer's character references. No placeholder mark, no
// url(, no character reference and no quote of the document inside a tag. Shared by the fuzz
// target and the unit tests.
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace HtmlShape {

// The first thing in style that the writer does not make; empty when there is none.
inline QString styleProblem(const QString &style)
{
    static const QHash<QString, QRegularExpression> values = {
        {QStringLiteral("font-family"), QRegularExpression(QStringLiteral("^'[\\p{L}\\p{N} ._-]*'$"))},
        {QStringLiteral("font-size"), QRegularExpression(QStringLiteral("^[0-9]+(\\.[0-9]+)?(e\\+[0-9]+)?pt$"))},
        {QStringLiteral("color"), QRegularExpression(QStringLiteral("^#[0-9a-f]{6}$"))},
        {QStringLiteral("background-color"), QRegularExpression(QStringLiteral("^#[0-9a-f]{6}$"))},
        {QStringLiteral("margin"), QRegularExpression(QStringLiteral("^0$"))},
        {QStringLiteral("margin-left"), QRegularExpression(QStringLiteral("^[0-9]{1,4}em$"))},
        {QStringLiteral("white-space"), QRegularExpression(QStringLiteral("^(pre-wrap|normal)$"))},
        {QStringLiteral("text-align"), QRegularExpression(QStringLiteral("^(center|right|justify)$"))},
        {QStringLiteral("border-collapse"), QRegularExpression(QStringLiteral("^collapse$"))},
        {QStringLiteral("border"), QRegularExpression(QStringLiteral("^1px solid #999$"))},
        {QStringLiteral("padding"), QRegularExpression(QStringLiteral("^2px 6px$"))},
        {QStringLiteral("vertical-align"), QRegularExpression(QStringLiteral("^top$"))},
    };
    for (const QString &declaration : style.split(QLatin1Char(';'))) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return QStringLiteral("style declaration without a property: ") + declaration;
        const QString property = declaration.left(colon);
        const auto rule = values.constFind(property);
        if (rule == values.constEnd())
            return QStringLiteral("style property ") + property;
        if (!rule->match(declaration.mid(colon + 1)).hasMatch())
            return QStringLiteral("style value ") + declaration;
    }
    return QString();
}

inline QString attributeProblem(const QString &tag, const QString &name, const QString &value, const QString &idDomain)
{
    // A link: to the web or a mail address, fully encoded ('%' only before two hex digits, so no
    // placeholder mark), '&' only as the writer's references.
    if (tag == QLatin1String("a") && name == QLatin1String("href")) {
        static const QRegularExpression link(QStringLiteral(
            "^(https?://|mailto:)([A-Za-z0-9._~:/?#\\[\\]@!$()*+,;=-]|%[0-9A-Fa-f]{2}|&amp;|&#39;)*$"));
        return link.match(value).hasMatch() ? QString() : QStringLiteral("link ") + value;
    }
    if (value.contains(u'&') || value.contains(u'%'))
        return QStringLiteral("attribute %1=\"%2\"").arg(name, value);
    if (name == QLatin1String("style"))
        return styleProblem(value);
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,9}$"));
    if (name == QLatin1String("rowspan") || name == QLatin1String("colspan") || name == QLatin1String("width")
        || name == QLatin1String("height"))
        return number.match(value).hasMatch() ? QString() : QStringLiteral("attribute %1=\"%2\"").arg(name, value);
    if (tag == QLatin1String("img") && name == QLatin1String("alt"))
        return value.isEmpty() ? QString() : QStringLiteral("alt text ") + value;
    if (tag == QLatin1String("img") && name == QLatin1String("src")) {
        const QRegularExpression cid(QStringLiteral("^cid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}@")
                                     + QRegularExpression::escape(idDomain) + QLatin1Char('$'));
        return cid.match(value).hasMatch() ? QString() : QStringLiteral("picture source ") + value;
    }
    if (tag == QLatin1String("meta") && name == QLatin1String("charset"))
        return value == QLatin1String("utf-8") ? QString() : QStringLiteral("charset ") + value;
    return QStringLiteral("attribute %1 on %2").arg(name, tag);
}

// The first thing in html that the writer does not make; empty when there is none.
inline QString problem(const QString &html, const QString &idDomain)
{
    static const QSet<QString> tags = {
        QStringLiteral("html"), QStringLiteral("head"), QStringLiteral("meta"), QStringLiteral("body"),
        QStringLiteral("p"), QStringLiteral("li"), QStringLiteral("ol"), QStringLiteral("ul"),
        QStringLiteral("table"), QStringLiteral("tr"), QStringLiteral("td"), QStringLiteral("br"),
        QStringLiteral("span"), QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("u"),
        QStringLiteral("s"), QStringLiteral("img"), QStringLiteral("a")};
    static const QRegularExpression attribute(QStringLiteral("\\G\\s+([a-z]+)=\"([^\"<>\\\\]*)\""));
    static const QRegularExpression reference(QStringLiteral("^&(lt|gt|amp|quot|#39|nbsp);"));
    qsizetype at = 0;
    while (at < html.size()) {
        const QChar c = html.at(at);
        if (c == u'>')
            return QStringLiteral("'>' in the text at %1").arg(at);
        if (c == u'&') {
            const QRegularExpressionMatch m = reference.match(QStringView(html).mid(at, 8).toString());
            if (!m.hasMatch())
                return QStringLiteral("'&' in the text at %1: %2").arg(at).arg(html.mid(at, 12));
            at += m.capturedLength();
            continue;
        }
        if (c != u'<') {
            ++at;
            continue;
        }
        const qsizetype end = html.indexOf(u'>', at);
        if (end < 0)
            return QStringLiteral("tag without its end at %1").arg(at);
        const QString inside = html.mid(at + 1, end - at - 1);
        at = end + 1;
        if (inside == QLatin1String("!DOCTYPE html"))
            continue;
        if (inside.contains(u'<'))
            return QStringLiteral("'<' inside a tag: <%1>").arg(inside);
        if (inside.startsWith(u'/')) {
            if (!tags.contains(inside.mid(1)))
                return QStringLiteral("end tag <%1>").arg(inside);
            continue;
        }
        qsizetype nameEnd = 0;
        while (nameEnd < inside.size() && inside.at(nameEnd).isLetter())
            ++nameEnd;
        const QString tag = inside.left(nameEnd);
        if (!tags.contains(tag))
            return QStringLiteral("tag <%1>").arg(inside.left(40));
        qsizetype from = nameEnd;
        while (from < inside.size()) {
            // The writer breaks a long line inside a tag.
            if (inside.mid(from).trimmed().isEmpty())
                break;
            const QRegularExpressionMatch m = attribute.match(inside, from);
            if (!m.hasMatch())
                return QStringLiteral("attributes of <%1>").arg(inside.left(200));
            const QString why = attributeProblem(tag, m.captured(1), m.captured(2), idDomain);
            if (!why.isEmpty())
                return why;
            from = m.capturedEnd();
        }
    }
    return QString();
}

} // namespace HtmlShape
