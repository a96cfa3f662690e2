/*
 * Runs the two helper programs of the TLS tests: a script that makes certificates in a temporary
 * folder, and a Python mail server that uses them. TestCertificates::Make has to succeed before
 * TlsTestServer::Start, which passes on the paths of its files. Start turns the options into
 * arguments and learns the port from the server's first output line. The server's results are
 * files in m_mailDir, which the reading methods load afresh at each call. Stop ends the process
 * but leaves that folder alone, so results can still be read afterwards, and a second Start adds
 * to the same folder.
 */
#include "TlsTestServer.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslConfiguration>

namespace {

QString scriptPath(const QString &name)
{
    return TestSupport::sourceDir() + QStringLiteral("/tests/smtp/tls/") + name;
}

// Debian's interpreter carries python3-aiosmtpd; a python3 earlier on PATH may not.
QString python()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(debian) ? debian : QStringLiteral("python3");
}


} // namespace

// Succeeds only if the script ends normally with exit code 0 within 60 seconds. The error pointer
// is written without a check, so it must not be null.
bool TestCertificates::Make(QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    QProcess openssl;
    // With both channels merged, readAll below also returns what the tools wrote to their error
    // output, which is where a reason is usually found.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("bash"), {scriptPath(QStringLiteral("make_test_certificates.sh")), m_dir.path()});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = QStringLiteral("making the certificates failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

QString TestCertificates::Path(const QString &name) const
{
    return m_dir.filePath(name);
}

QList<QSslCertificate> TestCertificates::Authority() const
{
    return QSslCertificate::fromPath(Path(QStringLiteral("ca.pem")));
}

// Changes the default for the whole process and adds to the authorities already there. Connections
// that exist already keep their old configuration, so call this before the client connects.
void TestCertificates::TrustAuthority() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(Authority());
    QSslConfiguration::setDefaultConfiguration(config);
}

// Runs before the members are destroyed, so the server has been stopped by the time its mail
// folder is removed.
TlsTestServer::~TlsTestServer()
{
    Stop();
}

bool TlsTestServer::Start(const TestCertificates &certificates, const Options &options, QString *error)
{
    // Allows Start on an object whose server is still running; the old process and port are given
    // up first.
    Stop();
    QStringList args{scriptPath(QStringLiteral("tls_smtp_server.py")), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--mode"), options.Mode,
                     QStringLiteral("--cert"), certificates.Path(options.Certificate + QStringLiteral(".pem")),
                     QStringLiteral("--key"), certificates.Path(QStringLiteral("server.key")),
                     QStringLiteral("--maildir"), m_mailDir.path()};
    // The password is passed only along with a user name; without one it is ignored.
    if (!options.User.isEmpty())
        args << QStringLiteral("--user") << options.User << QStringLiteral("--password") << options.Password;
    if (options.LoginOnly)
        args << QStringLiteral("--login-only");
    if (options.NoStartTls)
        args << QStringLiteral("--no-starttls");
    if (options.RefuseStartTls)
        args << QStringLiteral("--refuse-starttls");
    if (options.Inject)
        args << QStringLiteral("--inject");

    m_process = std::make_unique<QProcess>();
    // A file, not a pipe: a server that logs much must never block on a full pipe.
    m_process->setStandardErrorFile(m_mailDir.filePath(QStringLiteral("server.err")));
    m_process->start(python(), args);
    if (!m_process->waitForStarted(10000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(python(), m_process->errorString());
        m_process.reset();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(20000);
    // Output may arrive in pieces, so it is collected until the first line end. Waiting in slices
    // of 200 ms lets the loop notice a server that has exited, or the end of the 20 seconds.
    while (!out.contains('\n') && !deadline.hasExpired() && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(200);
        out += m_process->readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT ")) {
        *error = QStringLiteral("the test server did not start: ") + ErrorOutput();
        Stop();
        return false;
    }
    // "PORT 40123" gives 40123. Text that is no number gives 0, which counts as not started.
    m_port = static_cast<quint16>(line.mid(5).toUInt());
    return m_port != 0;
}

// Asks the process to end, waits up to 5 seconds, then kills it. Does nothing without a process,
// so Start and the destructor can call it at any time.
void TlsTestServer::Stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    m_port = 0;
}

// Start opens this file anew, so it holds the output of the latest server only.
QString TlsTestServer::ErrorOutput() const
{
    return QString::fromUtf8(TestSupport::readFile(m_mailDir.filePath(QStringLiteral("server.err"))));
}

// Returns full paths sorted by name, so the order of the messages follows from how the server
// names its files.
QStringList TlsTestServer::Files(const QString &pattern) const
{
    QStringList files;
    const QDir dir(m_mailDir.path());
    for (const QString &name : dir.entryList({pattern}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

QList<QByteArray> TlsTestServer::Messages() const
{
    QList<QByteArray> messages;
    for (const QString &path : Files(QStringLiteral("*.eml")))
        messages.append(TestSupport::readFile(path));
    return messages;
}

QList<QJsonObject> TlsTestServer::MessageInfo() const
{
    QList<QJsonObject> info;
    for (const QString &path : Files(QStringLiteral("*.json")))
        info.append(QJsonDocument::fromJson(TestSupport::readFile(path)).object());
    return info;
}

QList<QJsonObject> TlsTestServer::AuthAttempts() const
{
    QList<QJsonObject> attempts;
    // One JSON object per line. The line end after the last entry leaves an empty piece in the
    // split, which the check below skips.
    for (const QByteArray &line : TestSupport::readFile(m_mailDir.filePath(QStringLiteral("auth.log"))).split('\n')) {
        if (!line.trimmed().isEmpty())
            attempts.append(QJsonDocument::fromJson(line).object());
    }
    return attempts;
}
