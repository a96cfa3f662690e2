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

namespace {

// The domain of a Message-ID: the sender's when it is made only of characters valid in a
// dot-atom domain, else the host's, else "localhost".
QString idDomain(const QString &senderAddress, const QString &hostName)
{
    static const QRegularExpression domainChars(QStringLiteral("^[A-Za-z0-9.-]+$"));
    QString domain = senderAddress.section(QLatin1Char('@'), -1).trimmed();
    if (!senderAddress.contains(QLatin1Char('@')) || !domainChars.match(domain).hasMatch())
        domain = hostName;
    if (!domainChars.match(domain).hasMatch())
        domain = QStringLiteral("localhost");
    return domain;
}

} // namespace

QString messageIdHeader(const QString &senderAddress, const QString &hostName)
{
    static QAtomicInteger<quint32> counter;
    // A run stamps every message with the same sender: its domain is checked once.
    thread_local QString lastSender;
    thread_local QString lastHost;
    thread_local QString lastDomain;
    if (lastDomain.isEmpty() || senderAddress != lastSender || hostName != lastHost) {
        lastDomain = idDomain(senderAddress, hostName);
        lastSender = senderAddress;
        lastHost = hostName;
    }
    QString line = QStringLiteral("Message-ID: <");
    line.reserve(64 + lastDomain.size());
    line += QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
    line += QLatin1Char('.');
    line += QString::number(QRandomGenerator::global()->generate64(), 36);
    line += QLatin1Char('.');
    line += QString::number(counter.fetchAndAddRelaxed(1) + 1, 36);
    line += QLatin1Char('@');
    line += lastDomain;
    line += QLatin1Char('>');
    return line;
}

} // namespace MessageStamp
