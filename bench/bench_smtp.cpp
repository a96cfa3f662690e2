// Delivery rate of SmtpClient::Send against Postfix's smtp-sink on loopback, one message per
// connection, next to smtp-source (Postfix's own load generator) as the practical limit.
// Usage: bench_smtp [messages at 2 KB] (100 KB and 1 MB use a half and a tenth of that).

#include "BenchMessage.h"
#include "BenchSink.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

// Both figures are averages over one run of count messages: perSecond from wall time,
// cpuUsPerMessage from CPU time.
struct Rate
{
    double perSecond = 0;
    double cpuUsPerMessage = 0;
};

// Sends the same message count times, one after the other, through one SmtpClient. An exception
// from Send is not caught here and ends the benchmark in main.
Rate runOurs(const QString &server, int size, int count)
{
    MailMessage message;
    fillMessage(message, size);
    SmtpClient smtp;
    smtp.SetServer(server);
    smtp.SetCurrentMessage(&message);
    smtp.Send(); // warm-up
    // Both clocks start after the warm-up, so the cost of the first Send stays out of the result.
    // With 3000 messages, 1.5 s of wall time and 0.3 s of CPU give 2000 messages per second and
    // 100 us per message.
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < count; ++i)
        smtp.Send();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    return {count / seconds, (cpuSeconds() - cpu0) * 1e6 / count};
}

// Times the whole child process, so its start and exit count towards the wall time; the larger the
// count, the less they weigh.
double runSmtpSource(quint16 port, int size, int count)
{
    QProcess source;
    QElapsedTimer wall;
    wall.start();
    // One session (-s 1) matches the sequential loop in runOurs; -m and -l give both sides the
    // same number of messages and the same nominal size.
    source.start(QStringLiteral("/usr/sbin/smtp-source"),
                 {QStringLiteral("-s"), QStringLiteral("1"), QStringLiteral("-m"), QString::number(count),
                  QStringLiteral("-l"), QString::number(size), QStringLiteral("-f"), QStringLiteral("sender@example.org"),
                  QStringLiteral("-t"), QStringLiteral("to@example.org"), QStringLiteral("127.0.0.1:%1").arg(port)});
    // -1 switches off the default limit of 30 seconds, which a long run could exceed.
    source.waitForFinished(-1);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    if (source.exitCode() != 0)
        std::fprintf(stderr, "smtp-source: %s\n", source.readAllStandardError().constData());
    return count / seconds;
}

// Share of one core used by Send while the server takes 5 seconds to answer DATA.
double waitCpuPercent()
{
    // This needs a sink of its own, because -w delays every DATA reply and would spoil the rates
    // measured in main.
    SinkProcess slow({QStringLiteral("-w"), QStringLiteral("5")});
    // No real share is negative, so -1 marks a measurement that did not take place.
    if (!slow.started())
        return -1;
    MailMessage message;
    fillMessage(message, 2048);
    SmtpClient smtp;
    smtp.SetServer(slow.address());
    smtp.SetCurrentMessage(&message);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    smtp.Send();
    // CPU time over wall time: 0.01 s of CPU in a Send lasting 5 s gives 0.2 percent. A client
    // that polled in a busy loop would come near 100.
    return 100.0 * (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count2k = argc > 1 ? QByteArray(argv[1]).toInt() : 3000;
    struct Size
    {
        const char *name;
        int bytes;
        int count;
    };
    // The default of 3000 gives 1500 and 300 messages. qMax keeps small arguments usable: 5 / 10
    // is 0 in integer division and becomes 1.
    const Size sizes[] = {{"2k", 2 * 1024, count2k}, {"100k", 100 * 1024, qMax(1, count2k / 2)},
                          {"1m", 1024 * 1024, qMax(1, count2k / 10)}};

    SinkProcess sink;
    if (!sink.started()) {
        std::fprintf(stderr, "cannot start smtp-sink\n");
        return 1;
    }

    QString result = QStringLiteral("RESULT");
    double cpu2k = 0;
    for (const Size &size : sizes) {
        try {
            const Rate ours = runOurs(sink.address(), size.bytes, size.count);
            const double source = runSmtpSource(sink.port(), size.bytes, size.count);
            // 1.00 means as fast as smtp-source, 0.50 half as fast.
            const double ratio = ours.perSecond / source;
            std::printf("%-5s %6d messages: Send %8.1f msg/s (%7.1f us CPU/msg), smtp-source %8.1f msg/s, ratio %.2f\n",
                        size.name, size.count, ours.perSecond, ours.cpuUsPerMessage, source, ratio);
            // Shows each size as soon as it is done, even when stdout is a pipe and therefore
            // fully buffered.
            std::fflush(stdout);
            result += QStringLiteral(" ratio_%1=%2").arg(QLatin1String(size.name)).arg(ratio, 0, 'f', 3);
            if (size.bytes == 2 * 1024)
                cpu2k = ours.cpuUsPerMessage;
        } catch (const Exception &e) {
            std::fprintf(stderr, "send failed: %s\n", qPrintable(e.message()));
            return 1;
        }
    }
    std::printf("waiting 5 s for a DATA reply: %.2f %% of one core\n", waitCpuPercent());
    result += QStringLiteral(" cpu_us_per_msg_2k=%1").arg(cpu2k, 0, 'f', 1);
    std::printf("%s\n", qPrintable(result));
    return 0;
}
