#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Postfix's smtp-sink on a free loopback port, started with the given options and stopped
// on destruction. With dumping on, every mail transaction lands in a file of dumpDir().
class SmtpSink
{
public:
    static QString program() { return QStringLiteral("/usr/sbin/smtp-sink"); }
    static bool available();

    SmtpSink() = default;
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    // Starts the sink and waits until it accepts connections; false (see error()) otherwise.
    bool start(const QStringList &options, bool dump);
    void stop();
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString dumpDir() const { return m_dumpDir.path(); }
    // The dump files written so far, oldest first.
    QStringList dumps() const;
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QTemporaryDir m_dumpDir;
    quint16 m_port = 0;
    QString m_error;
};

// The message part of an smtp-sink dump (what follows its own headers), with the dump's
// trailing empty line removed.
QByteArray sinkDumpMessage(const QByteArray &dump);
// What smtp-sink's dump holds for message data sent as these bytes: lines as received,
// leading dot of a stuffed line removed, CR dropped, each line ended by LF.
QByteArray sinkDumpOf(const QByteArray &wireData);
