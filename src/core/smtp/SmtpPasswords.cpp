/*
 * Holds login passwords per account for the life of the object and gets missing ones from a
 * password store or by calling OnAskPassword. Password looks in the session map, then the store,
 * and only then asks; a refused question is remembered so that it is not repeated. Keep and Forget
 * are where entries are added, replaced or removed, and both end in HoldingChanged, which ties a
 * CoreDumpShield to the map being non-empty.
 */
#include "core/smtp/SmtpPasswords.h"

#include <QScopeGuard>

#include "core/platform/CoreDumpShield.h"

#include <algorithm>

namespace {

// Overwrites the characters a QString holds. The buffer is written in place, not detached, so
// that copies which share it (handed out earlier) lose the secret as well; literal data, which
// cannot be written, is left alone.
void overwrite(QString &text)
{
    if (text.data_ptr().isMutable() && text.size() > 0) {
        auto *chars = const_cast<QChar *>(text.constData());
        // Writes through volatile so the compiler cannot drop them as dead stores before the
        // clear.
        volatile char16_t *raw = reinterpret_cast<volatile char16_t *>(chars);
        for (qsizetype i = 0; i < text.size(); ++i)
            raw[i] = 0;
    }
    text.clear();
}

} // namespace

SmtpPasswords::SmtpPasswords(std::unique_ptr<PasswordStore> store) : m_store(std::move(store)) {}

SmtpPasswords::~SmtpPasswords()
{
    for (auto it = m_session.begin(); it != m_session.end(); ++it)
        overwrite(it.value());
}

QString SmtpPasswords::AccountText(const QString &account)
{
    // The host never holds an "@": the last one ends the user name.
    const qsizetype at = account.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return account;
    return QStringLiteral("%1 on %2").arg(account.left(at), account.mid(at + 1));
}

QString SmtpPasswords::AccountKey(const QString &user, const QString &server)
{
    // The host without its port: "[::1]:2525" is "[::1]", a bare IPv6 address is the host itself.
    const QString value = server.trimmed();
    QString host = value;
    if (value.startsWith(QLatin1Char('['))) {
        const qsizetype close = value.indexOf(QLatin1Char(']'));
        host = close < 0 ? value : value.left(close + 1);
    } else if (value.count(QLatin1Char(':')) == 1) {
        host = value.left(value.indexOf(QLatin1Char(':')));
    }
    return user + QLatin1Char('@') + host.trimmed().toLower();
}

std::optional<QString> SmtpPasswords::KnownPassword(const QString &account)
{
    const auto known = m_session.constFind(account);
    if (known != m_session.constEnd())
        return *known;
    if (m_store) {
        QString password;
        if (m_store->Read(account, password) == PasswordStore::Result::Found) {
            Keep(account, password);
            // Keep made a deep copy, so wiping this string leaves the session's entry intact.
            overwrite(password);
            return m_session.value(account);
        }
    }
    return std::nullopt;
}

std::optional<QString> SmtpPasswords::Password(const QString &account)
{
    if (auto known = KnownPassword(account))
        return known;
    if (m_declined.contains(account) || !OnAskPassword)
        return std::nullopt;
    std::optional<QString> given = OnAskPassword(account);
    if (!given) {
        m_declined.insert(account);
        return std::nullopt;
    }
    Keep(account, *given);
    // Must follow Keep, which removes this mark; it is what lets AskAgain ask for the account
    // later.
    m_prompted.insert(account);
    return m_session.value(account);
}

bool SmtpPasswords::SetPassword(const QString &account, const QString &password)
{
    m_declined.remove(account);
    Keep(account, password);
    // False means only that nothing was stored; the session uses the new password either way.
    return m_store && m_store->Write(account, password);
}

bool SmtpPasswords::AskAgain(const QString &account)
{
    // A password that came from the store or SetPassword carries no mark, so it is never asked for
    // again here.
    if (!m_prompted.contains(account) || !OnAskPassword)
        return false;
    Forget(account);
    m_askingAgain = true;
    // Resets the flag on every way out, also when OnAskPassword throws.
    const auto asked = qScopeGuard([this] { m_askingAgain = false; });
    std::optional<QString> given = OnAskPassword(account);
    if (!given) {
        m_declined.insert(account);
        return false;
    }
    Keep(account, *given);
    m_prompted.insert(account);
    return true;
}

void SmtpPasswords::Forget(const QString &account)
{
    const auto it = m_session.find(account);
    if (it != m_session.end()) {
        overwrite(it.value());
        m_session.erase(it);
    }
    m_prompted.remove(account);
    HoldingChanged();
}

void SmtpPasswords::Keep(const QString &account, const QString &password)
{
    const auto it = m_session.find(account);
    if (it != m_session.end())
        overwrite(it.value());
    m_prompted.remove(account);
    // A deep copy: no buffer shared with the caller's string.
    m_session.insert(account, QString(password.constData(), password.size()));
    HoldingChanged();
}

void SmtpPasswords::HoldingChanged()
{
    // One shield serves all accounts and goes when the last password does.
    if (m_session.isEmpty())
        m_shield.reset();
    else if (!m_shield)
        m_shield = std::make_unique<CoreDumpShield>();
}
