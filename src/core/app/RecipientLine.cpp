/*
 * Puts recipients in display order and writes each one as a single line of text. RecipientLineLess
 * compares two strings one UTF-16 unit at a time, ignoring case and placing blanks and ASCII
 * punctuation before everything else. RecipientLine joins a number and four fields, and passes
 * each field through OneLine so that no value can split the line.
 */
#include "app/RecipientLine.h"

#include <algorithm>

namespace {

// The control characters (Unicode category Cc: U+0000..U+001F, U+007F..U+009F) and the
// two Unicode line and paragraph separators.
bool breaksLine(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

char16_t folded(char16_t u)
{
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
    return QChar::toCaseFolded(u);
}

// 0 for blanks and ASCII punctuation, 1 for everything else.
int rank(char16_t u)
{
    const bool asciiAlnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    return u < 0x80 && !asciiAlnum ? 0 : 1;
}

} // namespace

bool RecipientLineLess(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = a.at(i).unicode(), cb = b.at(i).unicode();
        if (ca == cb)
            continue;
        const char16_t fa = folded(ca), fb = folded(cb);
        if (fa == fb)
            continue;
        // The first pair that still differs after folding decides. The rank goes first because '{'
        // (0x7b) has a higher code than 'a' (0x61) and would otherwise sort behind the letters.
        const int ra = rank(fa), rb = rank(fb);
        return ra != rb ? ra < rb : fa < fb;
    }
    // Here one string is a case-blind prefix of the other and the shorter goes first; "abc" and
    // "ABC" are equal, so neither is less.
    return a.size() < b.size();
}

QString OneLine(const QString &value)
{
    if (std::none_of(value.begin(), value.end(), breaksLine))
        return value;
    QString line;
    line.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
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
    // The separators take 7 characters, which leaves 9 of the 16 for the number; OneLine never
    // makes a field longer.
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
