/*
 * Runs smtp-sink as a child process and turns its dump files into bytes that can be compared with
 * what a client sent. start() finds a free port, launches the program and polls until a connection
 * succeeds; the destructor ends the process through stop(). For a comparison, sinkDumpMessage()
 * strips the sink's own headers from a dump, while sinkDumpOf() computes the expected text from
 * the wire bytes.
 */
#include "SmtpSink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

bool SmtpSink::available()
{
    return QFileInfo(program()).isExecutable();
}

SmtpSink::~SmtpSink()
{
    stop();
}

bool SmtpSink::start(const QStringList &options, bool dump)
{
    QStringList arguments;
    // The sink refuses to keep super-user rights (CI runs as root).
    if (::geteuid() == 0)
        arguments << QStringLiteral("-u") << QStringLiteral("nobody");
    // QTemporaryDir creates its directory for the owner alone, so a sink running as nobody could
    // not write there.
    if (dump) {
        ::chmod(QFile::encodeName(m_dumpDir.path()).constData(), 0777);
        arguments << QStringLiteral("-d") << m_dumpDir.filePath(QStringLiteral("msg."));
    }
    arguments << options;

    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            // The probe closes at the end of this block to free the port for the sink. Another
            // process may grab it in between, hence the repeated attempts with a new port.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(), arguments + QStringList{QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("64")});
        if (!m_process.waitForStarted(5000)) {
            m_error = m_process.errorString();
            return false;
        }
        QDeadlineTimer deadline(5000);
        // A sink that exits early ends the polling at once instead of using up the five seconds.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200)) {
                socket.abort();
                return true;
            }
            QThread::msleep(20);
        }
        m_error = QString::fromLocal8Bit(m_process.readAll());
        stop();
    }
    return false;
}

void SmtpSink::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QStringList SmtpSink::dumps() const
{
    QDir dir(m_dumpDir.path());
    QStringList files;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed))
        files << info.filePath();
    return files;
}

QByteArray sinkDumpMessage(const QByteArray &dump)
{
    // The sink's own headers end with its three-line Received header.
    qsizetype at = dump.indexOf("\nReceived: ");
    if (at < 0)
        return {};
    at = dump.indexOf('\n', at + 1) + 1;
    // Continuation lines of the folded header begin with a tab; the first line without one starts
    // the message.
    while (at < dump.size() && dump.at(at) == '\t')
        at = dump.indexOf('\n', at) + 1;
    QByteArray message = dump.mid(at);
    if (message.endsWith('\n'))
        message.chop(1);
    return message;
}

QByteArray sinkDumpOf(const QByteArray &wireData)
{
    QByteArray out;
    out.reserve(wireData.size());
    qsizetype start = 0;
    while (start < wireData.size()) {
        qsizetype end = wireData.indexOf("\r\n", start);
        if (end < 0)
            end = wireData.size();
        QByteArray line = wireData.mid(start, end - start);
        // One dot goes from each line that has one: "..a" becomes ".a".
        if (line.startsWith('.'))
            line.remove(0, 1);
        line.replace('\r', QByteArray());
        out += line;
        out += '\n';
        start = end + 2;
    }
    return out;
}
