/*
 * Turns raw bytes into quoted-printable lines ended by CR LF. One scan cuts the source into
 * paragraphs at its line breaks, splits long ones at blanks with a soft break, and hands the
 * pieces to a writer that escapes them into a byte array. One entry point leaves that array as
 * mail lines with leading dots doubled; the other cuts it into a list of lines without dot
 * doubling.
 */
#include "core/mail/QuotedPrintable.h"

#include "core/platform/Exceptions.h"

#include <QIODevice>

#include <algorithm>
#include <array>

namespace {

constexpr qsizetype SegmentLength = 65;
constexpr char Hex[] = "0123456789ABCDEF";

struct EscapeTable
{
    std::array<bool, 256> escaped{};
    EscapeTable()
    {
        for (int b = 0; b < 256; ++b)
            escaped[size_t(b)] = b < 32 || b == '=' || b >= 127;
    }
};

const EscapeTable &escapeTable()
{
    static const EscapeTable table;
    return table;
}

// Appends output lines to a byte array, growing it in large steps.
class LineWriter
{
public:
    LineWriter(QByteArray &out, bool mailLines) : m_out(out), m_used(out.size()), m_mailLines(mailLines) {}
    // Cuts off the unused reserve. This also runs when encoding throws, so the array then ends
    // after the last complete line.
    ~LineWriter() { m_out.resize(m_used); }

    void segment(const unsigned char *p, qsizetype n, bool softBreak)
    {
        // Worst case: three bytes per source byte, plus a doubled dot, the soft break's "=" and CR
        // LF. The data pointer is taken only afterwards, since growing may move the array.
        reserve(3 * n + 5);
        const auto &escaped = escapeTable().escaped;
        char *d = m_out.data() + m_used;
        // Tested per segment, not per paragraph, because a soft break can also put a dot at the
        // start of a line.
        if (m_mailLines && n > 0 && p[0] == '.')
            *d++ = '.';
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned char c = p[i];
            if (escaped[c]) {
                d[0] = '=';
                d[1] = Hex[c >> 4];
                d[2] = Hex[c & 15];
                d += 3;
            } else {
                *d++ = char(c);
            }
        }
        if (softBreak)
            *d++ = '=';
        d[0] = '\r';
        d[1] = '\n';
        m_used = d + 2 - m_out.data();
    }

private:
    void reserve(qsizetype need)
    {
        if (m_out.size() - m_used < need)
            m_out.resize(std::max(m_out.size() * 2, m_used + need + 4096));
    }

    QByteArray &m_out;
    qsizetype m_used;
    bool m_mailLines;
};

bool isBreak(unsigned char c) { return c == '\r' || c == '\n'; }

// Empty input still gives one empty line, as the loop body runs once. "a\r\n" becomes the line
// "a", while "a\n" becomes "a=0A".
void encode(const unsigned char *data, qsizetype size, LineWriter &writer)
{
    qsizetype pos = 0;
    do {
        qsizetype end = pos;
        while (end < size && !isBreak(data[end]))
            ++end;
        qsizetype lineEnd;
        qsizetype next;
        if (end >= size - 1) {
            // No break left, or the break is the source's last byte, which counts as data.
            lineEnd = size;
            next = size;
        } else {
            // CR LF and LF CR are one break; CR CR and LF LF are two, so that the empty
            // lines of LF-only text survive.
            lineEnd = end;
            next = end + 1;
            if (isBreak(data[next]) && data[next] != data[end])
                ++next;
        }
        if (lineEnd - pos > QuotedPrintable::MaxLineLength)
            throw Exception(QStringLiteral("Paragraph is too large"));
        qsizetype s = pos;
        // Exactly 65 bytes without a blank go out with a soft break, followed by an empty closing
        // segment.
        while (lineEnd - s >= SegmentLength) {
            const qsizetype n = QuotedPrintable::SplitLine(reinterpret_cast<const char *>(data + s), lineEnd - s);
            writer.segment(data + s, n, true);
            s += n;
        }
        writer.segment(data + s, lineEnd - s, false);
        pos = next;
    } while (pos < size);
}

} // namespace

QuotedPrintable::QuotedPrintable(QIODevice &source, QByteArrayList &dest) : m_source(source), m_dest(dest) {}

// Returns how many bytes go before the soft break, 1 to 65; size must be at least 65.
qsizetype QuotedPrintable::SplitLine(const char *rest, qsizetype size)
{
    if (size > SegmentLength && rest[SegmentLength] == ' ')
        return SegmentLength;
    // The blank moves to the next segment. Index 0 is left out, as a length of 0 would keep the
    // caller's loop from advancing.
    for (qsizetype k = SegmentLength - 1; k >= 1; --k) {
        if (rest[k] == ' ')
            return k;
    }
    return SegmentLength;
}

void QuotedPrintable::EscapeSegment(QByteArray &out, const char *segment, qsizetype size)
{
    const auto &escaped = escapeTable().escaped;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(segment[i]);
        if (escaped[c]) {
            out.append('=');
            out.append(Hex[c >> 4]);
            out.append(Hex[c & 15]);
        } else {
            out.append(char(c));
        }
    }
}

void QuotedPrintable::EncodeToMailLines(QByteArray &out, const char *data, qsizetype size)
{
    LineWriter writer(out, true);
    encode(reinterpret_cast<const unsigned char *>(data), size, writer);
}

void QuotedPrintable::EncodeLines()
{
    const QByteArray source = m_source.readAll();
    QByteArray lines;
    auto deliver = [&] {
        // Escaped output holds no raw CR or LF, so CR LF separates the lines.
        qsizetype start = 0;
        while (start < lines.size()) {
            const qsizetype end = lines.indexOf("\r\n", start);
            m_dest.append(lines.mid(start, end - start));
            start = end + 2;
        }
    };
    try {
        {
            // The inner block ends the writer's life before delivery; until then the array still
            // has its unused tail.
            LineWriter writer(lines, false);
            encode(reinterpret_cast<const unsigned char *>(source.constData()), source.size(), writer);
        }
        deliver();
    } catch (...) {
        // Lines finished before the oversized paragraph still reach the list.
        deliver();
        throw;
    }
}
