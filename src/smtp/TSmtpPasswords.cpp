/*
 * Finds an account's password in session memory, then in the store, then by asking, and remembers
 * the outcome. Passwords and refusals are kept under the same account key, so callers should build
 * it with AccountKey.
 */
#include "smtp/TSmtpPasswords.h"

TSmtpPasswords::TSmtpPasswords(std::unique_ptr<TPasswordStore> store) : FStore(std::move(store)) {}

// A server "MX1:587" yields the host "mx1": port and letter case make no separate account, while
// the user name is kept exactly as given.
QString TSmtpPasswords::AccountKey(const QString &user, const QString &server)
{
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    const QString host = (colon < 0 ? server : server.left(colon)).trimmed().toLower();
    return user + QLatin1Char('@') + host;
}

std::optional<QString> TSmtpPasswords::KnownPassword(const QString &account)
{
    const auto known = FSession.constFind(account);
    if (known != FSession.constEnd())
        return *known;
    if (FStore) {
        QString password;
        if (FStore->Read(account, password) == TPasswordStore::Result::Found) {
            FSession.insert(account, password);
            return password;
        }
    }
    return std::nullopt;
}

std::optional<QString> TSmtpPasswords::Password(const QString &account)
{
    if (auto known = KnownPassword(account))
        return known;
    // Memory and store come before this check, so a password that turns up there later is found
    // despite an earlier refusal.
    if (FDeclined.contains(account) || !OnAskPassword)
        return std::nullopt;
    std::optional<QString> given = OnAskPassword(account);
    if (!given) {
        FDeclined.insert(account);
        return std::nullopt;
    }
    FSession.insert(account, *given);
    return given;
}

bool TSmtpPasswords::SetPassword(const QString &account, const QString &password)
{
    // Lifts an earlier refusal. A false result still leaves the password usable for this session.
    FDeclined.remove(account);
    FSession.insert(account, password);
    return FStore && FStore->Write(account, password);
}
