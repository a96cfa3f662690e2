#pragma once

#include <QByteArray>

namespace MailLine {

// Appends one finished mail line: the text, with one more "." in front when it begins
// with "." (SMTP transparency, RFC 5321 4.5.2: the server strips one leading dot and a
// lone "." would end the transfer), then CR LF. Every line of a message passes here.
inline void append(QByteArray &out, const char *text, qsizetype size)
{
    if (size > 0 && text[0] == '.')
        out.append('.');
    out.append(text, size);
    out.append("\r\n", 2);
}

inline void append(QByteArray &out, const QByteArray &text) { append(out, text.constData(), text.size()); }

} // namespace MailLine
