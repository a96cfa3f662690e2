#pragma once

#include "core/platform/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <optional>

class PasswordStore;

// The token secret cannot be read or kept: no secret store answers.
class ETokenSecretError : public Exception
{
public:
    using Exception::Exception;
};

// A recipient's token in one mailing: "<mailing>x<hash>", the hash the first 80 bits of an
// HMAC-SHA256 over the mailing and the address key, in hex. It goes into the unsubscribe
// address (unsubscribe+TOKEN@...) and the envelope sender (bounce+TOKEN@...): a reply to either
// names its recipient, and nobody can make the token of another address without the secret.
class RecipientToken
{
public:
    RecipientToken(QByteArray secret, qint64 mailing) : m_secret(std::move(secret)), m_mailing(mailing) {}

    QString Of(const QString &address) const;
    // True when token is the address's token in this mailing (case does not matter).
    bool Verifies(const QString &token, const QString &address) const;

    // The mailing a token names; nullopt for a text of another form.
    static std::optional<qint64> MailingOf(const QString &token);
    // The token after "+" in the local part of address, when the local part before it is base
    // (any case): "unsubscribe+12x3f...@example.org" with base "unsubscribe". Empty otherwise.
    static QString TokenIn(const QString &address, const QString &base);
    // The address with "+token" added to its local part: "bounce@x" -> "bounce+TOKEN@x".
    static QString Tagged(const QString &address, const QString &token);

    // The secret kept under "token-secret" in store, made (32 random bytes) and kept at first use.
    // Raises ETokenSecretError when no store answers.
    static QByteArray Secret(PasswordStore &store);

private:
    QByteArray m_secret;
    qint64 m_mailing;
};
