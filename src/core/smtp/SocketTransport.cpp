/*
 * Makes blocking calls out of a non-blocking channel. Open resolves host and port and creates the
 * socket, ConnectSocket tries the resolved addresses in turn, and the send and read methods then
 * exchange CRLF-ended lines. Where one of them has to wait, it runs an event loop in WaitUntil;
 * channel signals, the look-up, the timer and Cancel only set flags and wake that loop. The
 * waiting method then reads the flags and raises the error itself. Open has to come before
 * ConnectSocket, which needs its address list and channel.
 */
#include "core/smtp/SocketTransport.h"

#include "core/platform/NumberedStrings.h"
#include "core/platform/Windows1252.h"
#include "core/smtp/PosixSocketChannel.h"
#include "core/smtp/SystemError.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QScopeGuard>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace {

// Room requested from the socket per receive: a whole reply usually arrives in one call.
constexpr qint64 ReceiveChunk = 16384;

// Pure ASCII takes the direct conversion at the end; the first byte of 0x80 or more hands the
// whole line, not just the rest, to the UTF-8 or Windows-1252 decoder.
QString decodeLine(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return TextDecoding::decodeUtf8OrWindows1252(QByteArray(data, size));
    }
    return QString::fromLatin1(data, size);
}

} // namespace

SocketTransport::SocketTransport(QObject *owner) : QObject(owner)
{
    // One tick per second, so the time-out counted down in TimerTick is in seconds.
    m_timeOutTimer.setInterval(1000);
    m_timeOutTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_timeOutTimer, &QTimer::timeout, this, &SocketTransport::TimerTick);
    // Each tick ends the current loop pass so that WaitUntil tests its condition again. The first
    // tick that finds no wait running stops the timer.
    m_recheck.setInterval(WaitRecheckMs);
    connect(&m_recheck, &QTimer::timeout, this, [this] {
        if (m_waitLoop)
            m_waitLoop->quit();
        else
            m_recheck.stop();
    });
}

SocketTransport::~SocketTransport()
{
    // Comes first so that no look-up result is delivered to an object that is being destroyed.
    AbandonLookup();
    // No events from here: the handlers' owners may already be gone.
    if (m_channel)
        m_channel->Close();
    if (!m_traceFile.isEmpty())
        SaveTrace();
}

// Tells whether a socket handle exists, not whether the peer has accepted: between CreateSocket
// and the end of ConnectSocket this can already be true.
bool SocketTransport::Connected() const
{
    return m_channel && m_channel->Handle() >= 0;
}

qintptr SocketTransport::SocketHandle() const
{
    return m_channel ? m_channel->Handle() : -1;
}

void SocketTransport::ResetState()
{
    m_canceled = false;
    m_timedOut = false;
    m_errorPending = false;
    m_linkLost = false;
    m_hostResolved = false;
    m_serviceResolved = false;
    m_connectDone = false;
    m_dataReady = false;
    m_peerClosed = false;
    m_writable = false;
    m_connecting = false;
    // Only forgets the request number and aborts nothing. A look-up still running must go through
    // AbandonLookup first, which needs that number.
    m_asyncRequest = 0;
}

void SocketTransport::CheckServer()
{
    if (m_server.isEmpty())
        RaiseSocketError(NumberedStrings::ServerRequired);
}

// The port stays null when the server text names none. "[::1]:587" gives host "::1" and port
// "587"; "mail.example.com:25" splits at its only colon.
void SocketTransport::SplitServer(QString &host, QString &port) const
{
    host = m_server;
    port = QString();
    if (m_server.startsWith(QLatin1Char('['))) {
        // "[v6]" or "[v6]:port"; anything else after the bracket leaves no valid host.
        const qsizetype close = m_server.indexOf(QLatin1Char(']'));
        if (close < 0)
            return;
        if (close + 1 == m_server.size()) {
            host = m_server.mid(1, close - 1);
        } else if (m_server.at(close + 1) == QLatin1Char(':')) {
            host = m_server.mid(1, close - 1);
            port = m_server.mid(close + 2);
        }
        return;
    }
    // Several colons alone don't make an IPv6 address: "host:25:x" fails the address test below
    // and splits at the first colon into "host" and "25:x", which PortPart then reads as 0.
    const qsizetype colon = m_server.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    // A bare IPv6 address has colons of its own and no port.
    if (m_server.indexOf(QLatin1Char(':'), colon + 1) >= 0
        && QHostAddress(m_server).protocol() == QAbstractSocket::IPv6Protocol)
        return;
    host = m_server.left(colon);
    port = m_server.mid(colon + 1);
}

