// bench_run: mailing runs of 1,000 recipients from an SQLite data source through the real
// main window (offscreen) to smtp-sink on loopback: a 2 KB message without attachment and
// with 100 KB and 1 MB attachments. Each is followed by smtp-source sending the same message
// as often, one per connection, over three interleaved rounds; the 2 KB run is also made with
// the log window shown. Prints the median rates and their ratios (ratio_logopen: log window
// shown against hidden), peak memory, memory growth between the 100th and the 1000th message,
// and the longest stall of the event loop during the runs. The window's runs keep the send
// journal as every run does (each later run answers the resume question with No). journal_cost: the core run of the
// 2 KB message to 10,000 recipients over 8 reused connections without the send journal against with it,
// interleaved (rate without ÷ rate with).
// A formatted letter (the Word fixture
// with a table and a picture) is sent with its HTML part and with the plain part only, in
// interleaved rounds: ratio_html is the rate with HTML over the rate without.
#include "BenchDataSource.h"
#include "gui/app/AppWindows.h"
#include "core/run/MailingJournal.h"
#include "core/run/MailingRun.h"
#include "core/journal/SendJournal.h"
#include "gui/app/MainWindow.h"
#include "core/run/TestMail.h"
#include "gui/app/ProgressDialog.h"
#include "core/log/ActivityLog.h"
#include "gui/log/LogWindow.h"
#include "core/mail/MailMessage.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/FileNameBox.h"
#include "gui/platform/MessageBox.h"
#include "core/platform/odbc/OpenQuery.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"
#include "core/smtp/SmtpClient.h"

#include "MainWindowControls.h"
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

#include <algorithm>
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
    OdbcConnection db;
    db.SetDataSource(QStringLiteral("BenchRun"));
    OdbcStatement st(db);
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
    double growthMb = 0;
    qint64 maxStallMs = 0;
    qint64 wireBytes = 0;
    int sent = 0;
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Sends the message file (LF line ends, which smtp-source sends as CR LF) count times,
// one connection per message, as Lettrovia's run does.
double smtpSourceRate(quint16 port, const QString &messageFile, int count)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/usr/sbin/smtp-source"),
            {QStringLiteral("-s"), QStringLiteral("1"), QStringLiteral("-m"), QString::number(count), QStringLiteral("-F"),
             messageFile, QStringLiteral("-f"), QStringLiteral("sender@example.net"), QStringLiteral("-t"),
             QStringLiteral("r1@example.com"), QStringLiteral("127.0.0.1:%1").arg(port)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return 0;
    return count / (t.nsecsElapsed() / 1e9);
}

bool selectRecipients(MainWindow &w, const QString &sql, int expected)
{
    controls(w).cbSql->lineEdit()->setText(sql);
    QTest::keyClick(controls(w).cbSql->lineEdit(), Qt::Key_Return);
    if (w.recipients().Count() == expected)
        return true;
    std::fprintf(stderr, "query gave %d recipients, not %d %s\n", w.recipients().Count(), expected,
                 qPrintable(MessageBox::shownTexts().join(QLatin1Char(';'))));
    return false;
}

// The last recipient's message as the run builds it, as sent between DATA and its final dot
// (with a Date and Message-ID of its own).
QByteArray lastMessage(MainWindow &w)
{
    const MailingJob job = w.mailingJob();
    if (job.Recipients.isEmpty())
        return QByteArray();
    TestMail mail(job, MailingRunSeams());
    MailMessage message;
    return mail.Build(message, job.Recipients.at(job.Recipients.size() - 1));
}

