#pragma once

#include <QByteArray>
#include <QByteArrayList>

class QIODevice;

// Quoted-printable encoder: source lines become output lines of at most 65 source bytes
// (soft break "=" after each cut), bytes below 32, "=", DEL (127) and bytes of 128 or more escaped.
class QuotedPrintable
{
public:
    // Longest source line (line break not counted); a longer one raises "Paragraph is too large".
    static constexpr qsizetype MaxLineLength = 24575;

    // Source is read from its current position; Dest receives lines (it is not cleared).
    QuotedPrintable(QIODevice &source, QByteArrayList &dest);

    // Appends the encoded lines of Source (current position to end) to Dest, without line
    // ends; leaves Source at its end. Lines encoded before an error stay in Dest.
    void EncodeLines();

    // Encodes data as finished mail lines (dot-stuffed, each ended by CR LF) appended to out.
    static void EncodeToMailLines(QByteArray &out, const char *data, qsizetype size);

    // Length of the next segment of a line rest holding at least 65 bytes.
    static qsizetype SplitLine(const char *rest, qsizetype size);
    // Appends the segment with its bytes escaped.
    static void EscapeSegment(QByteArray &out, const char *segment, qsizetype size);

private:
    QIODevice &m_source;
    QByteArrayList &m_dest;
};
