#pragma once

#include "smtp/TPasswordStore.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The mail-server passwords of this session: kept in a secret store when one answers, else in
// memory only, and asked from the user at the first send that needs one. They are never written
// to the settings file.
class TSmtpPasswords
{
public:
    // store may be null: then every password lives in memory for this session only.
    explicit TSmtpPasswords(std::unique_ptr<TPasswordStore> store = nullptr);

    // The key a password is kept under: the user name and the server's host, "user@host".
    static QString AccountKey(const QString &user, const QString &server);

    // The account's password: known this session, else from the store, else asked through
    // OnAskPassword (then kept in memory only). nullopt when none was given; a refusal to give one
    // is remembered for the session so that a mailing run does not ask once per recipient.
    std::optional<QString> Password(const QString &account);
    // The account's password from memory or the store, without asking.
    std::optional<QString> KnownPassword(const QString &account);
    // Keeps the password in the store when one answers and in memory for this session; true when
    // the store kept it.
    bool SetPassword(const QString &account, const QString &password);

    // Asks the user for the account's password; nullopt when the user declines.
    std::function<std::optional<QString>(const QString &account)> OnAskPassword;

private:
    std::unique_ptr<TPasswordStore> FStore;
    QHash<QString, QString> FSession;
    QSet<QString> FDeclined;
};
