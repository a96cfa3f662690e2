#include "core/mail/DkimCanonical.h"

namespace DkimCanonical {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// text with CR and LF left out, every run of blanks made one space and the blanks at its end removed.
QByteArray squeezed(const char *text, qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    bool blank = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n')
            continue;
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

} // namespace

QByteArray relaxedHeader(const QByteArray &field)
{
    const qsizetype colon = field.indexOf(':');
    const QByteArray name = (colon < 0 ? field : field.left(colon)).trimmed().toLower();
    if (colon < 0)
        return name + ":\r\n";
    // The value's leading blanks go too: squeezed never begins with a space.
    return name + ':' + squeezed(field.constData() + colon + 1, field.size() - colon - 1) + "\r\n";
}

void RelaxedBody::addLine(const QByteArray &line, QByteArray &out)
{
    // Inside a line a run of blanks becomes one space; blanks at the end go.
    QByteArray text;
    text.reserve(line.size());
    bool blank = false;
    for (const char c : line) {
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        if (blank)
            text += ' ';
        blank = false;
        text += c;
    }
    if (text.isEmpty()) {
        ++m_emptyLines;
        return;
    }
    for (; m_emptyLines > 0; --m_emptyLines)
        out += "\r\n";
    out += text;
    out += "\r\n";
}

} // namespace DkimCanonical
