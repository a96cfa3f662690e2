// The whole `lettrovia --run` (start, query through ODBC, journal, log, MIME, delivery) against
// Postfix's smtp-sink on loopback, next to smtp-source sending the program's own dry-run
// message with matching flags to the same sink, in interleaved rounds, medians:
//   a  one message per connection (the default)      smtp-source -s 1
//   b  one connection, reused                         smtp-source -s 1 -d
//   c  8 connections, one message each               smtp-source -s 8
//   d  8 connections, reused                          smtp-source -s 8 -d
//   e  16 connections, reused                         smtp-source -s 16 -d
// and mode e against a minimal client that streams the same message over one pipelined
// connection (the ceiling of this loopback). CPU per message is the run's own (user + system).
// Usage: bench_delivery [recipients, default 10000] [rounds, default 3] [modes, e.g. "de"]

#include "BenchDataSource.h"
#include "BenchSink.h"
#include "core/settings/SettingsFile.h"
#include "core/platform/odbc/OpenQuery.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString Subject = QStringLiteral("Offer for %%NAME%%");

// Takes a copy because it sorts. An even number of values gives the mean of the middle two: 10,
// 20, 40 and 80 give 30. An empty list gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The kernel adds a child's time here only once the child has ended and been waited for. A
// difference taken around a run therefore holds that run alone, and the sink, still running, stays
// out of it.
double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// One row of the comparison. The key selects it on the command line; configure() turns the other
// two into the program's delivery settings and runSmtpSource() into -s and -d, which keeps both
// sides alike.
struct Mode
{
    char key;
    int connections;
    bool reuse;
};