QString SocketTransport::HostPart() const
{
    QString host, port;
    SplitServer(host, port);
    return host;
}

// Gives 0 for a missing port and for text that is not a number alike; ResolvePort then moves on to
// its other sources.
int SocketTransport::PortPart() const
{
    QString host, port;
    SplitServer(host, port);
    if (port.isNull())
        return 0;
    bool ok = false;
    const int number = port.toInt(&ok, 10);
    return ok ? number : 0;
}

void SocketTransport::Open()
{
    // The handler runs before the check, so a server name it sets is the one checked and resolved.
    if (OnOpen)
        OnOpen(this);
    CheckServer();
    // The system's socket layer needs no start-up; the count is kept for symmetry with clean-up.
    ++m_startupCount;
    m_localHostName = QHostInfo::localHostName();
    if (m_localHostName.isEmpty())
        m_localHostName = HostPart();
    ResolveHost();
    ResolvePort();
    CreateSocket();
}

// Fills m_hostAddresses with at least one address or raises. Numeric addresses are taken directly;
// other text goes to an asynchronous look-up that this method waits for.
void SocketTransport::ResolveHost()
{
    const QString hostText = HostPart();
    const QByteArray host = hostText.toLatin1();
    m_hostAddresses.clear();
    m_hostAddress = ::inet_addr(host.constData());
    if (m_hostAddress != INADDR_NONE) {
        m_hostAddresses.append(QHostAddress(ntohl(m_hostAddress)));
        return;
    }
    QHostAddress literal;
    if (hostText.contains(QLatin1Char(':')) && literal.setAddress(hostText)
        && literal.protocol() == QAbstractSocket::IPv6Protocol) {
        // m_hostAddress stays INADDR_NONE here, as an IPv6 address has no 32-bit form.
        m_hostAddresses.append(literal);
        return;
    }

    m_lookedUpAddresses.clear();
    m_hostResolved = false;
    m_asyncRequest = QHostInfo::lookupHost(HostPart(), this, [this](const QHostInfo &info) { HostLookedUp(info); });
    if (m_asyncRequest == 0)
        m_asyncRequest = -1; // keep "a request is pending" true for the rare id 0
    ArmTimeOut();
    // The wait ends on a result, a time-out or a cancel. Timer and request are cleared before
    // anything is raised, so neither outlives this call.
    WaitUntil([this] { return m_hostResolved || m_timedOut || m_canceled; });
    StopTimeOut();
    AbandonLookup();
    if (m_errorPending)
        RaiseSocketError(m_errorCode);
    if (m_timedOut)
        RaiseTimeOut();
    if (m_canceled)
        RaiseCanceled();
    TakePendingEvents();

    // The broadcast address names no host to connect to.
    for (const QHostAddress &address : std::as_const(m_lookedUpAddresses)) {
        if (address != QHostAddress(QHostAddress::Broadcast))
            m_hostAddresses.append(address);
    }
    if (m_hostAddresses.isEmpty())
        RaiseSocketError(NumberedStrings::ErrorResolvingHost);
    m_hostAddressText = m_hostAddresses.first().toString();
    // m_hostAddress gets the first IPv4 address in network order. With IPv6 addresses alone it
    // keeps INADDR_NONE, and only the list is of use.
    for (const QHostAddress &address : std::as_const(m_hostAddresses)) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            m_hostAddress = htonl(address.toIPv4Address());
            break;
        }
    }
}

// Runs inside ResolveHost's wait. It records the outcome and wakes the wait; the error is raised
// by ResolveHost, not from within the event loop.
void SocketTransport::HostLookedUp(const QHostInfo &info)
{
    m_asyncRequest = 0;
    int code = SystemError::fromHostLookup(info.error());
    // Qt's own words for a name that is not known; the resolver's for everything else.
    const QString words = info.error() == QHostInfo::HostNotFound ? SystemError::text(code) : info.errorString();
    m_lookupErrorText = HostPart().isEmpty() ? info.errorString() : QStringLiteral("%1 looking up %2").arg(words, HostPart());
    if (code == 0) {
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol)
                m_lookedUpAddresses.append(address);
        }
        // A look-up that succeeds without an IPv4 or IPv6 address counts as a failure. EAI_NODATA
        // is one of the codes for which SocketErrorText returns the look-up text set next.
        code = m_lookedUpAddresses.isEmpty() ? EAI_NODATA : 0;
        m_lookupErrorText = QStringLiteral("No address found looking up %1").arg(HostPart());
    }
    SetErrorState(code);
    m_hostResolved = true;
    Stir();
}

