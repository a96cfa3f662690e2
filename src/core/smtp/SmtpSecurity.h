#pragma once

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

#include <optional>

// How a connection to the mail server is protected: "none" (plain SMTP), "starttls" (plain
// connection upgraded by STARTTLS before anything else is sent) or "tls" (TLS from the first byte).
enum class SmtpSecurity { None, StartTls, Tls };

namespace SmtpSecurityRules {

// The value of a "Security" setting ("none", "starttls", "tls", case ignored, blanks trimmed);
// nullopt for any other text.
std::optional<SmtpSecurity> fromText(const QString &text);
// The settings-file form of a value: "none", "starttls" or "tls".
QString toText(SmtpSecurity security);

// The port used when the server setting names none: 465 for TLS, 587 for STARTTLS, 0 for plain
// SMTP (which keeps its own rule: the "smtp" service, else the default port).
quint16 submissionPort(SmtpSecurity security);

// True for an IPv4 address (network byte order) in 127.0.0.0/8: the only place credentials may
// be sent over a connection without TLS.
bool isLoopbackAddress(quint32 networkOrderAddress);
// The same for any address: 127.0.0.0/8 (also as an IPv4-mapped IPv6 address) and ::1.
bool isLoopbackAddress(const QHostAddress &address);

// The refusal text for a login over plain SMTP to a server that is not on this machine.
QString plainLoginRefusedText(const QString &host);

} // namespace SmtpSecurityRules
