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

} // namespace MailboxSyntax