// The first source that gives a port wins: the server text, then ImpliedPort, then the services
// database, and last m_defaultPort.
void SocketTransport::ResolvePort()
{
    const quint16 fromServer = static_cast<quint16>(PortPart() & 0xFFFF);
    if (fromServer != 0) {
        m_port = fromServer;
        return;
    }
    if (const quint16 implied = ImpliedPort()) {
        m_port = implied;
        return;
    }
    if (m_serviceName.isEmpty())
        RaiseSocketError(NumberedStrings::ServiceNameRequired);
    if (m_canceled)
        RaiseCanceled();

    // The services database is a local file: the look-up finishes at once.
    const QByteArray name = m_serviceName.toLatin1();
    servent entry{};
    servent *found = nullptr;
    char buffer[1024];
    const int rc = ::getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof buffer, &found);
    m_serviceResolved = true;
    // An unknown service and an entry too large for the buffer both end in the default port,
    // without an error. A found s_port is in network order, hence ntohs.
    if (rc != 0 || !found)
        m_port = m_defaultPort;
    else
        m_port = ntohs(static_cast<quint16>(found->s_port));
}

std::unique_ptr<SocketChannel> SocketTransport::CreateChannel()
{
    return std::make_unique<PosixSocketChannel>();
}

void SocketTransport::CreateSocket()
{
    // Bytes left from an earlier connection must not be read as replies of the new one.
    // ConnectSocket also comes through here for each further address.
    m_input.clear();
    m_inputStart = 0;
    m_channel = CreateChannel();
    connect(m_channel.get(), &SocketChannel::Readable, this, &SocketTransport::ChannelReadable);
    connect(m_channel.get(), &SocketChannel::Writable, this, &SocketTransport::ChannelWritable);
    const int code = m_channel->Create();
    if (code != 0) {
        // A channel without a socket is dropped, so Connected answers false and later calls see
        // that there is none.
        m_channel.reset();
        RaiseSocketError(code);
    }
}

void SocketTransport::ConnectSocket()
{
    if (m_canceled)
        RaiseCanceled();
    if (!m_channel)
        RaiseSocketError(ENOTSOCK);
    if (m_hostAddresses.isEmpty())
        RaiseSocketError(NumberedStrings::ErrorResolvingHost);
    // Each address gets its own full time-out. With two addresses, a refusal by the first leads to
    // a new socket and a try of the second, and only the second's failure is raised.
    for (qsizetype i = 0;; ++i) {
        const int code = TryConnect(m_hostAddresses.at(i));
        if (code == 0)
            return;
        // The last address's failure is the one reported; a TLS failure is the server's
        // certificate or handshake, which another address of it would not mend.
        if (i + 1 == m_hostAddresses.size() || code == SocketChannel::TlsFailure) {
            if (code == ConnectTimedOut)
                RaiseTimeOut();
            RaiseConnectFailure(code);
        }
        // The next address on a new socket: a failed connect leaves its socket unusable.
        m_timedOut = false;
        // TryConnect's wait also ends on a pending error or a time-out, so flags left from the
        // failed attempt would cut the next one short.
        SetErrorState(0);
        CreateSocket();
    }
}

