/*
 * Converts between Windows-1252 bytes and Unicode, and decodes text whose encoding is not known
 * beforehand. Only 0x80 to 0x9F need the table, as the other bytes equal their code points;
 * charOf() indexes it and byteOf() searches it backwards. decodeUtf8OrWindows1252() tries UTF-8
 * first and falls back to the code page.
 */
#include "core/platform/Windows1252.h"

#include <QStringDecoder>

namespace {

// 0x80..0x9F; the unassigned bytes keep their C1 value.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

namespace Windows1252 {

QChar charOf(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHigh[byte - 0x80]);
    return QChar(char16_t(byte));
}

QString decode(const char *data, qsizetype size)
{
    // Each byte becomes exactly one UTF-16 unit, so the final length is known and every position
    // is overwritten.
    QString out(size, Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = charOf(static_cast<unsigned char>(data[i]));
    return out;
}

QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

int byteOf(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<int>(ch);
    // U+0152 is found at index 12 and gives 0x8C; U+0080 is not in the table, because byte 0x80 is
    // the euro sign, and gives -1.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

} // namespace Windows1252

namespace TextDecoding {

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeUtf8OrWindows1252(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // One malformed sequence sends the whole input to Windows-1252, so encodings are never mixed:
    // C3 A9 reads as é in UTF-8, a lone E9 as é by the fallback.
    if (decoder.hasError())
        return Windows1252::decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace TextDecoding