// The program copied into a folder of its own, with its settings, letter and data source.
class RunFolder
{
public:
    // Comes before everything else in the class: configure() needs the server stored here, and
    // run() needs the copied program, the table and the letter.
    bool create(int recipients, const QString &server)
    {
        // For a profile the folder stays, so that the program's symbols can be read afterwards.
        m_dir.setAutoRemove(!qEnvironmentVariableIsSet("BENCH_KEEP_FOLDER"));
        if (!m_dir.isValid() || !QFile::copy(QStringLiteral(LETTROVIA_EXECUTABLE), program()))
            return false;
        // Must precede the connection below, which finds BenchDelivery through the environment
        // variables set here. run() hands the same variables on to the program.
        BenchDataSource::registerSqlite(m_dir.path(), QStringLiteral("BenchDelivery"), QStringLiteral("delivery.sqlite"));
        OdbcConnection db;
        db.SetDataSource(QStringLiteral("BenchDelivery"));
        OdbcStatement st(db);
        if (!OpenQuery(st, QStringLiteral("CREATE TABLE mailing (EMail VARCHAR(255), Firstname VARCHAR(100), "
                                          "Lastname VARCHAR(100), Info VARCHAR(255))"))
            || !OpenQuery(st, QStringLiteral("INSERT INTO mailing WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                             "FROM c WHERE n < %1) SELECT 'r' || n || '@example.com', 'Jürgen' || n, "
                                             "'Müller' || n, 'Info ' || n FROM c")
                                  .arg(recipients)))
            return false;
        // About 2 KB on the wire: twelve personalised lines and plain ones.
        QByteArray letter;
        for (int i = 0; i < 12; ++i)
            letter += "Dear %%FIRSTNAME%% %%NAME%%, this is line " + QByteArray::number(i) + " of the offer of %%DATE%% %%TIME%%.\n";
        // Fourteen lines of 61 bytes with their line end, 854 bytes that are the same for every
        // recipient.
        for (int i = 0; i < 14; ++i)
            letter += QByteArray(60, 'x') + "\n";
        if (!writeFile(path(QStringLiteral("letter.txt")), letter))
            return false;
        m_server = server;
        return true;
    }

    // Rewrites the settings for one mode. Call it before the first run() that is to use that mode;
    // the settings then hold for all later runs until the next call.
    void configure(const Mode &mode)
    {
        SettingsFile file(path(QStringLiteral("lettrovia.ini")));
        MailSettings mail;
        mail.Server = m_server;
        mail.SenderName = QStringLiteral("Bench Sender");
        mail.SenderAddress = QStringLiteral("sender@example.net");
        mail.Datasource = QStringLiteral("BenchDelivery");
        mail.FieldFirstname = QStringLiteral("Firstname");
        mail.FieldLastname = QStringLiteral("Lastname");
        mail.FieldEmail = QStringLiteral("EMail");
        mail.FieldInfo = QStringLiteral("Info");
        mail.Delivery.Connections = mode.connections;
        // 0 sets no limit, so a connection is kept for further messages; 1 gives each message a
        // connection of its own.
        mail.Delivery.MessagesPerConnection = mode.reuse ? 0 : 1;
        file.writeSettings(mail);
        // run() selects this entry by passing the same Subject, placeholder included, as
        // --subject.
        file.writeSubjects({{Subject, path(QStringLiteral("letter.txt")), QString()}});
        // The delivery runs pass no --sql, so this entry is where their query is given; the dry
        // run brings its own.
        file.writeSqlHistory({QStringLiteral("select * from mailing")});
    }

    // Runs lettrovia --run with arguments; the run's wall seconds and CPU seconds, or -1.
    bool run(const QStringList &arguments, double &seconds, double &cpu) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these the run does not depend on the desktop session the benchmark is started
        // from.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        // Files the program looks up through these two variables land in the scratch folder
        // instead of the user's own.
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double cpu0 = childCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        process.start(program(), QStringList{QStringLiteral("--run"), QStringLiteral("--subject"), Subject} + arguments);
        // Waits without a time limit, and also reaps the child, without which the CPU difference
        // below would miss it.
        const bool finished = process.waitForFinished(-1);
        seconds = double(wall.nsecsElapsed()) / 1e9;
        cpu = childCpuSeconds() - cpu0;
        // seconds and cpu are already set here even when the run failed, so callers must look at
        // the result before using them.
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            std::fprintf(stderr, "lettrovia --run %s: exit %d\n", qPrintable(arguments.join(QLatin1Char(' '))),
                         process.exitCode());
            return false;
        }
        return true;
    }

    // One message of the run as the server gets it (LF line ends, as smtp-source reads a file).
    QByteArray dryRunMessage() const
    {
        // Emptied first, so that the check for exactly one file below speaks of this run only.
        const QString folder = path(QStringLiteral("dry"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        double seconds = 0, cpu = 0;
        if (!run({QStringLiteral("--quiet"), QStringLiteral("--all"), QStringLiteral("--sql"),
                  QStringLiteral("select * from mailing limit 1 offset 499"), QStringLiteral("--dry-run"), folder},
                 seconds, cpu))
            return {};
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files);
        if (files.size() != 1)
            return {};
        QFile f(folder + QLatin1Char('/') + files.first());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll().replace("\r\n", "\n");
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString program() const { return path(QStringLiteral("lettrovia")); }

private:
    // Deletes the folder together with this object, unless create() has turned that off.
    QTemporaryDir m_dir;
    // Address and port of the sink, kept by create() for each configure().
    QString m_server;
};

// Messages a second with the start of the process included, as run() times the program too. A
// failure gives 0 and the benchmark goes on, whereas a failed run of the program ends it.
double runSmtpSource(quint16 port, const QString &messageFile, int count, const Mode &mode)
{
    // -m is the total over all sessions, not the number for each: with -s 8 and -m 10000 the eight
    // sessions share the 10,000 messages.
    QStringList arguments{QStringLiteral("-s"), QString::number(mode.connections), QStringLiteral("-m"), QString::number(count),
                          QStringLiteral("-F"), messageFile, QStringLiteral("-f"), QStringLiteral("sender@example.net"),
                          QStringLiteral("-t"), QStringLiteral("r500@example.com")};
    if (mode.reuse)
        arguments << QStringLiteral("-d");
    arguments << QStringLiteral("127.0.0.1:%1").arg(port);
    QProcess source;
    QElapsedTimer wall;
    wall.start();
    source.start(QStringLiteral("/usr/sbin/smtp-source"), arguments);
    source.waitForFinished(-1);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    if (source.exitStatus() != QProcess::NormalExit || source.exitCode() != 0) {
        std::fprintf(stderr, "smtp-source: %s\n", source.readAllStandardError().constData());
        return 0;
    }
    return count / seconds;
}

// The ceiling: EHLO, then every message's MAIL, RCPT, DATA, text and "." written back to back
// over one connection by one thread while another counts the replies. Messages a second.
double runStream(quint16 port, const QByteArray &lfMessage, int count)
{
    // The LF line ends from dryRunMessage() become the CRLF that SMTP wants. The text is otherwise
    // sent as it stands, so it must end with a line break and have no line starting with a dot,
    // which SMTP treats specially.
    QByteArray text = lfMessage;
    text.replace("\n", "\r\n");
    const QByteArray one = "MAIL FROM:<sender@example.net>\r\nRCPT TO:<r500@example.com>\r\nDATA\r\n" + text + ".\r\n";
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Started before connect(), so setting up the connection counts as it does for the other two
    // senders.
    QElapsedTimer wall;
    wall.start();
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
    // closed by the peer into an error return, where SIGPIPE would end the whole benchmark.
    const auto writeAll = [fd](const char *data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    };
    // Greeting, EHLO reply, then per message MAIL, RCPT, DATA and end of data; QUIT last.
    const long long expected = 2 + 4LL * count + 1;
    // Writing and reading have to overlap: if all was written first, unread replies could fill the
    // socket buffers, the sink would stop reading and both ends would wait for each other. The
    // captured references stay valid because the thread is joined before this function returns.
    std::thread writer([&] {
        writeAll("EHLO bench.example\r\n", 20);
        QByteArray batch;
        for (int i = 0; i < count; ++i) {
            batch += one;
            // Gathers at least 64 KB for each call to keep system calls few; with 3,000 bytes a
            // message that is 22 messages. The second condition sends the remainder after the last
            // message.
            if (batch.size() >= 64 * 1024 || i + 1 == count) {
                if (!writeAll(batch.constData(), size_t(batch.size())))
                    return;
                batch.clear();
            }
        }
        writeAll("QUIT\r\n", 6);
    });
    long long replies = 0;
    char buffer[65536];
    // Kept outside the receive loop, with the column, because a reply line can be split between
    // two reads at any byte.
    bool inContinuation = false;
    size_t column = 0;
    // Three messages make 2 + 12 + 1 = 15 replies. A connection that ends early leaves the loop
    // with fewer, and the rate is then 0.
    while (replies < expected) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            // A reply ends with a line whose fourth character is not '-'.
            if (column == 3)
                inContinuation = buffer[i] == '-';
            ++column;
            // Only the last line of a reply counts: "250-SIZE" has '-' in the fourth place and is
            // passed over, "250 OK" adds one.
            if (buffer[i] == '\n') {
                if (!inContinuation || column < 4)
                    ++replies;
                inContinuation = false;
                column = 0;
            }
        }
    }
    // The writer uses fd until its last send, so the descriptor may be closed only after the join.
    writer.join();
    ::close(fd);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    return replies >= expected ? count / seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray("abcde");
    const Mode modes[] = {{'a', 1, false}, {'b', 1, true}, {'c', 8, false}, {'d', 8, true}, {'e', 16, true}};

    // Started before the folder is made, because the settings need its port. The same sink serves
    // every mode and round.
    SinkProcess sink;
    if (!sink.started()) {
        std::fprintf(stderr, "cannot start smtp-sink\n");
        return 1;
    }
    RunFolder folder;
    if (!folder.create(count, sink.address())) {
        std::fprintf(stderr, "cannot prepare the run's folder and data source\n");
        return 1;
    }
    // The dry run needs settings to be in place; the first mode serves for that, and each mode
    // writes its own later.
    folder.configure(modes[0]);
    const QByteArray message = folder.dryRunMessage();
    const QString messageFile = folder.path(QStringLiteral("message.eml"));
    if (message.isEmpty() || !writeFile(messageFile, message)) {
        std::fprintf(stderr, "the dry run gave no message\n");
        return 1;
    }
    std::printf("%d recipients, %lld bytes a message, %d rounds\n", count, static_cast<long long>(message.size()), rounds);

    QString result = QStringLiteral("RESULT");
    // Both stay empty unless mode e is selected, and the stream figures are then left out. eRates
    // repeats that mode's rates because ours ends with its loop pass.
    std::vector<double> streamRates, eRates;
    for (const Mode &mode : modes) {
        if (!only.contains(mode.key))
            continue;
        folder.configure(mode);
        std::vector<double> ours, theirs, cpu;
        for (int round = 0; round < rounds; ++round) {
            // The order switches from round to round, so that neither always runs on a warmer machine.
            const auto runOurs = [&] {
                double seconds = 0, cpuSeconds = 0;
                if (!folder.run({QStringLiteral("--quiet"), QStringLiteral("--all")}, seconds, cpuSeconds))
                    return false;
                // For example, 10,000 messages in 2.5 s are 4,000 a second, and 1.5 s of CPU time
                // for them is 150 us each.
                ours.push_back(count / seconds);
                cpu.push_back(cpuSeconds * 1e6 / count);
                return true;
            };
            const auto runTheirs = [&] { theirs.push_back(runSmtpSource(sink.port(), messageFile, count, mode)); };
            if (round % 2 == 0) {
                if (!runOurs())
                    return 1;
                runTheirs();
            } else {
                runTheirs();
                if (!runOurs())
                    return 1;
            }
            // Measured in the same round as the program, so that both sides of the stream ratio
            // meet similar conditions.
            if (mode.key == 'e') {
                eRates.push_back(ours.back());
                streamRates.push_back(runStream(sink.port(), message, count));
            }
            std::printf("round %d mode %c: lettrovia %8.1f msg/s (%6.1f us CPU/msg), smtp-source %8.1f msg/s%s\n", round + 1,
                        mode.key, ours.back(), cpu.back(), theirs.back(),
                        mode.key == 'e' ? qPrintable(QStringLiteral(", stream %1 msg/s").arg(streamRates.back(), 0, 'f', 1)) : "");
            // Into a pipe or file stdout is buffered in blocks; flushing shows each round as it
            // ends.
            std::fflush(stdout);
        }
        // The ratio of the two medians, not the median of each round's ratio: 0.8 means 80 percent
        // of smtp-source's rate. It is 0 when smtp-source has no usable median.
        const double ratio = median(theirs) > 0 ? median(ours) / median(theirs) : 0;
        std::printf("mode %c, %2d connection(s)%s: lettrovia %8.1f msg/s (%6.1f us CPU/msg), smtp-source %8.1f msg/s, "
                    "ratio %.2f (medians)\n",
                    mode.key, mode.connections, mode.reuse ? " reused" : "", median(ours), median(cpu), median(theirs), ratio);
        std::fflush(stdout);
        result += QStringLiteral(" ratio_%1=%2").arg(QLatin1Char(mode.key)).arg(ratio, 0, 'f', 3);
        if (mode.key == 'd')
            result += QStringLiteral(" cpu_us_d=%1").arg(median(cpu), 0, 'f', 1);
    }
    if (!streamRates.empty()) {
        const double stream = median(streamRates);
        std::printf("stream client over one pipelined connection %.1f msg/s\n", stream);
        result += QStringLiteral(" ratio_stream_e=%1").arg(stream > 0 ? median(eRates) / stream : 0, 0, 'f', 3);
    }
    std::printf("%s\n", qPrintable(result));
    return 0;
}
