/*
 * Starts smtp-sink as a child process, finds out whether it really listens, and reads back the
 * messages it dumps into a temporary folder. The constructor picks an address and port, launches
 * the process and tries again with another port if that fails, so started() has to be checked
 * before use. messages() reads the dump files afresh on each call, waitForMessages() polls it, and
 * parse() splits one dump into envelope and message.
 */
#include "SmtpSink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace {

quint16 freePort(const QHostAddress &address)
{
    QTcpServer probe;
    if (!probe.listen(address, 0))
        return 0;
    // The probe stops listening on return, so the port is free but not reserved; the constructor's
    // retries cover its loss.
    return probe.serverPort();
}

// A connection shows only that something answers there, not that it is smtp-sink, so callers also
// look at the process state.
bool accepting(const QHostAddress &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    const bool ok = socket.waitForConnected(200);
    socket.abort();
    return ok;
}

} // namespace

namespace {

// A loopback address of this sink's own (Linux routes all of 127/8 to the loopback device): a
// port that a test in another process took between the probe and smtp-sink's bind would
// otherwise answer for this sink, its smtp-sink having failed.
QHostAddress ownLoopbackAddress()
{
    const quint32 host = QRandomGenerator::global()->bounded(1u, 0xfffeu);
    const QHostAddress address((127u << 24) | (83u << 16) | host);
    QTcpServer probe;
    return probe.listen(address, 0) ? address : QHostAddress(QHostAddress::LocalHost);
}

} // namespace

SmtpSink::SmtpSink(const QStringList &options, bool capture) : SmtpSink(ownLoopbackAddress(), options, capture)
{
}

SmtpSink::SmtpSink(const QHostAddress &address, const QStringList &options, bool capture) : m_address(address)
{
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    // smtp-sink drops root privileges, so its dump folder must be open to that user.
    QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777));
    for (int attempt = 0; attempt < 5 && !m_started; ++attempt) {
        m_port = freePort(m_address);
        if (m_port == 0)
            break; // no such address on this machine
        QStringList args = options;
        if (v6)
            args << QStringLiteral("-6");
        // smtp-sink started as root needs a user to switch to.
        if (geteuid() == 0)
            args << QStringLiteral("-u") << QStringLiteral("nobody");
        if (capture)
            args << QStringLiteral("-d") << m_dir.filePath(QStringLiteral("msg."));
        args << server() << QStringLiteral("64");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/sbin/smtp-sink"), args);
        if (!m_process.waitForStarted(5000))
            continue;
        QElapsedTimer t;
        t.start();
        // The state check ends the wait early when smtp-sink exits, for instance because its port
        // was taken.
        while (t.elapsed() < 5000 && m_process.state() == QProcess::Running && !accepting(m_address, m_port))
            QThread::msleep(20);
        // Both must hold: with smtp-sink gone, another program could be answering on the port.
        m_started = m_process.state() == QProcess::Running && accepting(m_address, m_port);
        if (!m_started) {
            // QProcess cannot start again while its process runs, so a failed attempt is ended
            // before the next.
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

SmtpSink::~SmtpSink()
{
    // The body runs before the members are destroyed, so smtp-sink is stopped before m_dir removes
    // the folder it writes to.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QString SmtpSink::server() const
{
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    if (m_address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(m_address.toString()).arg(m_port);
    return QStringLiteral("%1:%2").arg(m_address.toString()).arg(m_port);
}

QList<QByteArray> SmtpSink::messages() const
{
    QDir dir(m_dir.path());
    // QDir::Time alone sorts newest first; Reversed turns that round.
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    QList<QByteArray> out;
    for (const QFileInfo &info : files) {
        QFile f(info.filePath());
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}

bool SmtpSink::waitForMessages(int count, int timeoutMs) const
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (messages().size() >= count)
            return true;
        QThread::msleep(20);
    }
    // One last look catches a message that came during the final sleep, and makes a timeout of 0 a
    // single check.
    return messages().size() >= count;
}

SmtpSink::Captured SmtpSink::parse(const QByteArray &dump)
{
    // smtp-sink puts X-Client-*, X-Helo-Args, X-Mail-Args and X-Rcpt-Args lines before the message.
    Captured c;
    // pos is the start of what has not been consumed yet. Each envelope line moves it past its
    // line end, and the first other line stops the loop.
    qsizetype pos = 0;
    while (pos < dump.size()) {
        const qsizetype end = dump.indexOf('\n', pos);
        const QByteArray line = dump.mid(pos, end < 0 ? -1 : end - pos).trimmed();
        if (line.startsWith("X-Client-") || line.startsWith("X-Helo-Args:") || line.startsWith("X-Mail-Args:")
            || line.startsWith("X-Rcpt-Args:")) {
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            if (line.startsWith("X-Helo-Args:"))
                c.helo = value;
            else if (line.startsWith("X-Mail-Args:"))
                c.mailFrom = value;
            else if (line.startsWith("X-Rcpt-Args:"))
                c.rcptTo << value;
            pos = end < 0 ? dump.size() : end + 1;
            continue;
        }
        break;
    }
    // Then its own Received header with its continuation lines.
    if (dump.mid(pos).startsWith("Received:")) {
        // A line starting with a tab or space continues the header, so end moves on to the last
        // such line's end. In "Received: a\n\tb\nSubject: c" it goes from 11 to 14, and the
        // message starts at 15. Only this first Received header is cut; later ones stay in the
        // message.
        qsizetype end = dump.indexOf('\n', pos);
        while (end >= 0 && end + 1 < dump.size() && (dump.at(end + 1) == '\t' || dump.at(end + 1) == ' '))
            end = dump.indexOf('\n', end + 1);
        pos = end < 0 ? dump.size() : end + 1;
    }
    c.message = dump.mid(pos);
    return c;
}
