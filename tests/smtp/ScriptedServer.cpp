/*
 * Plays a list of step strings against one TCP client, driven by Qt signals and timers instead of
 * blocking calls. accept() rewinds the script and calls run(), which works forward from m_step
 * until a step lacks input or has to pause. A readyRead signal, drainThrottled() or a single-shot
 * timer then calls run() again, and it resumes at m_step. Client bytes gather in m_in, from which
 * takeLine() and takeData() cut complete units. A client in the same thread must let the event
 * loop run while it waits, or the script stands still.
 */
#include "ScriptedServer.h"

#include <QHostAddress>

#include <sys/socket.h>

namespace {

// A backslash before any other character yields that character, and a lone one at the end is kept.
// The six characters a\0b\n become four bytes: a, NUL, b, LF.
QByteArray unescape(const QString &text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size()) {
            const char c = in[++i];
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == '0' ? '\0' : c;
        } else {
            out += in[i];
        }
    }
    return out;
}

} // namespace

ScriptedServer::ScriptedServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_throttle, &QTimer::timeout, this, &ScriptedServer::drainThrottled);
}

// Accepted sockets inherit the option from the listening socket, so call this before the client
// connects.
void ScriptedServer::setReceiveBufferSize(int bytes)
{
    ::setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

QString ScriptedServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void ScriptedServer::accept()
{
    while (QTcpSocket *next = m_server.nextPendingConnection()) {
        // A new connection replaces the old one. abort() can emit disconnected, which sets m_gone,
        // so the flag is cleared only afterwards.
        if (m_socket) {
            m_socket->abort();
            m_socket->deleteLater();
        }
        m_socket = next;
        ++m_connections;
        m_step = 0;
        m_paused = false;
        m_gone = false;
        m_hold = false;
        m_in.clear();
        m_pendingData.clear();
        m_throttle.stop();
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(m_socket, &QTcpSocket::readyRead, this, &ScriptedServer::run);
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { m_gone = true; });
        // A script that begins with S: must speak first, without waiting for client bytes.
        run();
    }
}

bool ScriptedServer::takeLine(QByteArray &line)
{
    // While throttled or held, the bytes stay in the socket; otherwise this read would defeat the
    // slow reader.
    if (!m_hold && m_throttleBytes == 0)
        m_in += m_socket->readAll();
    const qsizetype lf = m_in.indexOf('\n');
    if (lf < 0)
        return false;
    line = m_in.left(lf);
    if (line.endsWith('\r'))
        line.chop(1);
    m_in.remove(0, lf + 1);
    return true;
}

bool ScriptedServer::takeData()
{
    if (!m_hold && m_throttleBytes == 0)
        m_in += m_socket->readAll();
    static const QByteArray end("\r\n.\r\n");
    // The data begins right after the DATA reply, so a lone "." line at its start ends it too.
    if (m_in.startsWith(".\r\n")) {
        m_data.append(QByteArray());
        m_in.remove(0, 3);
        return true;
    }
    const qsizetype at = m_in.indexOf(end);
    if (at < 0)
        return false;
    // Keeps the CR LF that ends the last line: for "a\r\n.\r\n" the match is at 1, three bytes are
    // stored and six removed.
    m_data.append(m_in.left(at + 2));
    m_in.remove(0, at + end.size());
    return true;
}

void ScriptedServer::drainThrottled()
{
    if (!m_socket)
        return;
    m_in += m_socket->read(m_throttleBytes);
    run();
}

void ScriptedServer::run()
{
    if (!m_socket || m_paused)
        return;
    QByteArray batch;
    auto flush = [&] {
        if (!batch.isEmpty()) {
            m_socket->write(batch);
            m_socket->flush();
            batch.clear();
        }
    };
    while (m_step < m_script.size()) {
        const QString step = m_script.at(m_step);
        const QString kind = step.left(2);
        const QString arg = step.mid(3);
        if (kind == QLatin1String("S:")) {
            batch += arg.toLatin1() + "\r\n";
        } else if (kind == QLatin1String("S~")) {
            batch += unescape(arg);
            flush();
            ++m_step;
            m_paused = true;
            QTimer::singleShot(40, this, [this] {
                m_paused = false;
                run();
            });
            return;
        } else if (kind == QLatin1String("C:")) {
            // Pending replies must leave before the wait, because the client may be waiting for
            // them.
            flush();
            QByteArray line;
            // m_step stays put, so the next run() tries this same step again.
            if (!takeLine(line))
                return;
            const QString got = QString::fromLatin1(line);
            m_received.append(got);
            if (arg != QLatin1String("*") && got != arg)
                m_mismatches.append(QStringLiteral("step %1: expected \"%2\", got \"%3\"").arg(m_step).arg(arg, got));
        } else if (kind == QLatin1String("D:")) {
            flush();
            if (!takeData())
                return;
        } else if (kind == QLatin1String("T:")) {
            const QStringList parts = arg.split(QLatin1Char('/'));
            m_throttleBytes = parts.value(0).toLongLong();
            m_socket->setReadBufferSize(m_throttleBytes);
            m_throttle.start(parts.value(1).toInt());
        } else if (kind == QLatin1String("H:")) {
            flush();
            m_hold = true;
            // With Qt's buffer this small the kernel's buffer fills up, and the client's sends
            // come to a halt.
            m_socket->setReadBufferSize(1);
        } else if (kind == QLatin1String("W:")) {
            flush();
            // Advanced before returning, since the timer's run() would otherwise repeat the wait.
            ++m_step;
            m_paused = true;
            QTimer::singleShot(arg.toInt(), this, [this] {
                m_paused = false;
                run();
            });
            return;
        } else if (kind == QLatin1String("X:")) {
            flush();
            ++m_step;
            m_socket->disconnectFromHost();
            m_gone = true;
            return;
        }
        ++m_step;
    }
    flush();
}
