// bench_engine: the peak memory of `lettrovia --run` sending to 20,000 and to 100,000
// recipients from an SQLite data source over 8 reused connections to smtp-sink (capturing
// nothing). rss_100k_mb is the peak resident size of the 100,000-recipient run; bytes_per_recipient
// how much the peak grows per recipient between the two runs. `bench_engine [rounds]` (default 3)
// alternates which run goes first from round to round; the figures are medians.
#include "BenchDataSource.h"
#include "core/settings/SettingsFile.h"

#include "SmtpSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// VmHWM of the process in kB, 0 once it is gone.
qint64 peakKb(qint64 pid)
{
    // A line such as "VmHWM:    51200 kB" gives 51200: the label is cut off, the blanks trimmed
    // and the part before the unit read.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

bool fillDatabase(const QString &path, int rows)
{
    // An old file would still hold the table, and creating it again would fail.
    QFile::remove(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(path);
    // From here on ok carries the outcome: after a first failure the remaining statements are
    // skipped, while closing and removing the connection still happens.
    bool ok = db.open();
    {
        // The inner block ends the query before removeDatabase(), which Qt wants called only when
        // no query uses the connection any more.
        QSqlQuery q(db);
        ok = ok && q.exec(QStringLiteral("create table mailing (Firstname text, Lastname text, EMail text, Info text)"));
        // One transaction for all rows; otherwise SQLite would commit each insert on its own, up
        // to 100,000 times.
        ok = ok && db.transaction();
        ok = ok && q.prepare(QStringLiteral("insert into mailing values (?, ?, ?, ?)"));
        for (int i = 0; ok && i < rows; ++i) {
            q.bindValue(0, QStringLiteral("First%1").arg(i));
            q.bindValue(1, QStringLiteral("Last%1").arg(i));
            q.bindValue(2, QStringLiteral("person%1@example.com").arg(i));
            q.bindValue(3, QStringLiteral("Newsletter"));
            ok = q.exec();
        }
        ok = ok && db.commit();
    }
    db.close();
    // Lets go of the local handle, which would otherwise keep the connection in use while it is
    // removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ok;
}

// Needs at least one value, which main() ensures by running at least one round. An even number
// gives the upper of the middle two: 10 and 20 give 20.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("lettrovia"));
    if (!QFile::copy(QStringLiteral(LETTROVIA_EXECUTABLE), program)) {
        std::fprintf(stderr, "bench_engine: cannot copy %s\n", LETTROVIA_EXECUTABLE);
        return 1;
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    // Sets the ODBC variables of this process, so it must come before env is taken from the system
    // environment. The database file itself is put in place later, before each run.
    BenchDataSource::registerSqlite(dir.path(), QStringLiteral("BenchEngine"), QStringLiteral("bench.sqlite"));
    {
        // The block closes the file, so the letter is written out before any run reads it.
        QFile letter(dir.filePath(QStringLiteral("letter.txt")));
        letter.open(QIODevice::WriteOnly);
        letter.write("Dear %%FIRSTNAME%% %%NAME%%,\nthe price list for March.\n");
    }
    SmtpSink sink({}, false);
    if (!sink.started()) {
        std::fprintf(stderr, "bench_engine: smtp-sink did not start\n");
        return 1;
    }
    SettingsFile settings(dir.filePath(QStringLiteral("lettrovia.ini")));
    MailSettings mail;
    mail.Server = sink.server();
    mail.SenderName = QStringLiteral("Bench");
    mail.SenderAddress = QStringLiteral("sender@example.net");
    mail.Datasource = QStringLiteral("BenchEngine");
    mail.FieldFirstname = QStringLiteral("Firstname");
    mail.FieldLastname = QStringLiteral("Lastname");
    mail.FieldEmail = QStringLiteral("EMail");
    mail.FieldInfo = QStringLiteral("Info");
    mail.Delivery.Connections = 8;
    mail.Delivery.MessagesPerConnection = 0;
    // Written once for all runs, since the two sizes differ only in the database copied into
    // place.
    settings.writeSettings(mail);
    settings.writeSubjects({{QStringLiteral("Price list"), dir.filePath(QStringLiteral("letter.txt")), QString()}});

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));

    // Both databases once, copied into place before each run; the rounds alternate which size
    // goes first, and the figures are medians.
    const int sizes[] = {20000, 100000};
    for (const int rows : sizes) {
        if (!fillDatabase(dir.filePath(QStringLiteral("bench-%1.sqlite").arg(rows)), rows)) {
            std::fprintf(stderr, "bench_engine: cannot fill the database\n");
            return 1;
        }
    }
    // Text that is not a number reads as 0 and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    // Index 0 belongs to 20,000 recipients and index 1 to 100,000, in the order of sizes.
    std::vector<double> peaksMb[2], rates[2];
    for (int round = 0; round < rounds; ++round) {
        // Round 0 gives 0, 1 and starts with the small run; round 1 gives 1, 0 and starts with the
        // large one.
        for (const int which : {round % 2, 1 - round % 2}) {
            const int rows = sizes[which];
            const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
            // QFile::copy() does not overwrite, so the previous run's database has to go first.
            QFile::remove(database);
            if (!QFile::copy(dir.filePath(QStringLiteral("bench-%1.sqlite").arg(rows)), database)) {
                std::fprintf(stderr, "bench_engine: cannot copy the database\n");
                return 1;
            }
            // Each run starts with an empty journal: it sends to everybody.
            QFile::remove(QDir(dir.path()).filePath(QStringLiteral("lettrovia.journal")));
            QProcess run;
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QElapsedTimer clock;
            clock.start();
            // LETTROVIA_BENCH_WRAP (e.g. "heaptrack") runs the program under a tool.
            const QString wrap = qEnvironmentVariable("LETTROVIA_BENCH_WRAP");
            QStringList arguments{QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                                  QStringLiteral("--sql"), QStringLiteral("select * from mailing"), QStringLiteral("--quiet"),
                                  QStringLiteral("--all")};
            // Under a tool, the process ID followed below is that of the tool, as it is the
            // process started here.
            if (wrap.isEmpty()) {
                run.start(program, arguments);
            } else {
                arguments.prepend(program);
                run.start(wrap, arguments);
            }
            if (!run.waitForStarted()) {
                std::fprintf(stderr, "bench_engine: lettrovia did not start\n");
                return 1;
            }
            // waitForFinished(50) returns false while the program runs, so the mark is read about
            // every 50 ms. The kernel's figure does not fall, so a late sample still covers
            // earlier peaks; only growth after the last sample is not seen. The maximum keeps the
            // value when a read finds the process gone and gives 0.
            qint64 peak = 0;
            while (!run.waitForFinished(50))
                peak = std::max(peak, peakKb(run.processId()));
            if (run.exitCode() != 0) {
                std::fprintf(stderr, "bench_engine: lettrovia --run ended with %d\n", run.exitCode());
                return 1;
            }
            peaksMb[which].push_back(peak / 1024.0);
            // Messages a second over the whole run, start included: 100,000 in 20,000 ms are
            // 5,000. The lower bound of 1 ms rules out a division by zero.
            rates[which].push_back(rows * 1000.0 / std::max<qint64>(1, clock.elapsed()));
            std::fprintf(stderr, "round %d, %d recipients: peak %.1f MB, %.0f messages/s\n", round + 1, rows, peak / 1024.0,
                         rates[which].back());
        }
    }
    const double peak20k = median(peaksMb[0]);
    const double peak100k = median(peaksMb[1]);
    // Subtracting cancels the memory both sizes need alike, which leaves the growth over the
    // 80,000 additional recipients. Peaks of 60 and 44 MB differ by 16 MB, about 210 bytes for
    // each.
    const double perRecipient = (peak100k - peak20k) * 1024 * 1024 / 80000.0;
    std::printf("RESULT rss_100k_mb=%.1f rss_20k_mb=%.1f bytes_per_recipient=%.0f rate_100k=%.0f\n", peak100k, peak20k,
                perRecipient, median(rates[1]));
    return 0;
}