// Returns 0, an error number or ConnectTimedOut and leaves it to ConnectSocket whether to go on to
// another address. Only a cancel is raised from here, since it ends all attempts.
int SocketTransport::TryConnect(const QHostAddress &address)
{
    m_connectDone = false;
    // The brackets keep an IPv6 address apart from its port, as in "[::1]:587".
    m_peerText = (address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(address.toString())
                                                                      : address.toString())
                + QLatin1Char(':') + QString::number(m_port);
    ArmTimeOut();
    const int code = m_channel->Connect(address, m_port);
    if (code == 0) {
        m_connectDone = true;
    } else if (code == EWOULDBLOCK) {
        // Tells ChannelWritable to take the next signal as the outcome of the connect instead of
        // as room to send.
        m_connecting = true;
        m_channel->WatchWritable();
        // A refused or unreachable peer ends the wait at once with its error.
        WaitUntil([this] { return m_connectDone || m_canceled || m_timedOut || m_errorPending; });
    } else {
        StopTimeOut();
        return code;
    }
    StopTimeOut();
    m_connecting = false;
    if (m_canceled)
        RaiseCanceled();
    if (m_timedOut)
        return ConnectTimedOut;
    if (!m_connectDone && m_errorPending)
        return m_errorCode;
    return 0;
}

void SocketTransport::RaiseConnectFailure(int code)
{
    m_linkLost = true;
    if (code == SocketChannel::TlsFailure)
        RaiseSocketError(code); // says what was wrong with the handshake, and closes
    QString msg = SocketErrorText(code);
    // Named with the peer: which of the server's addresses refused, or could not be reached.
    if (!m_peerText.isEmpty())
        msg += (code == ECONNREFUSED ? QStringLiteral(" by ") : QStringLiteral(" connecting to ")) + m_peerText;
    // Like a time-out, a connection that never came up leaves no socket behind.
    Fail(ESocketError(msg), AfterFailure::Close);
}

// Returns true once the channel has taken all bytes. False means a time-out or a cancel stopped
// it, and the caller must look at the flags and raise; other errors are raised here.
bool SocketTransport::SendBytes(const char *data, qint64 size, bool rearmOnProgress, bool moreFollows)
{
    qint64 sent = 0;
    bool armed = false;
    for (;;) {
        if (sent < size) {
            int code = 0;
            qint64 n = -1;
            if (m_channel)
                n = moreFollows ? m_channel->SendMore(data + sent, size - sent, code)
                                : m_channel->Send(data + sent, size - sent, code);
            if (!m_channel)
                code = ENOTSOCK;
            if (n < 0) {
                // Cancel closes the socket, which can make a send fail. That error is passed over
                // so that the caller reports the cancel instead.
                if (code != EWOULDBLOCK && !m_canceled) {
                    m_linkLost = true;
                    // A server may send a final reply and then reset the connection. It is read
                    // before the error is raised, so that ReplyReceived still gets to see it.
                    if (code == ECONNRESET || code == ECONNABORTED)
                        TakeLastWords();
                    RaiseSocketError(code);
                }
            } else {
                // A part may be taken: after 1000 of 1500 bytes, the next pass sends 500 from
                // offset 1000. With rearmOnProgress the time-out limits each stall; without it,
                // the whole transfer from the first wait on.
                sent += n;
                if (armed && rearmOnProgress && n > 0)
                    ArmTimeOut();
            }
        }
        if (sent >= size || m_timedOut || m_canceled || !m_channel)
            break;
        if (!armed) {
            ArmTimeOut();
            armed = true;
        }
        // Cleared before the watch is set, or a signal from an earlier pass would end the wait at
        // once.
        m_writable = false;
        m_channel->WatchWritable();
        WaitUntil([this] { return m_writable || m_timedOut || m_canceled; });
    }
    StopTimeOut();
    return sent >= size;
}

// Called just before SendBytes raises a reset, so it raises no errors of its own: a failed
// receive, an overlong line or one with a NUL merely ends the reading.
void SocketTransport::TakeLastWords()
{
    // What the peer managed to send before the reset is still queued: read it without waiting.
    for (;;) {
        if (!m_channel)
            break;
        const qsizetype had = m_input.size();
        // The buffer grows by a full chunk for the receive and is cut back to what really arrived.
        m_input.resize(had + ReceiveChunk);
        int code = 0;
        const qint64 n = m_channel->Receive(m_input.data() + had, ReceiveChunk, code);
        m_input.resize(had + (n > 0 ? n : 0));
        if (n <= 0)
            break;
    }
    // Only lines that have their LF are handed on; an unfinished rest stays in the buffer.
    for (;;) {
        const qsizetype lf = m_input.indexOf('\n', m_inputStart);
        if (lf < 0)
            break;
        QByteArray bytes = m_input.mid(m_inputStart, lf - m_inputStart);
        m_inputStart = lf + 1;
        while (bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.size() > MaxLineOctets || bytes.contains('\0'))
            break;
        const QString line = decodeLine(bytes.constData(), bytes.size());
        AddTrace(line);
        ReplyReceived(line);
    }
}

