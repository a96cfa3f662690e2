#pragma once

#include "core/mail/MailEnums.h"

#include <QByteArray>
#include <QStringView>

// What the characters of a text ask of the part that carries it, line ends aside.
struct TextScan
{
    // Nothing from 128 on.
    bool Ascii = true;
    // A character that may not travel in a 7bit text line (MailLine::isSevenBitText), 127 on included.
    bool Controls = false;
    // Nothing beyond 255.
    bool Latin1 = true;
    // A line of 256 characters or more.
    bool LongLines = false;

    // Adds characters of a line (no line break among them).
    void Add(QStringView chars);
    void Add(const TextScan &other);
};

// A mail's text part as it travels: its Content-Type and Content-Transfer-Encoding lines and
// its finished mail lines (CR LF, leading dots doubled).
struct EncodedText
{
    QByteArray TypeLine;
    QByteArray EncodingLine;
    bool QuotedPrintable = false;
    // Quoted-printable of the Latin-1 bytes (us-ascii, iso-8859-1) rather than the UTF-8 ones.
    bool Latin1 = true;
    QByteArray Bytes;

    // The labels of a text of this scan, wanted in that character set: printable ASCII with
    // short lines goes 7bit as "us-ascii"; other text goes quoted-printable in a character set
    // that holds every letter. No bytes yet.
    static EncodedText For(const TextScan &scan, BodyCharset wanted);
    // Appends one line (holding no line break) in this part's form: the same bytes as the whole
    // text encoded at once gives for it. Throws Exception for a line too long for quoted-printable.
    void AppendLine(QStringView line);
    // The same for lines that each end in CR LF (and hold no other line break).
    void AppendLines(QStringView lines);
};
