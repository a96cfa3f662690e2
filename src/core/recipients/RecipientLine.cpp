/*
 * Builds the text of a result line, passing each of the four texts through OneLine so that none
 * can break it.
 */
#include "core/recipients/RecipientLine.h"

#include <algorithm>

namespace {

// The control characters (Unicode category Cc: U+0000..U+001F, U+007F..U+009F) and the
// two Unicode line and paragraph separators.
bool breaksLine(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

} // namespace

QString OneLine(const QString &value)
{
    // A text with nothing to replace is returned as it is, sharing its data.
    if (std::none_of(value.begin(), value.end(), breaksLine))
        return value;
    QString line;
    line.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // Only a CR directly before an LF is dropped: CR LF gives one blank, CR CR LF gives two,
        // one for the first CR and one for the LF.
        if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
            continue; // CR LF: the LF gives the blank
        line.append(breaksLine(c) ? QLatin1Char(' ') : c);
    }
    return line;
}

QString RecipientLine(int number, const QString &firstname, const QString &lastname, const QString &email,
                      const QString &info)
{
    QString line;
    // The separators take 7 of the 16, leaving 9 for the number; a longer one just makes the
    // string grow.
    line.reserve(16 + firstname.size() + lastname.size() + email.size() + info.size());
    line.append(QString::number(number));
    line.append(QLatin1String(": "));
    line.append(OneLine(firstname));
    line.append(QLatin1Char(' '));
    line.append(OneLine(lastname));
    line.append(QLatin1String(" - "));
    line.append(OneLine(email));
    line.append(QLatin1Char(' '));
    line.append(OneLine(info));
    return line;
}
