#include "core/run/MessageStamp.h"

#include <QAtomicInteger>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace MessageStamp {

QString dateHeader(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Date: ") + QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss "))
           + zone;
}

QString messageIdHeader(const QString &senderAddress, const QString &hostName)
{
    static QAtomicInteger<quint32> counter;
    // Only characters that are valid in a dot-atom domain make it into the id.
    static const QRegularExpression domainChars(QStringLiteral("^[A-Za-z0-9.-]+$"));
    QString domain = senderAddress.section(QLatin1Char('@'), -1).trimmed();
    if (!senderAddress.contains(QLatin1Char('@')) || !domainChars.match(domain).hasMatch())
        domain = hostName;
    if (!domainChars.match(domain).hasMatch())
        domain = QStringLiteral("localhost");
    const QString local = QStringLiteral("%1.%2.%3")
                              .arg(QDateTime::currentMSecsSinceEpoch(), 0, 36)
                              .arg(QRandomGenerator::global()->generate64(), 0, 36)
                              .arg(counter.fetchAndAddRelaxed(1) + 1, 0, 36);
    return QStringLiteral("Message-ID: <%1@%2>").arg(local, domain);
}

} // namespace MessageStamp
