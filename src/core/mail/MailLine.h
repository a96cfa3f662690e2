#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace MailLine {

// Appends one finished mail line: the text, with one more "." in front when it begins
// with "." (SMTP transparency, RFC 5321 4.5.2: the server strips one leading dot and a
// lone "." would end the transfer), then CR LF. Every line of a message passes here or
// through one of the block forms below, which follow the same rule.
inline void append(QByteArray &out, const char *text, qsizetype size)
{
    const qsizetype dot = size > 0 && text[0] == '.' ? 1 : 0;
    const qsizetype at = out.size();
    out.resize(at + dot + size + 2);
    char *d = out.data() + at;
    if (dot)
        *d++ = '.';
    if (size > 0)
        std::memcpy(d, text, size_t(size));
    d[size] = '\r';
    d[size + 1] = '\n';
}

inline void append(QByteArray &out, const QByteArray &text) { append(out, text.constData(), text.size()); }

// Appends text as mail lines, split at CR LF, CR or LF; a final line break adds no empty
// line, and empty text adds nothing.
inline void appendText(QByteArray &out, const char *data, qsizetype size)
{
    // Each line grows by at most a dot and CR LF, and each line ends a break or the text.
    const qsizetype at = out.size();
    out.resize(at + 2 * size + 3);
    char *const base = out.data();
    char *d = base + at;
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        if (end > start && data[start] == '.')
            *d++ = '.';
        std::memcpy(d, data + start, size_t(end - start));
        d += end - start;
        *d++ = '\r';
        *d++ = '\n';
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    out.resize(d - base);
}

// Appends the lines as mail lines when every one holds only printable ASCII characters
// and tabs (no CR, LF, NUL, ESC or other control character, none from 127 on), so that they
// may travel as 7bit text as they are; the characters become bytes of the same value.
// Returns false, with out as it was, at the first line that does not qualify. One pass:
// the check and the copy go together.
// A character that may stand as it is in a 7bit text line: printable ASCII or tab.
inline bool isSevenBitText(char16_t c) { return (c >= 32 && c < 127) || c == u'\t'; }

#ifdef __SSE2__
// All ones in the lanes of eight UTF-16 characters that isSevenBitText refuses.
inline __m128i notSevenBitText(__m128i v)
{
    // Below 32 as unsigned: nothing is left after taking 31 away.
    const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(31)), _mm_setzero_si128());
    const __m128i tab = _mm_cmpeq_epi16(v, _mm_set1_epi16(9));
    // From 127 on as unsigned: something is left after taking 126 away.
    const __m128i beyond = _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(126)), _mm_setzero_si128()),
                                         _mm_set1_epi16(-1));
    return _mm_or_si128(_mm_andnot_si128(tab, control), beyond);
}
#endif

inline bool appendAsciiLines(QByteArray &out, const QStringList &lines)
{
    qsizetype total = 0;
    for (const QString &line : lines)
        total += line.size() + 3;
    const qsizetype at = out.size();
    out.resize(at + total);
    char *const base = out.data();
    char *d = base + at;
    for (const QString &line : lines) {
        const char16_t *s = QStringView(line).utf16();
        const qsizetype n = line.size();
        if (n > 0 && s[0] == u'.')
            *d++ = '.';
        qsizetype i = 0;
#ifdef __SSE2__
        for (; i + 16 <= n; i += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8));
            const __m128i bad = _mm_or_si128(notSevenBitText(low), notSevenBitText(high));
            if (_mm_movemask_epi8(bad) != 0) {
                out.resize(at);
                return false;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_packus_epi16(low, high));
        }
#endif
        for (; i < n; ++i) {
            const char16_t c = s[i];
            if (!isSevenBitText(c)) {
                out.resize(at);
                return false;
            }
            d[i] = char(c);
        }
        d += n;
        *d++ = '\r';
        *d++ = '\n';
    }
    out.resize(d - base);
    return true;
}

} // namespace MailLine
