// bench_run: mailing runs of 1,000 recipients from an SQLite data source through the real
// main window (offscreen) to smtp-sink on loopback, without attachment and with 100 KB and
// 1 MB attachments; in the same run smtp-source sends as many messages of the same size,
// one per connection. Prints rates and their ratio, peak memory, memory growth between the
// 100th and the 1000th message, and the longest stall of the event loop during each run.
#include "BenchDataSource.h"
#include "app/TfrmMain.h"
#include "app/TfrmProgress.h"
#include "log/TfrmLog.h"
#include "mail/TmsMessage.h"
#include "platform/AppPaths.h"
#include "platform/FileNameBox.h"
#include "platform/MessageBox.h"
#include "platform/odbc/OpenQuery.h"
#include "platform/odbc/THdbc.h"
#include "platform/odbc/THstmt.h"
#include "smtp/TmsSMTP.h"

#include "SmtpSink.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int Recipients = 1000;

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// The data source "BenchRun" in ODBC files of the scratch folder only, with 1,000 rows.
bool createDataSource(const QString &dir)
{
    BenchDataSource::registerSqlite(dir, QStringLiteral("BenchRun"), QStringLiteral("run.sqlite"));
    THdbc db;
    db.SetDataSource(QStringLiteral("BenchRun"));
    THstmt st(db);
    return OpenQuery(st, QStringLiteral("CREATE TABLE mailing (EMail VARCHAR(255), Firstname VARCHAR(100), "
                                        "Lastname VARCHAR(100), Info VARCHAR(255))"))
           && OpenQuery(st, QStringLiteral("INSERT INTO mailing WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                           "FROM c WHERE n < %1) SELECT 'r' || n || '@example.com', 'Jürgen' || n, "
                                           "'Müller' || n, 'Info ' || n FROM c")
                                .arg(Recipients));
}

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct RunFigures
{
    double rate = 0;
    double sourceRate = 0;
    double growthMb = 0;
    qint64 maxStallMs = 0;
    qint64 wireBytes = 0;
    int sent = 0;
};

double smtpSourceRate(quint16 port, qint64 size, int count)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/usr/sbin/smtp-source"),
            {QStringLiteral("-s"), QStringLiteral("1"), QStringLiteral("-m"), QString::number(count), QStringLiteral("-l"),
             QString::number(size), QStringLiteral("-f"), QStringLiteral("sender@example.net"), QStringLiteral("-t"),
             QStringLiteral("r1@example.com"), QStringLiteral("127.0.0.1:%1").arg(port)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return 0;
    return count / (t.nsecsElapsed() / 1e9);
}

RunFigures run(TfrmMain &w, SmtpSink &sink, const QString &attachment)
{
    RunFigures f;
    w.edAttachmentName->setFileName(attachment);
    double rssAt100 = 0;
    double rssAt1000 = 0;
    w.msSMTP->OnMailSent = [&](QObject *) {
        ++f.sent;
        if (f.sent == 100)
            rssAt100 = statusMb("VmRSS");
        if (f.sent == Recipients)
            rssAt1000 = statusMb("VmRSS");
    };
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        f.maxStallMs = qMax(f.maxStallMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    ticker.start();
    MessageBox::queueAnswer(MessageBox::Answer::Yes);
    QElapsedTimer t;
    t.start();
    w.btnSendClick();
    const double seconds = t.nsecsElapsed() / 1e9;
    ticker.stop();
    w.msSMTP->OnMailSent = nullptr;
    f.rate = f.sent / seconds;
    f.growthMb = rssAt1000 - rssAt100;
    QBuffer wire;
    wire.open(QIODevice::ReadWrite);
    w.msMessage->WriteToStream(wire);
    f.wireBytes = wire.size();
    f.sourceRate = smtpSourceRate(sink.port(), f.wireBytes, Recipients);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!createDataSource(dir.path())) {
        std::fprintf(stderr, "cannot create the data source\n");
        return 1;
    }
    AppPaths::setDataDirectoryOverride(dir.path());
    MessageBox::setTestMode(true);
    SmtpSink sink({}, false);
    if (!sink.started()) {
        std::fprintf(stderr, "smtp-sink did not start\n");
        return 1;
    }

    TfrmMain w;
    TfrmLog log;
    TfrmProgress progress;
    w.setDatasource(QStringLiteral("BenchRun"));
    w.setSmtpServer(sink.server());
    w.setSenderName(QStringLiteral("Bench Sender"));
    w.setSenderAddress(QStringLiteral("sender@example.net"));
    w.cbSubject->setEditText(QStringLiteral("Our offer for %%NAME%%"));
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%, this is line %1 of the offer of %%DATE%% %%TIME%%.\r\n").arg(i);
    w.memMail->setPlainText(text);
    w.show();
    w.cbSql->lineEdit()->setText(QStringLiteral("select * from mailing"));
    QTest::keyClick(w.cbSql->lineEdit(), Qt::Key_Return);
    if (w.EmailListe.Count() != Recipients) {
        std::fprintf(stderr, "query gave %d recipients\n", w.EmailListe.Count());
        return 1;
    }

    auto attachmentOf = [&](int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator gen(42);
        for (char &c : bytes)
            c = char(gen.bounded(256));
        const QString path = dir.filePath(QStringLiteral("attachment-%1.bin").arg(size));
        writeFile(path, bytes);
        return path;
    };

    const struct
    {
        const char *name;
        QString attachment;
    } scenarios[] = {{"noatt", QString()},
                     {"100k", attachmentOf(100 * 1024)},
                     {"1m", attachmentOf(1024 * 1024)}};
    QStringList result;
    double maxGrowth = 0;
    qint64 maxStall = 0;
    // An argument picks one scenario by name (for profiling).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const auto &s : scenarios) {
        if (!only.isEmpty() && only != QLatin1String(s.name))
            continue;
        const RunFigures f = run(w, sink, s.attachment);
        const double ratio = f.sourceRate > 0 ? f.rate / f.sourceRate : 0;
        std::printf("%-6s %d sent, %lld bytes each: lettrovia %.1f msg/s, smtp-source %.1f msg/s, ratio %.2f, "
                    "growth %.2f MB, longest stall %lld ms\n",
                    s.name, f.sent, static_cast<long long>(f.wireBytes), f.rate, f.sourceRate, ratio, f.growthMb,
                    static_cast<long long>(f.maxStallMs));
        std::fflush(stdout);
        result << QStringLiteral("ratio_%1=%2").arg(QLatin1String(s.name)).arg(ratio, 0, 'f', 2);
        maxGrowth = qMax(maxGrowth, f.growthMb);
        maxStall = qMax(maxStall, f.maxStallMs);
    }
    std::printf("peak memory %.1f MB\n", statusMb("VmHWM"));
    std::printf("RESULT %s growth_mb=%.2f max_stall_ms=%lld\n", qPrintable(result.join(QLatin1Char(' '))), maxGrowth,
                static_cast<long long>(maxStall));
    return 0;
}
