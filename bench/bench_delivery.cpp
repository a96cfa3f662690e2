// Delivery at provider scale against Postfix's smtp-sink on loopback, next to smtp-source
// (Postfix's own load generator) doing the same against the same sink, in interleaved rounds:
// one message per connection (TmsSMTP::Send, as a run sends today), a reused connection,
// 8 parallel connections, 8 reused connections, and 1 MB messages over 8 connections.
// Usage: bench_delivery [messages at 2 KB] [rounds] (the 1 MB case sends a tenth as many).

#include "BenchMessage.h"
#include "BenchSink.h"
#include "mail/TmsMessage.h"
#include "smtp/TDeliveryPool.h"
#include "smtp/TmsSMTP.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// The message's text as it goes on the wire.
QByteArray wireText(int size)
{
    TmsMessage message;
    fillMessage(message, size);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    message.WriteToStream(buffer);
    return buffer.data();
}

struct Scenario
{
    const char *key;
    int size;
    int count;
    int sessions;
    bool reuse;
    bool viaSend; // TmsSMTP::Send per message, as a run does today
};

// CPU time of this process per message in the last runOurs, microseconds.
double lastCpuUsPerMessage = 0;

// Messages per second of ours.
double runOursTimed(const QString &server, const Scenario &s);
double runOurs(const QString &server, const Scenario &s)
{
    const double cpu0 = cpuSeconds();
    const double rate = runOursTimed(server, s);
    lastCpuUsPerMessage = (cpuSeconds() - cpu0) * 1e6 / s.count;
    return rate;
}

double runOursTimed(const QString &server, const Scenario &s)
{
    if (s.viaSend) {
        TmsMessage message;
        fillMessage(message, s.size);
        TmsSMTP smtp;
        smtp.SetServer(server);
        smtp.SetMailMessage(&message);
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < s.count; ++i)
            smtp.Send();
        return s.count / (double(wall.nsecsElapsed()) / 1e9);
    }
    const QByteArray text = wireText(s.size);
    TDeliverySettings settings;
    settings.Server = server;
    settings.Connections = s.sessions;
    settings.MessagesPerConnection = s.reuse ? 0 : 1;
    TDeliveryPool pool(settings);
    int failed = 0;
    QObject::connect(&pool, &TDeliveryPool::MessageDone, &pool, [&failed](qint64, const TDeliveryOutcome &outcome) {
        if (!outcome.Accepted() && failed++ == 0)
            std::fprintf(stderr, "failed: %s\n", qPrintable(outcome.Message));
    });
    QEventLoop loop;
    QObject::connect(&pool, &TDeliveryPool::Finished, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    pool.Start();
    for (int i = 0; i < s.count; ++i)
        pool.Enqueue({i, {QStringLiteral("sender@example.org"), {QStringLiteral("to@example.org")}}, text});
    pool.CloseInput();
    loop.exec();
    const double rate = s.count / (double(wall.nsecsElapsed()) / 1e9);
    return failed ? 0 : rate;
}

double runSmtpSource(quint16 port, const Scenario &s)
{
    QStringList arguments{QStringLiteral("-s"), QString::number(s.sessions), QStringLiteral("-m"), QString::number(s.count),
                          QStringLiteral("-l"), QString::number(s.size), QStringLiteral("-f"), QStringLiteral("sender@example.org"),
                          QStringLiteral("-t"), QStringLiteral("to@example.org")};
    if (s.reuse)
        arguments << QStringLiteral("-d");
    arguments << QStringLiteral("127.0.0.1:%1").arg(port);
    QProcess source;
    QElapsedTimer wall;
    wall.start();
    source.start(QStringLiteral("/usr/sbin/smtp-source"), arguments);
    source.waitForFinished(-1);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    if (source.exitCode() != 0)
        std::fprintf(stderr, "smtp-source: %s\n", source.readAllStandardError().constData());
    return s.count / seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const Scenario scenarios[] = {
        {"single_2k", 2048, count, 1, false, true},
        {"reuse_2k", 2048, count, 1, true, false},
        {"par8_2k", 2048, count, 8, false, false},
        {"par8reuse_2k", 2048, count, 8, true, false},
        {"par8_1m", 1024 * 1024, std::max(8, count / 10), 8, false, false},
    };

    SinkProcess sink;
    if (!sink.started()) {
        std::fprintf(stderr, "cannot start smtp-sink\n");
        return 1;
    }
    QString result = QStringLiteral("RESULT");
    for (const Scenario &s : scenarios) {
        std::vector<double> ours, theirs, cpu;
        try {
            for (int round = 0; round < rounds; ++round) {
                ours.push_back(runOurs(sink.address(), s));
                cpu.push_back(lastCpuUsPerMessage);
                theirs.push_back(runSmtpSource(sink.port(), s));
            }
        } catch (const Exception &e) {
            std::fprintf(stderr, "%s: %s\n", s.key, qPrintable(e.message()));
            return 1;
        }
        const double ratio = median(ours) / median(theirs);
        std::printf("%-13s %5d messages, %d session(s)%s: Lettrovia %8.1f msg/s (%6.1f us CPU/msg), smtp-source %8.1f msg/s, "
                    "ratio %.2f\n",
                    s.key, s.count, s.sessions, s.reuse ? " reused" : "", median(ours), median(cpu), median(theirs), ratio);
        std::fflush(stdout);
        result += QStringLiteral(" ratio_%1=%2").arg(QLatin1String(s.key)).arg(ratio, 0, 'f', 3);
    }
    std::printf("%s\n", qPrintable(result));
    return 0;
}
