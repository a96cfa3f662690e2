#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// smtp-sink on a free loopback port, without capturing (capturing would measure the disk);
// options go before the address (e.g. -w to delay replies).
class SinkProcess
{
public:
    explicit SinkProcess(const QStringList &options = {});
    ~SinkProcess();
    SinkProcess(const SinkProcess &) = delete;
    SinkProcess &operator=(const SinkProcess &) = delete;

    bool started() const { return m_started; }
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_started = false;
};
