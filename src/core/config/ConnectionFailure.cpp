/*
 * Puts an understandable sentence in front of the text of a connection error. describe asks
 * sentenceFor, which tries the time-out text first, then name look-ups, then the system error name
 * that errorName cuts out of the text. An empty result at either step means "not recognised", and
 * the text then passes through unchanged. All of it rests on the English wording of the error
 * texts.
 */
#include "core/config/ConnectionFailure.h"

#include "core/platform/NumberedStrings.h"

#include <QRegularExpression>

namespace ConnectionFailure {

namespace {

// The system's name of a socket error ("ECONNREFUSED" of "Connection refused (ECONNREFUSED) by
// ..."); empty for any other text.
QString errorName(const QString &errorText)
{
    // The name must stand in the first brackets and be followed by " by ", " connecting to " or
    // the end, so a capitalised word in brackets elsewhere is not taken for an error.
    static const QRegularExpression named(QStringLiteral("^[^()]+ \\((E[A-Z0-9]+)\\)( by | connecting to |$)"));
    const QRegularExpressionMatch match = named.match(errorText);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The sentence for a failure, with %1 for the peer; empty when there is none.
QString sentenceFor(const QString &errorText)
{
    if (errorText == LoadStr(NumberedStrings::TimedOut))
        return QStringLiteral("%1 did not answer in time — is it the right server and port?");
    // Look-up codes are searched as plain text: the underscore in EAI_NONAME does not fit the
    // pattern of errorName.
    if (errorText.contains(QLatin1String(" looking up "))) {
        if (errorText.contains(QLatin1String("(EAI_NONAME)")) || errorText.contains(QLatin1String("(EAI_NODATA)"))
            || errorText.startsWith(QLatin1String("No address found")))
            return QStringLiteral("The mail server %1 is not known — is its name spelt right?");
        return QStringLiteral("The name of %1 could not be looked up just now — is the name service reachable?");
    }
    const QString name = errorName(errorText);
    if (name == QLatin1String("ECONNREFUSED"))
        return QStringLiteral("Connection refused by %1 — is the server running?");
    if (name == QLatin1String("ETIMEDOUT"))
        return QStringLiteral("No answer from %1 — is the address right, or is a firewall in the way?");
    if (name == QLatin1String("ECONNRESET") || name == QLatin1String("ECONNABORTED"))
        return QStringLiteral("%1 broke off the connection — does it expect another security setting?");
    if (name == QLatin1String("ENETDOWN") || name == QLatin1String("ENETUNREACH") || name == QLatin1String("EHOSTUNREACH"))
        return QStringLiteral("%1 cannot be reached from here — is the network connected?");
    return QString();
}

} // namespace

QString describe(const QString &errorText, const QString &peer)
{
    const QString sentence = sentenceFor(errorText);
    if (sentence.isEmpty())
        return errorText;
    // The original text is appended after arg has run, so a "%1" inside it stays as it is.
    return sentence.arg(peer) + QStringLiteral(" (") + errorText + QLatin1Char(')');
}

} // namespace ConnectionFailure
