#pragma once

#include <QByteArray>

// The Base64 text (RFC 2045 alphabet, "=" padding) of a block of bytes; callers pass
// at most 57 bytes, which give 76 characters.
QByteArray EncodeBase64(const QByteArray &block);

// Appends the content as Base64 mail lines: one line (CR LF ended) per 57-byte chunk,
// ending with the line of the first chunk shorter than 57 bytes, which is empty when the
// size is a multiple of 57.
void AppendBase64Lines(QByteArray &out, const char *data, qsizetype size);