RunFigures run(MainWindow &w, const QString &attachment)
{
    RunFigures f;
    controls(w).edAttachmentName->setFileName(attachment);
    double rssAt100 = 0;
    double rssAt1000 = 0;
    // The run goes on in a thread of its own; its log lines, written in the window's thread,
    // count the messages sent.
    const auto counted = QObject::connect(&ActivityLog::program(), &ActivityLog::lineAdded, [&](const QString &line) {
        if (!line.startsWith(QLatin1String("     Sent to: ")))
            return;
        ++f.sent;
        if (f.sent == 100)
            rssAt100 = statusMb("VmRSS");
        if (f.sent == Recipients)
            rssAt1000 = statusMb("VmRSS");
    });
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        f.maxStallMs = qMax(f.maxStallMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    ticker.start();
    // From the second run on the journal knows the mailing: "send to all again".
    {
        SendJournal journal(AppPaths::journalFile());
        const MailingJob job = w.mailingJob();
        const MailingJournal::SentBefore before = MailingJournal(journal, job).Before(job.Recipients);
        // No sends to all again; with nobody left the question asks that itself, and Yes does it.
        if (before.Any())
            MessageBox::queueAnswer(before.Others() == 0 ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    }
    MessageBox::queueAnswer(MessageBox::Answer::Yes);
    QElapsedTimer t;
    t.start();
    w.btnSendClick();
    const double seconds = t.nsecsElapsed() / 1e9;
    ticker.stop();
    QObject::disconnect(counted);
    f.rate = f.sent / seconds;
    f.growthMb = rssAt1000 - rssAt100;
    f.wireBytes = lastMessage(w).size();
    return f;
}

// The core run of job, with or without the journal, without the window: messages a second.
double coreRate(const MailingJob &job, MailingJournal *journal)
{
    MailMessage message;
    SmtpClient client;
    client.SetTimeOut(30);
    MailingRunSeams seams;
    MailingRun run(job, client, message, seams);
    run.SetJournal(journal, false);
    if (!run.Prepare())
        return 0;
    QElapsedTimer t;
    t.start();
    run.Run();
    return run.Standing().Sent / (t.nsecsElapsed() / 1e9);
}

// Pads the mail text with plain lines until one message is about targetBytes on the wire.
bool padMailText(MainWindow &w, const QString &text, qint64 targetBytes)
{
    if (!selectRecipients(w, QStringLiteral("select * from mailing limit 1 offset 499"), 1))
        return false;
    QString padded = text;
    for (int attempt = 0; attempt < 3; ++attempt) {
        controls(w).memMail->setPlainText(padded);
        const qint64 size = run(w, QString()).wireBytes;
        qint64 missing = targetBytes - size;
        if (missing == 0)
            break;
        if (missing < 0) {
            padded.chop(int(qMin<qint64>(-missing, padded.size())));
            continue;
        }
        // Short ASCII lines, so that no encoder changes their size: 60 characters and CR LF.
        while (missing > 0) {
            const int take = int(qMin<qint64>(missing, 62));
            padded += take > 2 ? QString(take - 2, QLatin1Char('x')) + QStringLiteral("\r\n") : QString(take, QLatin1Char('x'));
            missing -= take;
        }
    }
    controls(w).memMail->setPlainText(padded);
    return selectRecipients(w, QStringLiteral("select * from mailing"), Recipients);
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

    MainWindow w;
    LogWindow log;
    ProgressDialog progress;
    AppWindows::Windows windows;
    windows.main = &w;
    windows.log = &log;
    windows.progress = &progress;
    AppWindows::connect(windows);
    w.setDatasource(QStringLiteral("BenchRun"));
    w.setSmtpServer(sink.server());
    w.setSenderName(QStringLiteral("Bench Sender"));
    w.setSenderAddress(QStringLiteral("sender@example.net"));
    controls(w).cbSubject->setEditText(QStringLiteral("Our offer for %%NAME%%"));
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%, this is line %1 of the offer of %%DATE%% %%TIME%%.\r\n").arg(i);
    w.show();
    // The scenario without attachment is a 2 KB message on the wire.
    if (!padMailText(w, text, 2048))
        return 1;

    auto attachmentOf = [&](int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator gen(42);
        for (char &c : bytes)
            c = char(gen.bounded(256));
        const QString path = dir.filePath(QStringLiteral("attachment-%1.bin").arg(size));
        writeFile(path, bytes);
        return path;
    };

    struct Scenario
    {
        const char *name;
        QString attachment;
        // Also run with the log window shown, for ratio_logopen.
        bool logShown;
        QList<double> rates, sourceRates, shownRates;
        qint64 wireBytes = 0;
        int sent = 0;
    };
    Scenario scenarios[] = {{"noatt", QString(), true, {}, {}, {}},
                            {"100k", attachmentOf(100 * 1024), false, {}, {}, {}},
                            {"1m", attachmentOf(1024 * 1024), false, {}, {}, {}}};
    double maxGrowth = 0;
    qint64 maxStall = 0;
    const auto account = [&](const RunFigures &f) {
        maxGrowth = qMax(maxGrowth, f.growthMb);
        maxStall = qMax(maxStall, f.maxStallMs);
    };
    // An argument picks one scenario by name, or "journal" for the journal's cost alone (for profiling).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Interleaved rounds: Lettrovia, smtp-source with the same message, Lettrovia with the log shown.
    for (int round = 0; round < 3; ++round) {
        for (Scenario &s : scenarios) {
            if (!only.isEmpty() && only != QLatin1String(s.name))
                continue;
            const RunFigures ours = run(w, s.attachment);
            account(ours);
            s.rates << ours.rate;
            s.wireBytes = ours.wireBytes;
            s.sent = ours.sent;
            QByteArray message = lastMessage(w);
            message.replace("\r\n", "\n");
            const QString messageFile = dir.filePath(QStringLiteral("message-%1.eml").arg(QLatin1String(s.name)));
            writeFile(messageFile, message);
            s.sourceRates << smtpSourceRate(sink.port(), messageFile, Recipients);
            if (s.logShown) {
                log.show();
                if (!QTest::qWaitForWindowExposed(&log)) {
                    std::fprintf(stderr, "the log window was not shown\n");
                    return 1;
                }
                const RunFigures shown = run(w, s.attachment);
                account(shown);
                s.shownRates << shown.rate;
                log.hide();
            }
            std::printf("round %d %-6s lettrovia %.1f msg/s, smtp-source %.1f msg/s%s\n", round + 1, s.name,
                        s.rates.last(), s.sourceRates.last(),
                        s.logShown ? qPrintable(QStringLiteral(", log shown %1 msg/s").arg(s.shownRates.last(), 0, 'f', 1))
                                   : "");
            std::fflush(stdout);
        }
    }
    // The journal's cost, on the 2 KB message: interleaved rounds without and with it.
    QList<double> plainRates, journalRates;
    // The rounds alternate which goes first, so that neither always runs on a warmer machine.
    if (only.isEmpty() || only == QLatin1String("noatt") || only == QLatin1String("journal")) {
        controls(w).edAttachmentName->setFileName(QString());
        // 10,000 recipients over 8 reused connections, where the run's own thread is the limit:
        // the journal's share shows above the noise.
        MailingJob job = w.mailingJob();
        job.Recipients.clear();
        for (int i = 1; i <= 10000; ++i) {
            Recipient p;
            p.Firstname = QStringLiteral("Jürgen%1").arg(i);
            p.Lastname = QStringLiteral("Müller%1").arg(i);
            p.Email = QStringLiteral("j%1@example.com").arg(i);
            job.Recipients << p;
        }
        job.Delivery.Connections = 8;
        job.Delivery.MessagesPerConnection = 0;
        SendJournal journal(dir.filePath(QStringLiteral("bench.journal")));
        for (int round = 0; round < 5; ++round) {
            MailingJournal mailing(journal, job);
            if (round % 2 == 0) {
                plainRates << coreRate(job, nullptr);
                journalRates << coreRate(job, &mailing);
            } else {
                journalRates << coreRate(job, &mailing);
                plainRates << coreRate(job, nullptr);
            }
            std::printf("round %d journal: without %.1f msg/s, with %.1f msg/s\n", round + 1, plainRates.last(),
                        journalRates.last());
            std::fflush(stdout);
        }
    }
    // The formatted letter, with and without its HTML alternative.
    QList<double> htmlRates, rtfPlainRates;
    if (only.isEmpty() || only == QLatin1String("html")) {
        controls(w).edTextname->setFileName(QStringLiteral(LETTROVIA_FIXTURES_DIR "/mailtext/table_picture_word.rtf"));
        w.edTextnameExit();
        // Five rounds, the order switching from round to round against drift of the machine.
        for (int round = 0; round < 5; ++round) {
            for (const bool html : {round % 2 == 0, round % 2 != 0}) {
                MailSettings s = w.settingsInForce();
                s.HtmlPart = html;
                w.takeSettings(s);
                const RunFigures f = run(w, QString());
                account(f);
                (html ? htmlRates : rtfPlainRates) << f.rate;
                std::printf("round %d rtf %-5s lettrovia %.1f msg/s, %lld bytes each\n", round + 1, html ? "html" : "plain",
                            f.rate, static_cast<long long>(f.wireBytes));
                std::fflush(stdout);
            }
        }
    }

    QStringList result;
    if (!htmlRates.isEmpty()) {
        const double ratio = median(rtfPlainRates) > 0 ? median(htmlRates) / median(rtfPlainRates) : 0;
        std::printf("rtf    with HTML %.1f msg/s, plain part only %.1f msg/s, ratio %.2f (medians)\n", median(htmlRates),
                    median(rtfPlainRates), ratio);
        result << QStringLiteral("ratio_html=%1").arg(ratio, 0, 'f', 2);
    }
    for (const Scenario &s : scenarios) {
        if (s.rates.isEmpty())
            continue;
        const double rate = median(s.rates);
        const double sourceRate = median(s.sourceRates);
        const double ratio = sourceRate > 0 ? rate / sourceRate : 0;
        std::printf("%-6s %d sent, %lld bytes each: lettrovia %.1f msg/s, smtp-source %.1f msg/s, ratio %.2f (medians)\n",
                    s.name, s.sent, static_cast<long long>(s.wireBytes), rate, sourceRate, ratio);
        result << QStringLiteral("ratio_%1=%2").arg(QLatin1String(s.name)).arg(ratio, 0, 'f', 2);
        if (s.logShown) {
            const double logOpen = rate > 0 ? median(s.shownRates) / rate : 0;
            std::printf("%-6s with the log window shown: %.1f msg/s, %.2f of the rate with it hidden\n", s.name,
                        median(s.shownRates), logOpen);
            result << QStringLiteral("ratio_logopen=%1").arg(logOpen, 0, 'f', 2);
        }
    }
    if (!journalRates.isEmpty()) {
        const double withJournal = median(journalRates);
        const double cost = withJournal > 0 ? median(plainRates) / withJournal : 0;
        std::printf("noatt  core run without the journal %.1f msg/s, with it %.1f msg/s, cost %.2f (medians)\n",
                    median(plainRates), withJournal, cost);
        result << QStringLiteral("journal_cost=%1").arg(cost, 0, 'f', 2);
    }
    std::printf("growth %.2f MB, longest stall %lld ms\n", maxGrowth, static_cast<long long>(maxStall));
    std::printf("peak memory %.1f MB\n", statusMb("VmHWM"));
    std::printf("RESULT %s growth_mb=%.2f max_stall_ms=%lld\n", qPrintable(result.join(QLatin1Char(' '))), maxGrowth,
                static_cast<long long>(maxStall));
    return 0;
}
