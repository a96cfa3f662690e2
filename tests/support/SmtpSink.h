#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Postfix's smtp-sink on a free port of a loopback address of its own (127.83.x.y, or ::1 when
// asked), capturing every message to a file.
class SmtpSink
{
public:
    // Starts smtp-sink with the extra options (e.g. {"-r", "RCPT"}); started() tells whether it runs.
    // Without capture the messages are taken and dropped (for benchmarks).
    explicit SmtpSink(const QStringList &options = {}, bool capture = true);
    // The same on another loopback address (QHostAddress::LocalHostIPv6 for ::1).
    SmtpSink(const QHostAddress &address, const QStringList &options, bool capture = true);
    ~SmtpSink();

    bool started() const { return m_started; }
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>" or "[::1]:<port>", a server setting.
    QString server() const;

    // The captured transactions, oldest first as far as the files' times tell (those of one clock
    // tick may come in any order), each as smtp-sink wrote it.
    QList<QByteArray> messages() const;
    // Waits until count messages have been captured.
    bool waitForMessages(int count, int timeoutMs = 10000) const;

    // A captured transaction split into the envelope lines smtp-sink adds and the message itself
    // (with LF line ends and the dot-stuffing undone, as smtp-sink stores it).
    struct Captured
    {
        QByteArray helo;
        QByteArray mailFrom;
        QList<QByteArray> rcptTo;
        QByteArray message;
    };
    static Captured parse(const QByteArray &dump);

private:
    QHostAddress m_address;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_started = false;
};
