/*
 * Turns bytes into Base64 text, either as one padded block or as mail lines ended by CR LF. Both
 * public functions work out the exact output size first and let encodeBlock write straight into
 * that memory. The size formulas, the padding and the line length therefore have to change
 * together.
 */
#include "core/mail/EncodeBase64.h"

#include <array>
#include <cstring>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit value, so a 3-byte group costs two look-ups.
struct PairTable
{
    // The pair for v stands at v * 2. The bytes 4D 61 6E give 0x4D6, whose halves 19 and 22 are
    // "TW", and 0x16E, which gives "Fu".
    std::array<char, 4096 * 2> pairs{};
    PairTable()
    {
        for (int v = 0; v < 4096; ++v) {
            pairs[size_t(v) * 2] = Alphabet[v >> 6];
            pairs[size_t(v) * 2 + 1] = Alphabet[v & 63];
        }
    }
};

const PairTable &pairTable()
{
    // Built at the first call and then shared; C++ makes this initialisation thread-safe.
    static const PairTable table;
    return table;
}

// Encodes size bytes to dest, returns the number of characters written.
qsizetype encodeBlock(const unsigned char *src, qsizetype size, char *dest)
{
    const char *pairs = pairTable().pairs.data();
    char *d = dest;
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = (unsigned(src[i]) << 16) | (unsigned(src[i + 1]) << 8) | src[i + 2];
        std::memcpy(d, pairs + (v >> 12) * 2, 2);
        std::memcpy(d + 2, pairs + (v & 0xFFF) * 2, 2);
        d += 4;
    }
    // One or two bytes left over still fill four characters: the single byte 4D becomes "TQ==".
    const qsizetype rest = size - i;
    if (rest == 1) {
        const unsigned v = unsigned(src[i]) << 16;
        d[0] = Alphabet[v >> 18];
        d[1] = Alphabet[(v >> 12) & 63];
        d[2] = '=';
        d[3] = '=';
        d += 4;
    } else if (rest == 2) {
        const unsigned v = (unsigned(src[i]) << 16) | (unsigned(src[i + 1]) << 8);
        d[0] = Alphabet[v >> 18];
        d[1] = Alphabet[(v >> 12) & 63];
        d[2] = Alphabet[(v >> 6) & 63];
        d[3] = '=';
        d += 4;
    }
    return d - dest;
}

} // namespace

QByteArray EncodeBase64(const QByteArray &block)
{
    QByteArray result((block.size() + 2) / 3 * 4, Qt::Uninitialized);
    encodeBlock(reinterpret_cast<const unsigned char *>(block.constData()), block.size(), result.data());
    return result;
}

void AppendBase64Lines(QByteArray &out, const char *data, qsizetype size)
{
    constexpr qsizetype Chunk = 57;
    const qsizetype fullLines = size / Chunk;
    const qsizetype rest = size % Chunk;
    const qsizetype start = out.size();
    // A full line takes 76 characters and CR LF. For 60 bytes that is 78 + 4 + 2 = 84. The resize
    // may move the buffer, so data must not point into out.
    out.resize(start + fullLines * 78 + (rest + 2) / 3 * 4 + 2);
    char *d = out.data() + start;
    const auto *src = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype line = 0; line < fullLines; ++line) {
        d += encodeBlock(src, Chunk, d);
        d[0] = '\r';
        d[1] = '\n';
        d += 2;
        src += Chunk;
    }
    d += encodeBlock(src, rest, d);
    d[0] = '\r';
    d[1] = '\n';
}
