#include "core/mail/MailboxSyntax.h"

#include <QHostAddress>
#include <QUrl>

#include <cstring>

namespace MailboxSyntax {

namespace {

bool isAlphaDigit(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool isAtext(char16_t c)
{
    return isAlphaDigit(c) || (c < 128 && c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", char(c)) != nullptr);
}

// Atom *("." Atom), an atom being one or more atext characters.
bool isDotString(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QStringView atom : text.split(u'.')) {
        if (atom.isEmpty())
            return false;
        for (const QChar c : atom) {
            if (!isAtext(c.unicode()))
                return false;
        }
    }
    return true;
}

// A non-ASCII character that may stand in a local part: a letter, mark, number, symbol or
// punctuation, never a control, format, separator, surrogate, private or unassigned one.
bool isNonAsciiText(char32_t c)
{
    if (c < 128)
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// A dot-string whose atoms may also hold non-ASCII text (RFC 6531 atext).
bool isUtf8DotString(QStringView text)
{
    if (text.isEmpty())
        return false;
    // A lone surrogate would become U+FFFD below: the text must be valid UTF-16.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return false;
    }
    for (const QStringView atom : text.split(u'.')) {
        if (atom.isEmpty())
            return false;
        for (const char32_t c : atom.toUcs4()) {
            if (c < 128 ? !isAtext(char16_t(c)) : !isNonAsciiText(c))
                return false;
        }
    }
    return true;
}

// DQUOTE *(qtextSMTP / "\" any printable) DQUOTE.
bool isQuotedString(QStringView text)
{
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"')
        return false;
    const QStringView inner = text.mid(1, text.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const char16_t c = inner.at(i).unicode();
        if (c < 32 || c > 126 || c == u'"')
            return false;
        if (c == u'\\') {
            if (++i >= inner.size())
                return false;
            const char16_t quoted = inner.at(i).unicode();
            if (quoted < 32 || quoted > 126)
                return false;
        }
    }
    return true;
}

// Labels of letters, digits and inner hyphens, joined by dots; no label beyond the 63
// octets DNS can hold.
bool isDomain(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QStringView label : text.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || !isAlphaDigit(label.front().unicode()) || !isAlphaDigit(label.back().unicode()))
            return false;
        for (const QChar c : label) {
            if (!isAlphaDigit(c.unicode()) && c != u'-')
                return false;
        }
    }
    return true;
}

// Four decimal numbers of 0 to 255, one to three digits each.
bool isIPv4(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (!isDigit(c.unicode()))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool isIPv6(QStringView text)
{
    // QHostAddress also takes scope ids ("%eth0") and other notations the literal has no room for.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isDigit(u) && !(u >= u'a' && u <= u'f') && !(u >= u'A' && u <= u'F') && u != u':' && u != u'.')
            return false;
    }
    QHostAddress address;
    return address.setAddress(text.toString()) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isAddressLiteral(QStringView text)
{
    if (text.size() < 3 || text.front() != u'[' || text.back() != u']')
        return false;
    const QStringView inner = text.mid(1, text.size() - 2);
    if (inner.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive))
        return isIPv6(inner.mid(5));
    return isIPv4(inner);
}

// local-part "@" domain, at most MaxOctets long: a local part that dotString or the quoted form
// takes, a domain name or an address literal. A quoted local part may hold "@"; the domain never does.
bool isMailboxOf(const QString &address, qsizetype octets, bool (*dotString)(QStringView))
{
    if (octets > MaxOctets)
        return false;
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0)
        return false;
    const QStringView local = QStringView(address).left(at);
    const QStringView domain = QStringView(address).mid(at + 1);
    return (dotString(local) || isQuotedString(local)) && (isDomain(domain) || isAddressLiteral(domain));
}

} // namespace

bool needsSmtpUtf8(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    for (const QChar c : QStringView(address).left(at < 0 ? address.size() : at)) {
        if (c.unicode() >= 128)
            return true;
    }
    return false;
}

bool isInternationalMailbox(const QString &address)
{
    return isMailboxOf(address, address.toUtf8().size(), isUtf8DotString);
}

QString withAsciiDomain(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0)
        return address;
    const QString domain = address.mid(at + 1);
    bool ascii = true;
    for (const QChar c : domain)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        return address;
    // Qt's IDNA (UTS #46, non-transitional: "ß" stays "ß", as IDNA 2008 has it); an invalid
    // name gives nothing and the address stays as it was, for the check to refuse.
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty())
        return address;
    return address.left(at + 1) + QString::fromLatin1(ace);
}

bool isMailbox(const QString &address)
{
    return isMailboxOf(address, address.size(), isDotString);
}

} // namespace MailboxSyntax
