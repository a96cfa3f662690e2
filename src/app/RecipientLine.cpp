/*
 * Builds the numbered one-line description of a recipient, passing each text field through OneLine
 * so that a line break in the data cannot split it.
 */
#include "RecipientLine.h"

QString OneLine(const QString &value)
{
    QString line;
    line.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
            continue; // CR LF: the LF gives the blank
        const bool isBreak = c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        // The two separators are tested by name because they are not in the control category. Tabs
        // and a lone CR also become blanks.
        line.append(isBreak || c.category() == QChar::Other_Control ? QLatin1Char(' ') : c);
    }
    return line;
}

QString RecipientLine(int number, const QString &firstname, const QString &lastname, const QString &email,
                      const QString &info)
{
    return QString::number(number) + QLatin1String(": ") + OneLine(firstname) + QLatin1Char(' ') + OneLine(lastname)
        + QLatin1String(" - ") + OneLine(email) + QLatin1Char(' ') + OneLine(info);
}
