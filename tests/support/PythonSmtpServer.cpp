/*
 * Runs a Python script as a child process and follows it through its standard streams. The
 * constructor blocks until the script prints "ready" or ten seconds have passed.
 */
#include "PythonSmtpServer.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDebug>

PythonSmtpServer::PythonSmtpServer(const QString &script, const QStringList &arguments)
{
    m_port = TestSupport::freePort();
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{TestSupport::sourceDir() + QLatin1Char('/') + script, QString::number(m_port)} + arguments);
    QDeadlineTimer deadline(10000);
    // Lines already buffered are checked first, as waitForReadyRead waits for new data only.
    while (!m_started && !deadline.hasExpired()
           && (m_process.canReadLine() || m_process.waitForReadyRead(int(deadline.remainingTime())))) {
        while (!m_started && m_process.canReadLine())
            m_started = m_process.readLine().trimmed() == "ready";
    }
    if (!m_started)
        qWarning() << m_process.readAllStandardError();
}

PythonSmtpServer::~PythonSmtpServer()
{
    // The closed input tells the script to end; kill is for one that does not.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished();
}

QString PythonSmtpServer::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QStringList PythonSmtpServer::said()
{
    QStringList lines;
    // Stops after 200 ms of silence; anything printed later is left for the next call.
    while (m_process.waitForReadyRead(200) || m_process.canReadLine()) {
        while (m_process.canReadLine())
            lines << QString::fromUtf8(m_process.readLine()).trimmed();
    }
    return lines;
}
