#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the single-byte code page of files written on the original platform.
namespace Windows1252 {

// Decodes bytes; the five unassigned bytes map to the C1 controls of the same value.
QString decode(const QByteArray &bytes);
QString decode(const char *data, qsizetype size);
// The character of one byte.
QChar charOf(unsigned char byte);
// The byte of a character, or -1 when the code page has none.
int byteOf(char32_t ch);

} // namespace Windows1252

namespace TextDecoding {

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const QByteArray &bytes);
// Decodes a text file's bytes: UTF-8 (a leading byte-order mark dropped) when valid, else Windows-1252.
QString decodeUtf8OrWindows1252(const QByteArray &bytes);

} // namespace TextDecoding
