#pragma once

#include <QByteArray>
#include <QString>

class SmtpCapabilities;

// The SASL mechanisms the SMTP client logs in with (RFC 4954): PLAIN with an initial response
// (RFC 4616), else LOGIN when that is all the server offers.
namespace SmtpAuth {

enum class Mechanism { None, Plain, Login };

// PLAIN when offered, else LOGIN when offered, else None.
Mechanism Choose(const SmtpCapabilities &capabilities);
// "PLAIN" or "LOGIN".
QString MechanismName(Mechanism mechanism);
// The argument of "AUTH PLAIN": Base64 of NUL, user, NUL, password, both in UTF-8.
QByteArray PlainInitialResponse(const QString &user, const QString &password);
// One answer to a 334 prompt of AUTH LOGIN (the user name, then the password): Base64 of UTF-8.
QByteArray LoginResponse(const QString &text);

} // namespace SmtpAuth