void SocketTransport::SendLine(const QString &line)
{
    SendSecretLine(line, line);
}

// Sends line but traces traceText, so a password can go to the server without entering the trace
// file. SendLine passes the same text for both.
void SocketTransport::SendSecretLine(const QString &line, const QString &traceText)
{
    // A line break inside the text would end the command early, and the server would take the rest
    // as a second command.
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
        RaiseSocketErrorText(QStringLiteral("Command line holds a CR or LF character and was not sent"));
    // UTF-8: the one 8-bit form a server can take in an address (SMTPUTF8).
    QByteArray data = line.toUtf8();
    data.append("\r\n", 2);
    // The result can be ignored, as a false return shows in one of the two flags tested next.
    SendBytes(data.constData(), data.size(), false);
    if (m_timedOut)
        RaiseTimeOut();
    if (m_canceled)
        RaiseCanceled();
    AddTrace(traceText);
}

// Returns one line without its line end and leaves further bytes for the next call. With
// "250-a\r\n250 b\r\n" buffered, the first call gives "250-a" and moves m_inputStart to 7; the
// second gives "250 b" without touching the socket and empties the buffer.
void SocketTransport::ReadLine(QString &line)
{
    line.clear();
    // Whatever way the read ends: stop the timer and trace what was read.
    const auto finish = qScopeGuard([this, &line] {
        StopTimeOut();
        AddTrace(line);
    });

    qsizetype lineEnd = -1;
    bool armed = false;
    while (!m_canceled && !m_timedOut) {
        const char *start = m_input.constData() + m_inputStart;
        const qsizetype buffered = m_input.size() - m_inputStart;
        if (const void *lf = std::memchr(start, '\n', static_cast<size_t>(buffered))) {
            lineEnd = m_inputStart + (static_cast<const char *>(lf) - start);
            break;
        }
        // A line of MaxLineOctets and a CR still awaiting its LF is the most that can be pending.
        if (buffered > MaxLineOctets + 1)
            RaiseSocketErrorText(QStringLiteral("Reply line longer than %1 octets").arg(MaxLineOctets));
        if (!m_channel)
            RaiseSocketError(ENOTSOCK);

        // Consumed bytes are removed only once no full line is left, so reading several buffered
        // lines moves no memory.
        if (m_inputStart > 0) {
            m_input.remove(0, m_inputStart);
            m_inputStart = 0;
        }
        const qsizetype had = m_input.size();
        m_input.resize(had + ReceiveChunk);
        int code = 0;
        const qint64 n = m_channel->Receive(m_input.data() + had, ReceiveChunk, code);
        m_input.resize(had + (n > 0 ? n : 0));
        if (n > 0) {
            // New bytes restart the countdown: the time-out limits the silence between receives,
            // not the time for the whole line.
            if (armed)
                ArmTimeOut();
            continue;
        }
        // The peer has closed. Leftover bytes without an LF are not returned as a line; the closed
        // connection is raised at the end.
        if (n == 0) {
            m_peerClosed = true;
            break;
        }
        if (code != EWOULDBLOCK) {
            if (m_canceled)
                break;
            m_linkLost = true;
            RaiseSocketError(code);
        }
        // The timer starts only when nothing is there to read, and later passes of the same call
        // don't start it anew without progress.
        if (!armed) {
            ArmTimeOut();
            armed = true;
        }
        m_dataReady = false;
        m_channel->WatchReadable();
        WaitUntil([this] { return m_dataReady || m_canceled || m_timedOut || m_errorPending; });
        // A cancel or time-out goes before a pending error; both leave the loop and are raised
        // below.
        if (m_errorPending && !m_canceled && !m_timedOut) {
            m_linkLost = true;
            RaiseSocketError(m_errorCode);
        }
    }

    if (lineEnd >= 0) {
        const char *begin = m_input.constData() + m_inputStart;
        qsizetype length = lineEnd - m_inputStart;
        while (length > 0 && begin[length - 1] == '\r')
            --length;
        // A line that arrived together with its LF skips the length test in the loop, so it is
        // tested here. Both tests come before the buffer changes, because begin points into it.
        const bool tooLong = length > MaxLineOctets;
        const bool holdsNul = QByteArrayView(begin, length).contains('\0');
        line = decodeLine(begin, length);
        // The line is consumed before either error is raised, so a further read starts after it
        // instead of meeting it again.
        m_inputStart = lineEnd + 1;
        if (m_inputStart == m_input.size()) {
            m_input.resize(0);
            m_inputStart = 0;
        }
        if (tooLong)
            RaiseSocketErrorText(QStringLiteral("Reply line longer than %1 octets").arg(MaxLineOctets));
        if (holdsNul)
            RaiseSocketErrorText(QStringLiteral("Reply line holds a NUL byte"));
        ReplyReceived(line);
    }
    if (m_timedOut)
        RaiseTimeOut();
    if (m_canceled)
        RaiseCanceled();
    if (lineEnd < 0 && m_peerClosed) {
        m_linkLost = true;
        RaiseSocketError(NumberedStrings::ConnectionClosedByServer);
    }
}

