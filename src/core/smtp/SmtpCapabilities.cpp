/*
 * Turns the lines of an EHLO reply into an ordered keyword list and a map from keyword to
 * parameters, which the lookups read. Parse stores both in upper case and the lookups raise their
 * argument to match, so case never matters.
 */
#include "core/smtp/SmtpCapabilities.h"

#include <QRegularExpression>

SmtpCapabilities SmtpCapabilities::Parse(const QStringList &replyLines)
{
    SmtpCapabilities caps;
    bool first = true;
    for (const QString &line : replyLines) {
        // "250-" or "250 " and the text; anything shorter or without a 2xx code carries nothing.
        if (line.size() < 4 || !line.at(0).isDigit() || !line.at(1).isDigit() || !line.at(2).isDigit()
            || (line.at(3) != QLatin1Char('-') && line.at(3) != QLatin1Char(' ')))
            continue;
        const QString text = line.mid(4).trimmed();
        // Malformed lines were skipped above, so the greeting is the first well-formed line.
        if (first) {
            caps.m_greeting = text;
            first = false;
            continue;
        }
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        QStringList words = text.split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        QString keyword = words.takeFirst().toUpper();
        // Old servers announce "AUTH=LOGIN PLAIN" beside or instead of "AUTH LOGIN PLAIN".
        if (keyword.startsWith(QLatin1String("AUTH="))) {
            // "AUTH=LOGIN PLAIN" becomes AUTH with LOGIN and PLAIN; a bare "AUTH=" puts an empty
            // word here, which the last loop drops.
            words.prepend(keyword.mid(5));
            keyword = QStringLiteral("AUTH");
        }
        for (QString &word : words)
            word = word.toUpper();
        // Tested before operator[] below inserts the keyword. One announced twice is listed once,
        // and its parameters are merged without duplicates.
        if (!caps.m_parameters.contains(keyword))
            caps.m_keywords.append(keyword);
        QStringList &params = caps.m_parameters[keyword];
        for (const QString &word : std::as_const(words)) {
            if (!word.isEmpty() && !params.contains(word))
                params.append(word);
        }
    }
    return caps;
}

bool SmtpCapabilities::Has(const QString &keyword) const
{
    return m_parameters.contains(keyword.toUpper());
}

QStringList SmtpCapabilities::Parameters(const QString &keyword) const
{
    return m_parameters.value(keyword.toUpper());
}

bool SmtpCapabilities::OffersAuth(const QString &mechanism) const
{
    return Parameters(QStringLiteral("AUTH")).contains(mechanism.toUpper());
}
