#pragma once

#include <QString>

// Priority of a message: ptLow writes "X-Priority: 5", ptHigh "X-Priority: 1".
enum MessagePriority : quint8 { ptLow = 0, ptNormal = 1, ptHigh = 2 };

// Character set of the text body.
enum BodyCharset : quint8 { csUSASCII = 0, csISO8859 = 1 };

// Transfer encoding of an attachment's content.
enum TransferEncoding : quint8 { et7Bit = 0, etBase64 = 1, etQuotedPrintable = 2 };

namespace ShortText {
// Longest value a name, address, subject, file name or content type holds.
constexpr int MaxLength = 255;
// The value cut to its first 255 characters.
inline QString cut(const QString &value) { return value.left(MaxLength); }
}