// Does nothing without an open socket, so a repeated call fires no second pair of events.
// OnClosing still sees the socket open, OnClosed no longer does. Input not yet read is discarded.
void SocketTransport::Close()
{
    if (!Connected())
        return;
    if (OnClosing)
        OnClosing(this);
    m_channel->Close();
    m_input.clear();
    m_inputStart = 0;
    if (OnClosed)
        OnClosed(this);
}

// Raises nothing itself: the flag makes the waiting method raise once its loop has ended. The flag
// stays set after this call, and ResetState clears it.
void SocketTransport::Cancel()
{
    m_canceled = true;
    Stir();
    if (OnCancel)
        OnCancel(this);
    AbandonLookup();
    Close();
}

void SocketTransport::AbandonLookup()
{
    if (m_asyncRequest != 0) {
        // A value of -1 stands for a pending request without a usable id, so there is nothing to
        // pass to Qt.
        if (m_asyncRequest > 0)
            QHostInfo::abortHostLookup(m_asyncRequest);
        m_asyncRequest = 0;
    }
}

// Starts the countdown or sets it back to full. A timer already running keeps its rhythm, so the
// first tick may follow in less than a second and the time-out can end up to a second early.
void SocketTransport::ArmTimeOut()
{
    m_ticksLeft = m_timeOut;
    // A time-out of 0 or less never expires, so it needs no ticks.
    if (m_timeOut > 0 && !m_timeOutTimer.isActive())
        m_timeOutTimer.start();
}

void SocketTransport::StopTimeOut()
{
    m_timeOutTimer.stop();
}

// With a time-out of 3 the count goes 2, 1, 0, and the third tick sets the flag. The exception is
// left to the waiting method, as it must not pass through Qt's event loop.
void SocketTransport::TimerTick()
{
    if (--m_ticksLeft != 0)
        return;
    AbandonLookup();
    m_timeOutTimer.stop();
    m_timedOut = true;
    Stir();
}

// Returns only when done() holds. It is tested first, so a condition already met runs no loop, and
// again after each quit, since a quit alone doesn't mean that it holds.
void SocketTransport::WaitUntil(const std::function<bool()> &done)
{
    if (done())
        return;
    // A loop of this thread's own: only the socket's, its timers' and a cancel's events run here.
    // Whatever changes a wait's condition quits it (Stir); the recheck covers conditions a
    // channel keeps to itself, such as a finished TLS handshake.
    QThread *const here = QThread::currentThread();
    // The kept loop may be busy with the outer wait, and a QTimer can only be started in its own
    // thread, so both cases use local objects.
    if (m_waitLoop || m_recheck.thread() != here) {
        // A wait inside a wait, or in a thread the transport does not belong to: its own loop.
        QEventLoop loop;
        QTimer recheck;
        recheck.setInterval(WaitRecheckMs);
        connect(&recheck, &QTimer::timeout, &loop, &QEventLoop::quit);
        recheck.start();
        // Stir now reaches the innermost loop only. The guard puts the outer one back even on an
        // exception, and the outer wait's recheck picks up anything that changed meanwhile.
        QEventLoop *const outer = std::exchange(m_waitLoop, &loop);
        const auto restore = qScopeGuard([this, outer] { m_waitLoop = outer; });
        while (!done())
            loop.exec();
        return;
    }
    if (!m_keptLoop || m_keptLoop->thread() != here)
        m_keptLoop = std::make_unique<QEventLoop>();
    // Not stopped after the wait, so that waits in quick succession share the running timer; it
    // stops itself when idle.
    if (!m_recheck.isActive())
        m_recheck.start();
    m_waitLoop = m_keptLoop.get();
    const auto restore = qScopeGuard([this] { m_waitLoop = nullptr; });
    while (!done())
        m_keptLoop->exec();
}

