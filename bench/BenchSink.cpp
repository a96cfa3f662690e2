/*
 * Picks a free loopback port, starts smtp-sink on it and polls until it accepts a connection, all
 * in the constructor; the destructor ends the process.
 */
#include "BenchSink.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

SinkProcess::SinkProcess(const QStringList &options)
{
    {
        // Port 0 lets the system choose. The block ends the probe, which frees the port for
        // smtp-sink to bind.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    QStringList arguments = options;
    // Started as root, smtp-sink requires a user to switch to.
    if (::geteuid() == 0)
        arguments << QStringLiteral("-u") << QStringLiteral("nobody");
    arguments << QStringLiteral("127.0.0.1:%1").arg(m_port) << QStringLiteral("256");
    m_process.start(QStringLiteral("/usr/sbin/smtp-sink"), arguments);
    m_process.waitForStarted(5000);
    for (int i = 0; i < 250 && m_process.state() == QProcess::Running; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200)) {
            m_started = true;
            break;
        }
        QThread::msleep(20);
    }
}

SinkProcess::~SinkProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}
