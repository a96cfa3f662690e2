#include "config/ConnectionFailure.h"

#include "platform/NumberedStrings.h"
#include "smtp/WinsockError.h"

#include <QRegularExpression>

namespace ConnectionFailure {

namespace {

// The number of a "[nnnnn] text" socket error; 0 for any other text.
int errorNumber(const QString &errorText)
{
    static const QRegularExpression numbered(QStringLiteral("^\\[(\\d+)\\] "));
    const QRegularExpressionMatch match = numbered.match(errorText);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The sentence for a failure, with %1 for the peer; empty when there is none.
QString sentenceFor(const QString &errorText)
{
    if (errorText == LoadStr(NumberedStrings::TimedOut))
        return QStringLiteral("%1 did not answer in time — is it the right server and port?");
    switch (errorNumber(errorText)) {
    case WinsockError::WSAECONNREFUSED:
        return QStringLiteral("Connection refused by %1 — is the server running?");
    case 10060:
        return QStringLiteral("No answer from %1 — is the address right, or is a firewall in the way?");
    case WinsockError::WSAECONNRESET:
    case WinsockError::WSAECONNABORTED:
        return QStringLiteral("%1 broke off the connection — does it expect another security setting?");
    case 10050:
    case 10051:
    case 10065:
        return QStringLiteral("%1 cannot be reached from here — is the network connected?");
    case WinsockError::WSAHOST_NOT_FOUND:
    case WinsockError::WSANO_DATA:
        return QStringLiteral("The mail server %1 is not known — is its name spelt right?");
    case WinsockError::WSATRY_AGAIN:
        return QStringLiteral("The name of %1 could not be looked up just now — is the name service reachable?");
    default:
        return QString();
    }
}

} // namespace

QString describe(const QString &errorText, const QString &peer)
{
    const QString sentence = sentenceFor(errorText);
    if (sentence.isEmpty())
        return errorText;
    return sentence.arg(peer) + QStringLiteral(" (") + errorText + QLatin1Char(')');
}

} // namespace ConnectionFailure