void SocketTransport::TakePendingEvents()
{
    // One pass over what has arrived, without waiting for more.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// Without a wait this does nothing. A flag set beforehand is not lost, because WaitUntil tests its
// condition before it starts a loop.
void SocketTransport::Stir()
{
    if (m_waitLoop)
        m_waitLoop->quit();
}

void SocketTransport::SetErrorState(int code)
{
    m_errorCode = code;
    m_errorPending = code != 0;
}

void SocketTransport::ChannelReadable()
{
    SetErrorState(0);
    m_dataReady = true;
    Stir();
}

void SocketTransport::ChannelWritable()
{
    // The quit takes effect only after this handler has returned to the loop, so the flags set
    // below are in place when the wait tests them.
    Stir();
    if (m_connecting) {
        // Writable alone doesn't mean connected: a refused connect signals it too, and
        // ConnectResult tells them apart.
        const int code = m_channel ? m_channel->ConnectResult() : ENOTSOCK;
        SetErrorState(code);
        m_connecting = false;
        if (code == 0)
            m_connectDone = true;
        return;
    }
    SetErrorState(0);
    m_writable = true;
}

// Doesn't come back to its caller: ReadLine, for one, uses the channel right after raising for a
// missing one. Only a TLS failure closes the connection here; other errors leave it open.
void SocketTransport::RaiseSocketError(int code)
{
    if (code == SocketChannel::TlsFailure) {
        // A failed handshake or certificate check: nothing more goes over this connection.
        QString msg = m_channel ? m_channel->ErrorText() : QString();
        if (msg.isEmpty())
            msg = QStringLiteral("TLS is not available for the connection to %1").arg(HostPart());
        Fail(ESocketError(msg), AfterFailure::Close);
    }
    RaiseSocketErrorText(SocketErrorText(code));
}

QString SocketTransport::SocketErrorText(int code) const
{
    // Look-up failures use the text HostLookedUp prepared, which names the host.
    switch (code) {
    case EAI_NONAME:
    case EAI_AGAIN:
    case EAI_FAIL:
    case EAI_NODATA:
        if (!m_lookupErrorText.isEmpty())
            return m_lookupErrorText;
        break;
    default:
        break;
    }
    // The system's words for its own errors; the component's texts by their numbers.
    QString msg = SystemError::text(code);
    if (msg.isEmpty())
        msg = LoadStr(code);
    if (msg.isEmpty())
        msg = QStringLiteral("Error #%1").arg(code);
    return msg;
}

void SocketTransport::RaiseSocketErrorText(QString msg)
{
    Fail(ESocketError(msg), AfterFailure::KeepOpen);
}

void SocketTransport::RaiseTimeOut()
{
    // Closes the connection, as a reply arriving late could otherwise be read as the answer to a
    // later command.
    Fail(ETimedOutError(LoadStr(NumberedStrings::TimedOut)), AfterFailure::Close, FailureText::Fixed);
}

void SocketTransport::RaiseCanceled()
{
    // Leaves the socket alone because Cancel closes it itself.
    Fail(ECanceledError(LoadStr(NumberedStrings::Canceled)), AfterFailure::KeepOpen, FailureText::Fixed);
}

void SocketTransport::AddTrace(const QString &line)
{
    // Without a trace file nothing is gathered; with one, the lines stay in memory until SaveTrace
    // writes them.
    if (!m_traceFile.isEmpty())
        m_traceLines.append(line);
}

void SocketTransport::SaveTrace()
{
    QFile file(m_traceFile);
    // Truncate replaces the trace of an earlier session instead of adding to it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return; // destruction cannot report a failure
    for (const QString &line : std::as_const(m_traceLines)) {
        file.write(line.toUtf8());
        file.write("\n", 1);
    }
}
