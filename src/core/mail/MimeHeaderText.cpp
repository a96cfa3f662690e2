/*
 * Turns text into pieces of mail header lines, without shared state. A value first goes through
 * clean; an ASCII one can then stand as it is or quoted, other text becomes encoded-words that
 * fold joins into lines, or a percent-encoded parameter. Returned lines carry no CR LF, and
 * continuation lines begin with a blank.
 */
#include "core/mail/MimeHeaderText.h"

#include <algorithm>
#include <cstring>

namespace MimeHeaderText {

namespace {

bool isControl(char16_t c) { return (c < 32 && c != u'\t') || c == 127; }

// Lengths of the characters of text, surrogate pairs kept together.
QList<qsizetype> characterLengths(const QString &text)
{
    QList<qsizetype> lengths;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            lengths.append(2);
            ++i;
        } else {
            lengths.append(1);
        }
    }
    return lengths;
}

bool isAttrChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // "%", "'" and "*" are left out because they have a meaning of their own in the parameter
    // syntax. strchr also finds the terminating NUL, hence the test for 0.
    return std::strchr("!#$&+-.^_`|~", c) != nullptr && c != 0;
}

QByteArray percentEncoded(const QByteArray &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : utf8) {
        // Unsigned, so that a byte from 0x80 up gives a table index of 0 to 15: 0xC3 becomes
        // "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (isAttrChar(c)) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

} // namespace

QString clean(const QString &value)
{
    QString result;
    result.reserve(value.size());
    bool inRun = false;
    for (const QChar ch : value) {
        // Only control characters form a run: CR LF becomes one blank, but a blank that follows
        // them is kept as well.
        if (isControl(ch.unicode())) {
            if (!inRun)
                result.append(u' ');
            inRun = true;
        } else {
            result.append(ch);
            inRun = false;
        }
    }
    return result;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

QByteArrayList encodedWords(const QString &text, qsizetype firstRoom, qsizetype room)
{
    static const QByteArray head = QByteArrayLiteral("=?utf-8?B?");
    // The 12 is the frame, "=?utf-8?B?" and "?=". Four Base64 characters carry 3 bytes: 70
    // characters leave 58, so 14 groups or 42 bytes, a word of 68. At least one group is granted,
    // even where the room is too small for it.
    auto capacity = [](qsizetype chars) {
        // Bytes a word of at most chars characters (and at most 75) can carry.
        const qsizetype usable = std::min<qsizetype>(chars, 75) - 12;
        return std::max<qsizetype>(usable / 4, 1) * 3;
    };
    // The text as UTF-8 and where each character's bytes begin (a surrogate pair is one
    // character, a lone surrogate one "?"), with the end as the last entry.
    const QByteArray utf8 = text.toUtf8();
    QList<qsizetype> starts;
    starts.reserve(utf8.size() + 1);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character: "aé" is 61 C3 A9 and gives the starts
        // 0, 1 and 3.
        if ((static_cast<unsigned char>(utf8.at(i)) & 0xC0) != 0x80)
            starts.append(i);
    }
    starts.append(utf8.size());
    const qsizetype count = starts.size() - 1;
    auto sizeOf = [&starts](qsizetype k) { return starts.at(k + 1) - starts.at(k); };
    QByteArrayList words;
    qsizetype limit = capacity(firstRoom);
    qsizetype first = 0;
    // Empty text still gives one word, so the result has a first and a last entry. The inner loop
    // takes at least one character even beyond the limit; otherwise a 4-byte one against a limit
    // of 3 would never advance.
    while (first < count || words.isEmpty()) {
        qsizetype end = first;
        qsizetype bytes = 0;
        while (end < count && (end == first || bytes + sizeOf(end) <= limit))
            bytes += sizeOf(end++);
        if (end < count) {
            // Ends a full word after a blank where there is one, so that readers which keep
            // the folding white space between words still show the words apart.
            for (qsizetype k = end - 1; k > first; --k) {
                if (utf8.at(starts.at(k - 1)) == ' ') {
                    end = k;
                    break;
                }
            }
        }
        const QByteArray word = utf8.mid(starts.at(first), starts.at(end) - starts.at(first));
        words.append(head + word.toBase64() + "?=");
        first = end;
        limit = capacity(room);
    }
    return words;
}

bool isPlainPhrase(const QString &name)
{
    // An empty name passes. A dot or comma does not, so "J. Doe" has to be quoted.
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        const bool atext = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                        || (c < 128 && std::strchr("!#$%&'*+-/=?^_`{|}~ \t", char(c)) != nullptr && c != 0);
        if (!atext)
            return false;
    }
    return true;
}

QByteArray quoted(const QString &name)
{
    QByteArray out = "\"";
    for (const char c : name.toLatin1()) {
        if (c == '"' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    out.append('"');
    return out;
}

QByteArrayList fold(const QByteArray &prefix, const QByteArrayList &tokens)
{
    QByteArrayList lines;
    QByteArray line = prefix;
    bool lineHasToken = false;
    for (const QByteArray &token : tokens) {
        // The first token stays on the prefix line however long it is, and no token is split.
        // After 70 characters a token of 7 still fits (78), one of 8 starts a new line.
        if (lineHasToken && line.size() + 1 + token.size() > FoldWidth) {
            lines.append(line);
            line = " " + token;
        } else {
            if (lineHasToken)
                line.append(' ');
            line.append(token);
        }
        lineHasToken = true;
    }
    lines.append(line);
    return lines;
}

QByteArrayList foldLongLine(const QByteArray &line)
{
    QByteArrayList lines;
    QByteArray rest = line;
    while (rest.size() > MaxLineOctets) {
        qsizetype cut = -1;
        // The blank found stays at the front of the rest and marks it as a continuation. Index 0
        // is not tried: cutting there would give an empty piece and leave the rest as long as
        // before, without end.
        for (qsizetype i = MaxLineOctets; i > 0; --i) {
            if (rest.at(i) == ' ' || rest.at(i) == '\t') {
                cut = i;
                break;
            }
        }
        if (cut <= 0) {
            // No blank to fold at: break the line and let a blank begin the next piece.
            lines.append(rest.left(MaxLineOctets));
            rest = " " + rest.mid(MaxLineOctets);
        } else {
            lines.append(rest.left(cut));
            rest = rest.mid(cut);
        }
    }
    lines.append(rest);
    return lines;
}

QByteArrayList rfc2231Parameter(const QByteArray &name, const QString &value)
{
    const QByteArray single = " " + name + "*=utf-8''" + percentEncoded(value.toUtf8());
    if (single.size() <= FoldWidth)
        return {single};
    QByteArrayList lines;
    QByteArray piece;
    qsizetype pos = 0;
    auto headOf = [&](qsizetype index) {
        return " " + name + "*" + QByteArray::number(index) + "*=" + (index == 0 ? "utf-8''" : "");
    };
    // Goes character by character, so that no line break falls inside a "%XX" or between the bytes
    // of one character.
    for (const qsizetype length : characterLengths(value)) {
        const QByteArray character = percentEncoded(value.mid(pos, length).toUtf8());
        pos += length;
        const QByteArray head = headOf(lines.size());
        // The 1 is for the closing ";". For "filename" and eleven "é" of 6 characters each, the
        // single line would take 84; the first head takes 20 and holds nine of them (75 with the
        // ";"), the other two go to "*1*=".
        if (!piece.isEmpty() && head.size() + piece.size() + character.size() + 1 > FoldWidth) {
            lines.append(head + piece + ";");
            piece.clear();
        }
        piece += character;
    }
    lines.append(headOf(lines.size()) + piece);
    return lines;
}

} // namespace MimeHeaderText
