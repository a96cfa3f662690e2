/*
 * Picks the login mechanism from the parsed AUTH offer and builds the Base64 text for its lines;
 * nothing is kept between calls, and sending is the caller's part.
 */
#include "core/smtp/SmtpAuth.h"

#include "core/smtp/SmtpCapabilities.h"

namespace SmtpAuth {

Mechanism Choose(const SmtpCapabilities &capabilities)
{
    if (capabilities.OffersAuth(QStringLiteral("PLAIN")))
        return Mechanism::Plain;
    if (capabilities.OffersAuth(QStringLiteral("LOGIN")))
        return Mechanism::Login;
    return Mechanism::None;
}

QString MechanismName(Mechanism mechanism)
{
    switch (mechanism) {
    case Mechanism::Plain:
        return QStringLiteral("PLAIN");
    case Mechanism::Login:
        return QStringLiteral("LOGIN");
    case Mechanism::None:
        break;
    }
    return QString();
}

QByteArray PlainInitialResponse(const QString &user, const QString &password)
{
    QByteArray message;
    // Nothing stands before this NUL: an empty authorization identity has the server derive it
    // from the user. User "a" with password "b" gives "AGEAYg==".
    message.append('\0');
    message.append(user.toUtf8());
    message.append('\0');
    message.append(password.toUtf8());
    return message.toBase64();
}

QByteArray LoginResponse(const QString &text)
{
    return text.toUtf8().toBase64();
}

} // namespace SmtpAuth
