#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// Building blocks for header values that stay one header line each and survive any
// reader: control characters neutralised, RFC 2047 encoded-words and RFC 2231 parameters
// for text outside ASCII, folding at 78 characters.
namespace MimeHeaderText {

// Longest line RFC 5322 lets a header line be, CR LF not counted.
constexpr qsizetype MaxLineOctets = 998;
// Width to which encoded header text is folded.
constexpr qsizetype FoldWidth = 78;

// The value with every run of control characters (CR, LF, NUL, ... but not tab) replaced
// by one blank, so that no value can start a header line of its own.
QString clean(const QString &value);

bool isAscii(const QString &text);

// RFC 2047 "B" encoded-words (UTF-8) for text; the first word fits firstRoom characters,
// the others room characters (each word at most 75). Characters are never split.
QByteArrayList encodedWords(const QString &text, qsizetype firstRoom, qsizetype room);

// True when the ASCII display name can stand as it is in an address header.
bool isPlainPhrase(const QString &name);
// The ASCII name as an RFC 5322 quoted-string.
QByteArray quoted(const QString &name);

// Joins tokens with blanks after prefix, folding before a token that would carry the
// line beyond FoldWidth; continuation lines begin with one blank.
QByteArrayList fold(const QByteArray &prefix, const QByteArrayList &tokens);

// The header line folded at its blanks so that no piece exceeds MaxLineOctets (cut hard
// where a piece has no blank). A line that fits comes back unchanged.
QByteArrayList foldLongLine(const QByteArray &line);

// RFC 2231 lines for a parameter with a UTF-8 value: one " name*=utf-8''…" line when it
// fits, else numbered " name*0*=…;" continuations. The last line has no ";".
QByteArrayList rfc2231Parameter(const QByteArray &name, const QString &value);

} // namespace MimeHeaderText
