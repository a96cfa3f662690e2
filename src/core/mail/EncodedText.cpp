/*
 * Chooses the character set and transfer encoding of a text from a scan of its characters, then
 * encodes the lines to match. The scan has to be finished before For is called, because the labels
 * and the flags QuotedPrintable and Latin1 come from it. The append methods only read those flags,
 * so they must stay as For set them while Bytes grows.
 */
#include "core/mail/EncodedText.h"

#include "core/mail/MailLine.h"
#include "core/mail/QuotedPrintable.h"

#include <QString>

#include <algorithm>

void TextScan::Add(QStringView chars)
{
    char16_t highest = 0;
    bool controls = false;
    for (const QChar c : chars) {
        // Or-ing the characters together reaches 128 exactly when one of them does, so one
        // comparison after the loop is enough.
        highest |= c.unicode();
        controls |= !MailLine::isSevenBitText(c.unicode());
    }
    Controls |= controls;
    if (highest >= 128) {
        Ascii = false;
        if (Latin1)
            Latin1 = std::all_of(chars.begin(), chars.end(), [](QChar c) { return c.unicode() <= 255; });
    }
}

// Merging can only worsen a scan: Ascii and Latin1 stay true only if both were, and one Controls
// or LongLines is enough.
void TextScan::Add(const TextScan &other)
{
    Ascii &= other.Ascii;
    Controls |= other.Controls;
    Latin1 &= other.Latin1;
    LongLines |= other.LongLines;
}

EncodedText EncodedText::For(const TextScan &scan, BodyCharset wanted)
{
    EncodedText text;
    // Controls is also set by characters from 127 on, so text that passes here is pure ASCII
    // without a look at Ascii.
    if (wanted != csISO8859 && !scan.LongLines && !scan.Controls) {
        text.TypeLine = "Content-Type: text/plain; charset=\"us-ascii\"";
        text.EncodingLine = "Content-Transfer-Encoding: 7bit";
        return text;
    }
    if (scan.Ascii && wanted == csISO8859) {
        text.TypeLine = "Content-Type: text/plain; charset=\"iso-8859-1\"";
        text.QuotedPrintable = true;
    } else if (scan.Ascii) {
        text.TypeLine = "Content-Type: text/plain; charset=\"us-ascii\"";
        // Line breaks inside a line, NUL, ESC and the like do not travel as 7bit (RFC 2045 2.7).
        text.QuotedPrintable = scan.LongLines || scan.Controls;
    } else if (wanted == csISO8859 && scan.Latin1) {
        text.TypeLine = "Content-Type: text/plain; charset=\"iso-8859-1\"";
        text.QuotedPrintable = true;
    } else {
        // Also reached when us-ascii was wanted but the text is not ASCII: "é" then travels as the
        // UTF-8 bytes C3 A9, while iso-8859-1 would have sent E9.
        text.TypeLine = "Content-Type: text/plain; charset=\"utf-8\"";
        text.QuotedPrintable = true;
        text.Latin1 = false;
    }
    text.EncodingLine = text.QuotedPrintable ? "Content-Transfer-Encoding: quoted-printable" : "Content-Transfer-Encoding: 7bit";
    return text;
}

void EncodedText::AppendLine(QStringView line)
{
    if (!QuotedPrintable) {
        // Only printable ASCII and tabs come here: each character is its byte.
        const qsizetype at = Bytes.size();
        const qsizetype dot = line.startsWith(u'.') ? 1 : 0;
        Bytes.resize(at + dot + line.size() + 2);
        char *d = Bytes.data() + at;
        if (dot)
            *d++ = '.';
        for (const QChar c : line)
            *d++ = char(c.unicode());
        d[0] = '\r';
        d[1] = '\n';
        return;
    }
    QByteArray bytes = Latin1 ? line.toLatin1() : line.toUtf8();
    bytes += "\r\n";
    QuotedPrintable::EncodeToMailLines(Bytes, bytes.constData(), bytes.size());
}

void EncodedText::AppendLines(QStringView lines)
{
    if (lines.isEmpty())
        return;
    // 7bit text keeps Latin1 true, so each ASCII character becomes its one byte here.
    const QByteArray bytes = Latin1 ? lines.toLatin1() : lines.toUtf8();
    if (QuotedPrintable)
        QuotedPrintable::EncodeToMailLines(Bytes, bytes.constData(), bytes.size());
    else
        MailLine::appendText(Bytes, bytes.constData(), bytes.size());
}
