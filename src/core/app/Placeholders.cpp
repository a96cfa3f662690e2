/*
 * Replaces names between double percent signs with a recipient's values and finds the names that
 * no value answers to. PlaceholderValues holds names and values in two lists matched by position,
 * and names are compared in upper case. expand and UnknownPlaceholders step through a text by the
 * same rule, so that the warning fits what the expansion would leave standing; a change to one
 * needs the same change in the other.
 */
#include "app/Placeholders.h"

#include <QRegularExpression>

namespace {

const QString Mark = QStringLiteral("%%");

} // namespace

// Returns the number of replacements and leaves the text untouched if there are none. The search
// goes on behind each hit in the old text, so a value that itself contains the placeholder is not
// replaced again. An empty placeholder would match everywhere without advancing, hence the early
// return.
int ReplacePlaceholder(const QString &value, const QString &placeholder, QString &text)
{
    if (placeholder.isEmpty())
        return 0;
    int count = 0;
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(placeholder, from); at >= 0; at = text.indexOf(placeholder, from)) {
        if (count == 0)
            out.reserve(text.size() + value.size());
        out += QStringView(text).mid(from, at - from);
        out += value;
        from = at + placeholder.size();
        ++count;
    }
    if (count > 0) {
        out += QStringView(text).mid(from);
        text = out;
    }
    return count;
}

QString PlaceholderTime(const QDateTime &now)
{
    return now.toString(QStringLiteral("HH:mm"));
}

QString PlaceholderDate(const QDateTime &now)
{
    return now.toString(QStringLiteral("dd.MM.yyyy"));
}

// The fixed names come first and the first entry wins: a column called "name" cannot displace the
// last name, and of "City" and "CITY" only the earlier counts. An empty name would match "%%%%",
// and one containing the mark could never be found, since expand ends a name at the next mark.
// Columns without a value get an empty string.
PlaceholderValues::PlaceholderValues(const QDateTime &now, const QString &firstname, const QString &lastname,
                                     const QStringList &columnNames, const QStringList &columnValues)
{
    m_names << QStringLiteral("TIME") << QStringLiteral("DATE") << QStringLiteral("FIRSTNAME") << QStringLiteral("NAME")
            << TokenName;
    m_values << PlaceholderTime(now) << PlaceholderDate(now) << firstname << lastname << QString();
    for (qsizetype i = 0; i < columnNames.size(); ++i) {
        const QString name = columnNames.at(i).toUpper();
        if (name.isEmpty() || name.contains(Mark) || m_names.contains(name))
            continue;
        m_names << name;
        m_values << (i < columnValues.size() ? columnValues.at(i) : QString());
    }
}

void PlaceholderValues::setToken(const QString &token)
{
    // The constructor always enters TokenName, so the index is valid. Until this call the token's
    // value is empty.
    m_values[m_names.indexOf(TokenName)] = token;
}

bool PlaceholderValues::knows(const QString &name) const
{
    return m_names.contains(name.toUpper());
}

// Reads the text once from left to right; inserted values are not searched, so percent signs in a
// recipient's data stay as they are. The encoder, if given, is applied to the values only, not to
// the text around them.
QString PlaceholderValues::expand(const QString &text, const Encoder &encode) const
{
    QString out;
    // Everything before this position has already gone to the output; it moves only when a name is
    // replaced, so zero at the end means that nothing was.
    qsizetype copied = 0;
    qsizetype at = text.indexOf(Mark);
    while (at >= 0) {
        const qsizetype end = text.indexOf(Mark, at + 2);
        if (end < 0)
            break;
        const qsizetype found = m_names.indexOf(QStringView(text).mid(at + 2, end - at - 2).toString().toUpper());
        if (found < 0) {
            // Not a name: the closing mark may open the real placeholder ("%%%%NAME%%").
            at = text.indexOf(Mark, at + 1);
            continue;
        }
        out += QStringView(text).mid(copied, at - copied);
        out += encode ? encode(m_values.at(found)) : m_values.at(found);
        copied = end + 2;
        at = text.indexOf(Mark, copied);
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QStringList UnknownPlaceholders(const QStringList &texts, const QStringList &columnNames)
{
    static const QRegularExpression placeholder(QStringLiteral("%%([A-Za-z0-9_]+)%%"));
    // Only the names matter here, so an invalid time and empty values will do.
    const PlaceholderValues known(QDateTime(), QString(), QString(), columnNames);
    QStringList unknown;
    for (const QString &text : texts) {
        // As the expansion reads them: behind an unknown name its closing mark may open the next.
        for (qsizetype from = 0;;) {
            const QRegularExpressionMatch m = placeholder.match(text, from);
            if (!m.hasMatch())
                break;
            if (known.knows(m.captured(1))) {
                from = m.capturedEnd(); // the expansion takes the closing mark with it
                continue;
            }
            if (!unknown.contains(m.captured(0), Qt::CaseInsensitive))
                unknown << m.captured(0);
            // Steps back to the closing mark: in "%%FOO%%NAME%%" the search resumes at 5 and finds
            // "%%NAME%%", so only "%%FOO%%" is reported.
            from = m.capturedEnd() - 2;
        }
    }
    return unknown;
}

// Lists each column once, in upper case and in column order. The names in the fixed list are left
// out because a column of that name would not supply the value.
QStringList ColumnPlaceholders(const QStringList &columnNames)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    static const QStringList fixed{QStringLiteral("NAME"), QStringLiteral("FIRSTNAME"), QStringLiteral("DATE"),
                                   QStringLiteral("TIME")};
    QStringList placeholders;
    for (const QString &column : columnNames) {
        const QString upper = column.toUpper();
        const QString placeholder = Mark + upper + Mark;
        if (name.match(column).hasMatch() && !fixed.contains(upper) && !placeholders.contains(placeholder))
            placeholders << placeholder;
    }
    return placeholders;
}

QString UnknownPlaceholderWarning(const QStringList &placeholders)
{
    return placeholders.join(QStringLiteral(", "))
           + (placeholders.size() == 1 ? QStringLiteral(" matches no column of the result. Send anyway?")
                                       : QStringLiteral(" match no column of the result. Send anyway?"));
}

QString PersonalisedText(QString text, const QString &firstname, const QString &lastname)
{
    // One reading of the clock, so that time and date belong together even at midnight.
    return PersonalisedText(std::move(text), firstname, lastname, QDateTime::currentDateTime());
}

// Knows no columns, so their placeholders stay in the text as written.
QString PersonalisedText(QString text, const QString &firstname, const QString &lastname, const QDateTime &now)
{
    return PlaceholderValues(now, firstname, lastname).expand(text);
}
