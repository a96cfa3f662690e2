/*
 * Makes and checks the keyed tokens that tie an address to a mailing. Secret supplies the key, Of
 * builds the token and Tagged puts it into an address. On the way back TokenIn cuts the token out,
 * MailingOf reads the mailing from it, and Verifies recomputes it for a candidate address.
 * MailingOf checks the form alone, so its result proves nothing until Verifies agrees.
 */
#include "core/audience/RecipientToken.h"

#include "core/journal/SendJournal.h"
#include "core/platform/PasswordStore.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {

const QString SecretAccount = QStringLiteral("token-secret");
constexpr int HashHexLength = 20;

} // namespace

QString RecipientToken::Of(const QString &address) const
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_secret);
    // The line end separates the two parts: without it, mailing 1 with key "2a@x" and mailing 12
    // with key "a@x" would hash the same bytes.
    mac.addData(QByteArray::number(m_mailing) + '\n');
    mac.addData(SendJournal::AddressKey(address).toUtf8());
    return QString::number(m_mailing) + QLatin1Char('x') + QString::fromLatin1(mac.result().toHex().left(HashHexLength));
}

bool RecipientToken::Verifies(const QString &token, const QString &address) const
{
    const QByteArray expected = Of(address).toLatin1();
    const QByteArray given = token.trimmed().toLower().toLatin1();
    // The loop below indexes both arrays with one counter, so it needs equal lengths.
    if (given.size() != expected.size())
        return false;
    // Compared in constant time: the answer's timing tells nothing about the right hash.
    unsigned char difference = 0;
    for (int i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given.at(i) ^ expected.at(i));
    return difference == 0;
}

std::optional<qint64> RecipientToken::MailingOf(const QString &token)
{
    const int x = token.indexOf(QLatin1Char('x'), 0, Qt::CaseInsensitive);
    // For "12x" and 20 hex digits, x is 2 and 23 - 2 - 1 = 20 fits; a text that starts with "x"
    // has no mailing and is refused.
    if (x <= 0 || token.size() - x - 1 != HashHexLength)
        return std::nullopt;
    bool ok = false;
    const qint64 mailing = token.left(x).toLongLong(&ok);
    if (!ok || mailing <= 0)
        return std::nullopt;
    for (const QChar c : token.mid(x + 1))
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    return mailing;
}

QString RecipientToken::TokenIn(const QString &address, const QString &base)
{
    const QString bare = address.trimmed();
    const int at = bare.lastIndexOf(QLatin1Char('@'));
    const QString local = at < 0 ? bare : bare.left(at);
    const int plus = local.indexOf(QLatin1Char('+'));
    if (plus < 0 || local.left(plus).compare(base, Qt::CaseInsensitive) != 0)
        return QString();
    return local.mid(plus + 1);
}

QString RecipientToken::Tagged(const QString &address, const QString &token)
{
    const int at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0 || token.isEmpty())
        return address;
    return address.left(at) + QLatin1Char('+') + token + address.mid(at);
}

QByteArray RecipientToken::Secret(PasswordStore &store)
{
    QString kept;
    switch (store.Read(SecretAccount, kept)) {
    case PasswordStore::Result::Found:
        if (!kept.isEmpty())
            return QByteArray::fromBase64(kept.toLatin1());
        break;
    case PasswordStore::Result::NotFound:
        break;
    case PasswordStore::Result::Unavailable:
        // Making a new secret here would invalidate the tokens already sent out, although the old
        // secret may just be out of reach for now.
        throw ETokenSecretError(QStringLiteral("No secret store answers: the recipients' tokens cannot be made or checked."));
    }
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    // A secret that was not kept must not be used: after the next start its tokens could no longer
    // be verified.
    if (!store.Write(SecretAccount, QString::fromLatin1(secret.toBase64())))
        throw ETokenSecretError(QStringLiteral("The secret store did not keep the token secret."));
    return secret;
}
