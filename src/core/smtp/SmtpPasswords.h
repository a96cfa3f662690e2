#pragma once

#include "core/platform/PasswordStore.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CoreDumpShield;

// The mail-server passwords of this session: kept in a secret store when one answers, else in
// memory only, and asked from the user at the first send that needs one. They are never written
// to the settings file. While one is held in memory the process is not dumpable, and a password
// dropped from memory is overwritten first.
class SmtpPasswords
{
public:
    // store may be null: then every password lives in memory for this session only.
    explicit SmtpPasswords(std::unique_ptr<PasswordStore> store = nullptr);
    ~SmtpPasswords();
    SmtpPasswords(const SmtpPasswords &) = delete;
    SmtpPasswords &operator=(const SmtpPasswords &) = delete;

    // The key a password is kept under: the user name and the server's host, "user@host".
    static QString AccountKey(const QString &user, const QString &server);
    // The account as a person reads it: "mailer@example.com on 127.0.0.1" for the key
    // "mailer@example.com@127.0.0.1" (the user name may hold an "@" of its own).
    static QString AccountText(const QString &account);
    // True while AskAgain asks through OnAskPassword: the server has just refused the password.
    bool AskingAgain() const { return m_askingAgain; }

    // The account's password: known this session, else from the store, else asked through
    // OnAskPassword (then kept in memory only). nullopt when none was given; a refusal to give one
    // is remembered for the session so that a mailing run does not ask once per recipient.
    std::optional<QString> Password(const QString &account);
    // The account's password from memory or the store, without asking.
    std::optional<QString> KnownPassword(const QString &account);
    // Keeps the password in the store when one answers and in memory for this session; true when
    // the store kept it.
    bool SetPassword(const QString &account, const QString &password);
    // After the server refused the account's password: where the user typed it, forgets it and
    // asks once more; true when a new one was given. A password from the store or the settings
    // dialog is not asked for again (false).
    bool AskAgain(const QString &account);
    // Drops the account's password from memory, overwritten (the store keeps its own).
    void Forget(const QString &account);

    // Asks the user for the account's password; nullopt when the user declines.
    std::function<std::optional<QString>(const QString &account)> OnAskPassword;

private:
    // Keeps a copy of its own in memory, so that Forget can overwrite every byte of it.
    void Keep(const QString &account, const QString &password);
    void HoldingChanged();

    std::unique_ptr<PasswordStore> m_store;
    QHash<QString, QString> m_session;
    QSet<QString> m_declined;
    // Accounts whose password in memory came from OnAskPassword.
    QSet<QString> m_prompted;
    bool m_askingAgain = false;
    std::unique_ptr<CoreDumpShield> m_shield;
};
