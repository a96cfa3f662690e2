/*
 * Checks the unsubscribe addresses of a setting and builds the header lines that offer them.
 * headerLines takes its input from addresses, so a bad address throws before a line is made, and
 * the later steps can rely on ASCII text that fits a line.
 */
#include "core/mail/ListUnsubscribe.h"

#include "core/mail/EMessageError.h"
#include "core/mail/MimeHeaderText.h"

#include <QRegularExpression>

namespace ListUnsubscribe {

namespace {

const QByteArray Prefix = "List-Unsubscribe: ";

// Angle brackets are refused because the address is written between them.
bool printableAscii(const QString &uri)
{
    for (QChar c : uri)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'<' || c == u'>' || c == u'"')
            return false;
    return true;
}

} // namespace

QStringList addresses(const QString &setting)
{
    // A comma always separates, so an address that contains one is split and its second half fails
    // the scheme test.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList found;
    for (QString uri : setting.split(separators, Qt::SkipEmptyParts)) {
        if (uri.startsWith(u'<') && uri.endsWith(u'>'))
            uri = uri.mid(1, uri.size() - 2);
        const bool mailto = uri.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) && uri.size() > 7;
        const bool https = uri.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && uri.size() > 8;
        if (!(mailto || https))
            throw EMessageError(QStringLiteral("List-Unsubscribe takes mailto: and https: addresses only: %1").arg(uri));
        if (!printableAscii(uri))
            throw EMessageError(QStringLiteral("List-Unsubscribe address with a blank or a character outside ASCII: %1").arg(uri));
        // The 3 stands for the two angle brackets and the comma; with the 18 characters of Prefix,
        // 21 are taken before the address counts.
        if (Prefix.size() + uri.size() + 3 > MimeHeaderText::MaxLineOctets)
            throw EMessageError(QStringLiteral("List-Unsubscribe address too long for a header line: %1").arg(uri.left(60)));
        found << uri;
    }
    return found;
}

QStringList headerLines(const QString &setting)
{
    const QStringList uris = addresses(setting);
    if (uris.isEmpty())
        return {};
    QByteArrayList tokens;
    bool oneClick = false;
    for (qsizetype i = 0; i < uris.size(); ++i) {
        // The comma is part of the token before it, so a break between tokens leaves it at the
        // line's end.
        tokens << "<" + uris.at(i).toLatin1() + (i + 1 < uris.size() ? ">," : ">");
        oneClick = oneClick || uris.at(i).startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    }
    QStringList lines;
    for (const QByteArray &line : MimeHeaderText::fold(Prefix, tokens))
        lines << QString::fromLatin1(line);
    // RFC 8058: the one-click POST is offered for an https address only.
    if (oneClick)
        lines << QStringLiteral("List-Unsubscribe-Post: List-Unsubscribe=One-Click");
    return lines;
}

} // namespace ListUnsubscribe
