#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A real SMTP server in Python (aiosmtpd) on a free loopback port, for behaviour smtp-sink does
// not show: tests/app/refusing_smtpd.py refuses every address with "refused" in it (550 5.1.1),
// tests/app/auth_smtpd.py takes one login. The script prints "ready" once it listens and runs
// until its standard input closes.
class PythonSmtpServer
{
public:
    // script: a path below the source tree, e.g. "tests/app/refusing_smtpd.py".
    explicit PythonSmtpServer(const QString &script, const QStringList &arguments = {});
    ~PythonSmtpServer();
    PythonSmtpServer(const PythonSmtpServer &) = delete;
    PythonSmtpServer &operator=(const PythonSmtpServer &) = delete;

    bool started() const { return m_started; }
    // "127.0.0.1:<port>", the value for a Server property.
    QString server() const;
    // What the server printed since it was ready, line by line.
    QStringList said();

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_started = false;
};
