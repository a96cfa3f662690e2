#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// An SMTP peer on 127.0.0.1 (port 0) that plays one script per connection, on the test's
// own event loop. Steps:
//   "S: text"   send text and CR LF (consecutive S: steps leave in one write)
//   "S~ bytes"  send bytes with \r \n \0 \\ escapes and no line end, then pause 40 ms, so
//               what follows arrives in a later TCP segment
//   "C: line"   expect this client line ("C: *" takes any line)
//   "D:"        take message data up to CR LF "." CR LF (kept in data())
//   "T: n/ms"   from here on read at most n bytes every ms milliseconds (a slow reader)
//   "H:"        stop reading altogether (a stalled server)
//   "W: ms"     wait
//   "X:"        close the connection
// After the last step the server keeps the connection open and answers nothing.
class ScriptedServer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedServer(QObject *parent = nullptr);

    // Script for the next connection(s); the last one set is reused.
    void setScript(const QStringList &script) { m_script = script; }
    quint16 port() const { return m_server.serverPort(); }
    // Keeps the system's receive buffer of later connections this small, so a slow reader
    // is felt by the client at once instead of after megabytes of buffering.
    void setReceiveBufferSize(int bytes);
    // "127.0.0.1:<port>", the value for a Server property.
    QString address() const;

    // Every client line read by C: steps, over all connections.
    const QStringList &received() const { return m_received; }
    // The content of each D: step (everything before the final "." CR LF).
    const QList<QByteArray> &data() const { return m_data; }
    // Deviations from the script ("step 3: expected ..., got ...").
    const QStringList &mismatches() const { return m_mismatches; }
    int connections() const { return m_connections; }
    // True once the current connection's script has run to its end.
    bool scriptDone() const { return m_step >= m_script.size(); }
    // True once the client has closed the current connection (or it was closed by X:).
    bool clientGone() const { return m_gone; }

private:
    void accept();
    void run();
    bool takeLine(QByteArray &line);
    bool takeData();
    void drainThrottled();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QStringList m_script;
    qsizetype m_step = 0;
    bool m_paused = false;
    bool m_gone = false;
    QByteArray m_in;
    QByteArray m_pendingData;
    qint64 m_throttleBytes = 0;
    QTimer m_throttle;
    bool m_hold = false;
    QStringList m_received;
    QList<QByteArray> m_data;
    QStringList m_mismatches;
    int m_connections = 0;
};
