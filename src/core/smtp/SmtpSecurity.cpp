/*
 * Turns the Security setting into its enum value and back, picks the port that goes with it, and
 * decides whether an address lies on this machine. The functions keep no state and can be called
 * in any order.
 */
#include "core/smtp/SmtpSecurity.h"

#include <arpa/inet.h>

namespace SmtpSecurityRules {

std::optional<SmtpSecurity> fromText(const QString &text)
{
    const QString value = text.trimmed();
    if (value.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return SmtpSecurity::None;
    if (value.compare(QLatin1String("starttls"), Qt::CaseInsensitive) == 0)
        return SmtpSecurity::StartTls;
    if (value.compare(QLatin1String("tls"), Qt::CaseInsensitive) == 0)
        return SmtpSecurity::Tls;
    return std::nullopt;
}

QString toText(SmtpSecurity security)
{
    switch (security) {
    case SmtpSecurity::StartTls:
        return QStringLiteral("starttls");
    case SmtpSecurity::Tls:
        return QStringLiteral("tls");
    case SmtpSecurity::None:
        break;
    }
    return QStringLiteral("none");
}

quint16 submissionPort(SmtpSecurity security)
{
    switch (security) {
    case SmtpSecurity::Tls:
        return 465;
    case SmtpSecurity::StartTls:
        return 587;
    case SmtpSecurity::None:
        // Falls out to the 0 below, which says that plain SMTP implies no port of its own.
        break;
    }
    return 0;
}

bool isLoopbackAddress(quint32 networkOrderAddress)
{
    return (ntohl(networkOrderAddress) >> 24) == 127;
}

bool isLoopbackAddress(const QHostAddress &address)
{
    // An IPv4 address, or one mapped into IPv6 (::ffff:127.0.0.1).
    bool isIPv4 = false;
    // toIPv4Address already returns host byte order, so this path must not apply ntohl again.
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return (v4 >> 24) == 127;
    return address == QHostAddress(QHostAddress::LocalHostIPv6);
}

QString plainLoginRefusedText(const QString &host)
{
    return QStringLiteral("A user name is set but Security is \"none\": the password would travel "
                          "unencrypted to %1. Choose STARTTLS or TLS (a login without TLS is allowed "
                          "only to a server on this machine)")
        .arg(host);
}

} // namespace SmtpSecurityRules
