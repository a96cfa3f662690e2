#include "core/run/MessageStamp.h"

#include <QAtomicInteger>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

QString formatDateHeader(const QDateTime &when, int offset)
{
    const int minutes = qAbs(offset) / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Date: ") + QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss "))
           + zone;
}

} // namespace

namespace MessageStamp {

QString dateHeader(const QDateTime &when)
{
    // The messages of one second share their Date line: formatting it costs more than the rest
    // of the header. Kept per thread, as the sessions build their messages side by side.
    thread_local qint64 lastSecond = 0;
    thread_local int lastOffset = 0;
    thread_local QString lastLine;
    const qint64 second = when.toSecsSinceEpoch();
    const int offset = when.offsetFromUtc();
    if (!lastLine.isEmpty() && second == lastSecond && offset == lastOffset)
        return lastLine;
    lastLine = formatDateHeader(when, offset);
    lastSecond = second;
    lastOffset = offset;
    return lastLine;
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
