/*
 * Runs a real Dovecot for tests, started by a shell script inside a temporary folder, with plain
 * IMAP on one loopback port and TLS on the next. Start comes first: it sets the port and CA file
 * that Account hands to clients. Deliver, Count and SeenCount bypass IMAP and work on the maildir
 * files directly, so tests can add mail and check results independently of the client.
 */
#include "DovecotServer.h"

#include "TestSupport.h"
#include "TlsTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {

QString scriptPath()
{
    return TestSupport::sourceDir() + QStringLiteral("/tests/mailbox/dovecot_server.sh");
}

// Two neighbouring loopback ports that nothing listens on: IMAP, then IMAP over TLS.
quint16 freePortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint16 port = TestSupport::freePort();
        // 65535 has no neighbour: adding 1 would wrap to 0, which asks the system for an arbitrary
        // port and would make the probe succeed.
        if (port == 0 || port == 65535)
            continue;
        // The probe closes when it leaves scope, which frees the upper port for the server.
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, quint16(port + 1)))
            return port;
    }
    return 0;
}

} // namespace

// Runs before the members are destroyed, so the server is stopped while its folder object still
// exists.
DovecotServer::~DovecotServer()
{
    Stop();
}

bool DovecotServer::Start(const TestCertificates &certificates, QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // The server's own users (as root: nobody, dovenull) reach their files in it.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                           | QFile::ExeGroup);
    m_caFile = certificates.Path(QStringLiteral("ca.pem"));
    m_port = freePortPair();
    // With both channels merged, the readAll() below also returns what the script wrote to stderr.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("bash"), {scriptPath(), m_dir.path() + QStringLiteral("/server"), QString::number(m_port),
                                            certificates.Path(QStringLiteral("server.pem")),
                                            certificates.Path(QStringLiteral("server.key"))});
    // Covers only the launch of bash; whether Dovecot itself came up is decided by the loop below.
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("dovecot did not start: ") + m_process.errorString();
        return false;
    }
    // Ready once the TLS port takes a connection.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // A script that has ended cannot open the port any more, so this reports its output and
        // log at once instead of using up the 20 seconds.
        if (m_process.state() != QProcess::Running) {
            *error = QStringLiteral("dovecot stopped: ") + QString::fromLocal8Bit(m_process.readAll())
                     + QString::fromLocal8Bit(TestSupport::readFile(m_dir.filePath(QStringLiteral("server/dovecot.log"))));
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port + 1));
        if (probe.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("dovecot did not listen on port %1").arg(m_port + 1);
    return false;
}

// Does nothing when no process runs, so an explicit call followed by the destructor is fine.
void DovecotServer::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

ImapAccount DovecotServer::Account(SmtpSecurity security) const
{
    ImapAccount account;
    account.Host = QStringLiteral("localhost");
    account.Port = security == SmtpSecurity::Tls ? m_port + 1 : m_port;
    account.Security = security;
    account.Username = QStringLiteral("bounces");
    account.Password = QStringLiteral("secret");
    account.CaFile = m_caFile;
    return account;
}

QString DovecotServer::FolderPath(const QString &folder) const
{
    const QString maildir = m_dir.filePath(QStringLiteral("server/home/bounces/Maildir"));
    // In this layout INBOX is the maildir itself and other folders are dotted subfolders: "Done"
    // gives Maildir/.Done.
    return folder == QLatin1String("INBOX") ? maildir : maildir + QStringLiteral("/.") + folder;
}

void DovecotServer::Deliver(const QByteArray &message)
{
    // Counter and process id keep names distinct; the third message starts with 1700000002.M2P.
    const QString name = QStringLiteral("%1.M%2P%3.lettrovia-test").arg(1700000000 + m_delivered).arg(m_delivered).arg(::getpid());
    ++m_delivered;
    // Written under tmp and renamed into new only when complete and owned correctly, so the server
    // does not pick up a partial message.
    const QString tmp = FolderPath(QStringLiteral("INBOX")) + QStringLiteral("/tmp/") + name;
    QFile file(tmp);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(tmp));
    QByteArray crlf = message;
    crlf.replace("\r\n", "\n");
    file.write(crlf);
    file.close();
    // As root the server reads the maildir as nobody.
    if (::getuid() == 0) {
        if (const passwd *nobody = ::getpwnam("nobody"))
            if (::chown(QFile::encodeName(tmp).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                qFatal("cannot hand %s to nobody", qPrintable(tmp));
    }
    QFile::rename(tmp, FolderPath(QStringLiteral("INBOX")) + QStringLiteral("/new/") + name);
}

int DovecotServer::Count(const QString &folder) const
{
    int count = 0;
    // Unread arrivals may lie in new or cur, so both are added; a missing folder counts as 0.
    for (const char *sub : {"/new", "/cur"})
        count += int(QDir(FolderPath(folder) + QLatin1String(sub)).entryList(QDir::Files).size());
    return count;
}

int DovecotServer::SeenCount(const QString &folder) const
{
    int count = 0;
    for (const QString &name : QDir(FolderPath(folder) + QStringLiteral("/cur")).entryList(QDir::Files)) {
        // Only the text after ":2," holds flags: a name ending in ":2,FS" yields "FS" and counts
        // as seen. An S earlier in the name is ignored.
        const QString flags = name.section(QStringLiteral(":2,"), 1);
        if (flags.contains(QLatin1Char('S')))
            ++count;
    }
    return count;
}
