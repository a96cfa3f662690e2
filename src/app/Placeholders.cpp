/*
 * Fills placeholders in a mail text by running one replacement pass per placeholder over a private
 * copy of the text. The overload without a moment reads the clock and passes it on to the other.
 */
#include "Placeholders.h"

int ReplacePlaceholder(const QString &value, const QString &placeholder, QString &text)
{
    // An empty placeholder would match without moving from forward, and the loop would never end.
    if (placeholder.isEmpty())
        return 0;
    int count = 0;
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(placeholder, from); at >= 0; at = text.indexOf(placeholder, from)) {
        // Memory is reserved at the first match only, so a text without matches costs no
        // allocation and stays untouched.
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

QString PersonalisedText(QString text, const QString &firstname, const QString &lastname)
{
    // One reading of the clock, so that time and date belong together even at midnight.
    return PersonalisedText(std::move(text), firstname, lastname, QDateTime::currentDateTime());
}

QString PersonalisedText(QString text, const QString &firstname, const QString &lastname, const QDateTime &now)
{
    // Each pass searches the result of the one before, so changing the order can change the
    // outcome when a value itself contains a placeholder.
    ReplacePlaceholder(PlaceholderTime(now), QStringLiteral("%%TIME%%"), text);
    ReplacePlaceholder(PlaceholderDate(now), QStringLiteral("%%DATE%%"), text);
    ReplacePlaceholder(firstname, QStringLiteral("%%FIRSTNAME%%"), text);
    ReplacePlaceholder(lastname, QStringLiteral("%%NAME%%"), text);
    return text;
}
