#pragma once

#include <QString>

// The form of a mailbox as an SMTP session without SMTPUTF8 carries it in MAIL FROM and
// RCPT TO (RFC 5321 4.1.2): a dot-string or quoted-string local part, one "@" outside the
// quotes, then a domain (labels of at most 63 octets) or an IPv4 / IPv6 address literal;
// ASCII only, at most 254 octets (the 256 of a path less its angle brackets). A local part
// beyond 64 octets passes: servers are told to take such mailboxes.
namespace MailboxSyntax {

constexpr qsizetype MaxOctets = 254;

bool isMailbox(const QString &address);

// The same with a local part that may also hold non-ASCII letters, as SMTPUTF8 (RFC 6531)
// carries it in UTF-8; the domain stays in its ASCII form. Control, format and separator
// characters (NEL, LINE SEPARATOR, no-break and other spaces, direction marks) are refused
// as in any other place, as are unassigned and private code points; at most MaxOctets octets
// of UTF-8.
bool isInternationalMailbox(const QString &address);

// True when the address can only travel with SMTPUTF8: its local part holds a non-ASCII character.
bool needsSmtpUtf8(const QString &address);

// The address with a domain of non-ASCII labels in its ASCII form (IDNA 2008 A-labels,
// "user@xn--bcher-kva.example"); any other address, and one whose domain is no valid
// international name, comes back unchanged.
QString withAsciiDomain(const QString &address);

} // namespace MailboxSyntax
