/*
 * Hands out account passwords from three sources in turn: those held for the session, the password
 * store, and the OnAskPassword callback. Whatever is found is copied into FSession through Keep,
 * and what leaves it is zeroed first. FPrompted marks passwords that came from the callback and
 * may be asked for anew; FDeclined marks accounts whose question was refused, so that Password
 * does not ask again. A CoreDumpShield exists for as long as FSession holds an entry.
 */
#include "smtp/TSmtpPasswords.h"

#include <QScopeGuard>

#include "platform/CoreDumpShield.h"

#include <algorithm>

namespace {

// Overwrites the characters a QString holds. The buffer is written in place, not detached, so
// that copies which share it (handed out earlier) lose the secret as well; literal data, which
// cannot be written, is left alone.
void overwrite(QString &text)
{
    if (text.data_ptr().isMutable() && text.size() > 0) {
        auto *chars = const_cast<QChar *>(text.constData());
        volatile char16_t *raw = reinterpret_cast<volatile char16_t *>(chars);
        for (qsizetype i = 0; i < text.size(); ++i)
            raw[i] = 0;
    }
    text.clear();
}

} // namespace

TSmtpPasswords::TSmtpPasswords(std::unique_ptr<TPasswordStore> store) : FStore(std::move(store)) {}

TSmtpPasswords::~TSmtpPasswords()
{
    for (auto it = FSession.begin(); it != FSession.end(); ++it)
        overwrite(it.value());
}

QString TSmtpPasswords::AccountText(const QString &account)
{
    // The host never holds an "@": the last one ends the user name.
    const qsizetype at = account.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return account;
    // Both parts go into one arg call, so a "%2" inside the user name is not taken for a
    // placeholder. "joe@corp@mail" becomes "joe@corp on mail".
    return QStringLiteral("%1 on %2").arg(account.left(at), account.mid(at + 1));
}

QString TSmtpPasswords::AccountKey(const QString &user, const QString &server)
{
    // The host without its port: "[::1]:2525" is "[::1]", a bare IPv6 address is the host itself.
    const QString value = server.trimmed();
    QString host = value;
    if (value.startsWith(QLatin1Char('['))) {
        const qsizetype close = value.indexOf(QLatin1Char(']'));
        host = close < 0 ? value : value.left(close + 1);
    } else if (value.count(QLatin1Char(':')) == 1) {
        // One colon starts a port: "Mail.Host:587" ends up as "mail.host", while two or more
        // colons leave the text whole.
        host = value.left(value.indexOf(QLatin1Char(':')));
    }
    return user + QLatin1Char('@') + host.trimmed().toLower();
}

std::optional<QString> TSmtpPasswords::KnownPassword(const QString &account)
{
    const auto known = FSession.constFind(account);
    if (known != FSession.constEnd())
        return *known;
    if (FStore) {
        QString password;
        if (FStore->Read(account, password) == TPasswordStore::Result::Found) {
            Keep(account, password);
            // Keep made a deep copy, so zeroing this buffer leaves the held password intact.
            overwrite(password);
            return FSession.value(account);
        }
    }
    return std::nullopt;
}

std::optional<QString> TSmtpPasswords::Password(const QString &account)
{
    if (auto known = KnownPassword(account))
        return known;
    if (FDeclined.contains(account) || !OnAskPassword)
        return std::nullopt;
    std::optional<QString> given = OnAskPassword(account);
    if (!given) {
        FDeclined.insert(account);
        return std::nullopt;
    }
    Keep(account, *given);
    // Keep clears the prompted mark, so it has to be set afterwards.
    FPrompted.insert(account);
    return FSession.value(account);
}

bool TSmtpPasswords::SetPassword(const QString &account, const QString &password)
{
    FDeclined.remove(account);
    Keep(account, password);
    // False means there is no store or the write failed; the password still holds for the session.
    return FStore && FStore->Write(account, password);
}

// Drops the old password before asking, so a refusal leaves none in FSession and marks the account
// as declined until SetPassword lifts that. Passwords from the store or from SetPassword carry no
// prompted mark and give false at once.
bool TSmtpPasswords::AskAgain(const QString &account)
{
    if (!FPrompted.contains(account) || !OnAskPassword)
        return false;
    Forget(account);
    FAskingAgain = true;
    const auto asked = qScopeGuard([this] { FAskingAgain = false; });
    std::optional<QString> given = OnAskPassword(account);
    if (!given) {
        FDeclined.insert(account);
        return false;
    }
    Keep(account, *given);
    FPrompted.insert(account);
    return true;
}

void TSmtpPasswords::Forget(const QString &account)
{
    const auto it = FSession.find(account);
    if (it != FSession.end()) {
        overwrite(it.value());
        FSession.erase(it);
    }
    FPrompted.remove(account);
    HoldingChanged();
}

void TSmtpPasswords::Keep(const QString &account, const QString &password)
{
    const auto it = FSession.find(account);
    if (it != FSession.end())
        overwrite(it.value());
    FPrompted.remove(account);
    // A deep copy: no buffer shared with the caller's string.
    FSession.insert(account, QString(password.constData(), password.size()));
    HoldingChanged();
}

void TSmtpPasswords::HoldingChanged()
{
    if (FSession.isEmpty())
        FShield.reset();
    else if (!FShield)
        FShield = std::make_unique<CoreDumpShield>();
}
