/*
 * Runs a line-based client connection with calls that look blocking but wait in a local event
 * loop. Open resolves host and port and creates the channel; ConnectSocket then tries each
 * address, after which SendLine and ReadLine exchange CRLF lines. Channel events, the lookup
 * callback, the timer and Cancel merely set flags and quit the loop through Stir; the waiting
 * method tests those flags and raises the error itself. Received bytes collect in FInput, with
 * FInputStart marking the first one not yet consumed.
 */
#include "smtp/TagSocket.h"

#include "platform/NumberedStrings.h"
#include "platform/Windows1252.h"
#include "smtp/TPosixSocketChannel.h"
#include "smtp/SystemError.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QScopeGuard>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace {

// Room requested from the socket per receive: a whole reply usually arrives in one call.
constexpr qint64 ReceiveChunk = 16384;

// Pure ASCII is converted directly. A single byte of 0x80 or above sends the whole line to the
// UTF-8 or Windows-1252 decoder, so one line is not decoded in two ways.
QString decodeLine(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return TextDecoding::decodeUtf8OrWindows1252(QByteArray(data, size));
    }
    return QString::fromLatin1(data, size);
}

} // namespace

TagSocket::TagSocket(QObject *owner) : QObject(owner)
{
    // One tick a second, so FTimeOut counts seconds.
    FTimeOutTimer.setInterval(1000);
    FTimeOutTimer.setTimerType(Qt::CoarseTimer);
    connect(&FTimeOutTimer, &QTimer::timeout, this, &TagSocket::TimerTick);
}

TagSocket::~TagSocket()
{
    AbandonLookup();
    // No events from here: the handlers' owners may already be gone.
    if (FChannel)
        FChannel->Close();
    if (!FTraceFile.isEmpty())
        SaveTrace();
}

bool TagSocket::Connected() const
{
    // A handle of 0 counts as connected, since a channel may report that for a socket created but
    // not yet connected. Close therefore also works on such a socket.
    return FChannel && FChannel->Handle() >= 0;
}

qintptr TagSocket::SocketHandle() const
{
    return FChannel ? FChannel->Handle() : -1;
}

// Clears the flags that the waits test. A leftover FCanceled or FTimedOut would end the next wait
// before it began.
void TagSocket::ResetState()
{
    FCanceled = false;
    FTimedOut = false;
    FErrorPending = false;
    FLinkLost = false;
    FHostResolved = false;
    FServiceResolved = false;
    FConnectDone = false;
    FDataReady = false;
    FPeerClosed = false;
    FWritable = false;
    FConnecting = false;
    FAsyncRequest = 0;
}

void TagSocket::CheckServer()
{
    if (FServer.isEmpty())
        RaiseSocketError(NumberedStrings::ServerRequired);
}

// Leaves port null when the server text has none. "mail:2525" gives "mail" and "2525", "[::1]:25"
// gives "::1" and "25", and "[::1" without its closing bracket stays whole as the host.
void TagSocket::SplitServer(QString &host, QString &port) const
{
    host = FServer;
    port = QString();
    if (FServer.startsWith(QLatin1Char('['))) {
        // "[v6]" or "[v6]:port"; anything else after the bracket leaves no valid host.
        const qsizetype close = FServer.indexOf(QLatin1Char(']'));
        if (close < 0)
            return;
        if (close + 1 == FServer.size()) {
            host = FServer.mid(1, close - 1);
        } else if (FServer.at(close + 1) == QLatin1Char(':')) {
            host = FServer.mid(1, close - 1);
            port = FServer.mid(close + 2);
        }
        return;
    }
    const qsizetype colon = FServer.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    // A bare IPv6 address has colons of its own and no port.
    if (FServer.indexOf(QLatin1Char(':'), colon + 1) >= 0
        && QHostAddress(FServer).protocol() == QAbstractSocket::IPv6Protocol)
        return;
    host = FServer.left(colon);
    port = FServer.mid(colon + 1);
}

QString TagSocket::HostPart() const
{
    QString host, port;
    SplitServer(host, port);
    return host;
}

// 0 covers both a missing port and one that is not a number; ResolvePort then falls back to its
// other sources.
int TagSocket::PortPart() const
{
    QString host, port;
    SplitServer(host, port);
    if (port.isNull())
        return 0;
    bool ok = false;
    const int number = port.toInt(&ok, 10);
    return ok ? number : 0;
}

// Prepares the connection but does not connect. The socket comes last, so a name or port that
// cannot be resolved raises before a new channel is made.
void TagSocket::Open()
{
    if (OnOpen)
        OnOpen(this);
    CheckServer();
    // The system's socket layer needs no start-up; the count is kept for symmetry with clean-up.
    ++FStartupCount;
    FLocalHostName = QHostInfo::localHostName();
    if (FLocalHostName.isEmpty())
        FLocalHostName = HostPart();
    ResolveHost();
    ResolvePort();
    CreateSocket();
}

void TagSocket::ResolveHost()
{
    const QString hostText = HostPart();
    const QByteArray host = hostText.toLatin1();
    FHostAddresses.clear();
    FHostAddress = ::inet_addr(host.constData());
    if (FHostAddress != INADDR_NONE) {
        FHostAddresses.append(QHostAddress(ntohl(FHostAddress)));
        return;
    }
    QHostAddress literal;
    if (hostText.contains(QLatin1Char(':')) && literal.setAddress(hostText)
        && literal.protocol() == QAbstractSocket::IPv6Protocol) {
        FHostAddresses.append(literal);
        return;
    }

    FLookedUpAddresses.clear();
    FHostResolved = false;
    FAsyncRequest = QHostInfo::lookupHost(HostPart(), this, [this](const QHostInfo &info) { HostLookedUp(info); });
    if (FAsyncRequest == 0)
        FAsyncRequest = -1; // keep "a request is pending" true for the rare id 0
    ArmTimeOut();
    WaitUntil([this] { return FHostResolved || FTimedOut || FCanceled; });
    StopTimeOut();
    // After a time-out or cancel the request is still running; dropping it keeps a late answer
    // from altering the state of a later call.
    AbandonLookup();
    if (FErrorPending)
        RaiseSocketError(FErrorCode);
    if (FTimedOut)
        RaiseTimeOut();
    if (FCanceled)
        RaiseCanceled();
    TakePendingEvents();

    // The broadcast address names no host to connect to.
    for (const QHostAddress &address : std::as_const(FLookedUpAddresses)) {
        if (address != QHostAddress(QHostAddress::Broadcast))
            FHostAddresses.append(address);
    }
    if (FHostAddresses.isEmpty())
        RaiseSocketError(NumberedStrings::ErrorResolvingHost);
    FHostAddressText = FHostAddresses.first().toString();
    // FHostAddress takes the first IPv4 address in network byte order, as inet_addr would give it.
    // With IPv6 results alone it stays INADDR_NONE, and the connect uses FHostAddresses instead.
    for (const QHostAddress &address : std::as_const(FHostAddresses)) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            FHostAddress = htonl(address.toIPv4Address());
            break;
        }
    }
}

// Runs from the event loop while ResolveHost waits. It does not raise: it stores the code and a
// readable text, then ends the wait so that ResolveHost raises in its own call.
void TagSocket::HostLookedUp(const QHostInfo &info)
{
    FAsyncRequest = 0;
    int code = SystemError::fromHostLookup(info.error());
    // Qt's own words for a name that is not known; the resolver's for everything else.
    const QString words = info.error() == QHostInfo::HostNotFound ? SystemError::text(code) : info.errorString();
    FLookupErrorText = HostPart().isEmpty() ? info.errorString() : QStringLiteral("%1 looking up %2").arg(words, HostPart());
    if (code == 0) {
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol)
                FLookedUpAddresses.append(address);
        }
        // A lookup that succeeds without an IPv4 or IPv6 address still counts as a failure. When
        // there are addresses, the text set next does no harm: SocketErrorText uses it for
        // resolver codes alone.
        code = FLookedUpAddresses.isEmpty() ? EAI_NODATA : 0;
        FLookupErrorText = QStringLiteral("No address found looking up %1").arg(HostPart());
    }
    SetErrorState(code);
    FHostResolved = true;
    Stir();
}

// The first source that yields a port wins: the server text, then ImpliedPort, then the services
// database, then FDefaultPort. An empty service name is an error only when the first two give
// nothing.
void TagSocket::ResolvePort()
{
    const quint16 fromServer = static_cast<quint16>(PortPart() & 0xFFFF);
    if (fromServer != 0) {
        FPort = fromServer;
        return;
    }
    if (const quint16 implied = ImpliedPort()) {
        FPort = implied;
        return;
    }
    if (FServiceName.isEmpty())
        RaiseSocketError(NumberedStrings::ServiceNameRequired);
    if (FCanceled)
        RaiseCanceled();

    // The services database is a local file: the look-up finishes at once.
    const QByteArray name = FServiceName.toLatin1();
    // The reentrant call keeps its strings in the local buffer, so entry must not outlive this
    // method. The port comes in network byte order and is swapped below.
    servent entry{};
    servent *found = nullptr;
    char buffer[1024];
    const int rc = ::getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof buffer, &found);
    FServiceResolved = true;
    if (rc != 0 || !found)
        FPort = FDefaultPort;
    else
        FPort = ntohs(static_cast<quint16>(found->s_port));
}

std::unique_ptr<TSocketChannel> TagSocket::CreateChannel()
{
    return std::make_unique<TPosixSocketChannel>();
}

void TagSocket::CreateSocket()
{
    // Bytes left from an earlier connection must not be read as replies on the new one.
    FInput.clear();
    FInputStart = 0;
    FChannel = CreateChannel();
    connect(FChannel.get(), &TSocketChannel::Readable, this, &TagSocket::ChannelReadable);
    connect(FChannel.get(), &TSocketChannel::Writable, this, &TagSocket::ChannelWritable);
    const int code = FChannel->Create();
    if (code != 0) {
        // The channel goes before the error is raised, so a TLS failure here is reported with the
        // general "not available" text, not with the channel's own.
        FChannel.reset();
        RaiseSocketError(code);
    }
}

// Needs the address list and channel that Open prepares. Each failed address is followed by the
// next one on a fresh channel, until one connects, the list ends or TLS fails.
void TagSocket::ConnectSocket()
{
    if (FCanceled)
        RaiseCanceled();
    if (!FChannel)
        RaiseSocketError(ENOTSOCK);
    if (FHostAddresses.isEmpty())
        RaiseSocketError(NumberedStrings::ErrorResolvingHost);
    for (qsizetype i = 0;; ++i) {
        const int code = TryConnect(FHostAddresses.at(i));
        if (code == 0)
            return;
        // The last address's failure is the one reported; a TLS failure is the server's
        // certificate or handshake, which another address of it would not mend.
        if (i + 1 == FHostAddresses.size() || code == TSocketChannel::TlsFailure) {
            if (code == ConnectTimedOut)
                RaiseTimeOut();
            RaiseConnectFailure(code);
        }
        // The next address on a new socket: a failed connect leaves its socket unusable.
        FTimedOut = false;
        // A pending error from the last address would end the next TryConnect wait at once and be
        // taken for that address's own failure.
        SetErrorState(0);
        CreateSocket();
    }
}

// Returns 0, an error code or ConnectTimedOut, leaving it to ConnectSocket whether to go on; a
// cancel alone raises here. The time-out starts anew for each address, so with FTimeOut at 30 and
// three silent addresses the whole connect can take about 90 seconds.
int TagSocket::TryConnect(const QHostAddress &address)
{
    FConnectDone = false;
    FPeerText = (address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(address.toString())
                                                                      : address.toString())
                + QLatin1Char(':') + QString::number(FPort);
    ArmTimeOut();
    const int code = FChannel->Connect(address, FPort);
    if (code == 0) {
        FConnectDone = true;
    } else if (code == EWOULDBLOCK) {
        // Makes ChannelWritable read the next event as the end of the connect and fetch
        // ConnectResult, instead of as room to send.
        FConnecting = true;
        FChannel->WatchWritable();
        // A refused or unreachable peer ends the wait at once with its error.
        WaitUntil([this] { return FConnectDone || FCanceled || FTimedOut || FErrorPending; });
    } else {
        StopTimeOut();
        return code;
    }
    StopTimeOut();
    FConnecting = false;
    if (FCanceled)
        RaiseCanceled();
    if (FTimedOut)
        return ConnectTimedOut;
    if (!FConnectDone && FErrorPending)
        return FErrorCode;
    return 0;
}

void TagSocket::RaiseConnectFailure(int code)
{
    FLinkLost = true;
    if (code == TSocketChannel::TlsFailure)
        RaiseSocketError(code); // says what was wrong with the handshake, and closes
    QString msg = SocketErrorText(code);
    // Named with the peer: which of the server's addresses refused, or could not be reached.
    if (!FPeerText.isEmpty())
        msg += (code == ECONNREFUSED ? QStringLiteral(" by ") : QStringLiteral(" connecting to ")) + FPeerText;
    // Like a time-out, a connection that never came up leaves no socket behind.
    Fail(ESocketError(msg), TAfterFailure::Close);
}

// Returns true once the channel has taken every byte. A time-out or cancel gives false without
// raising, so the caller must test the flags. With rearmOnProgress the time-out limits each stall;
// without it, one limit covers all the waiting. No timer runs until the channel first refuses
// data.
bool TagSocket::SendBytes(const char *data, qint64 size, bool rearmOnProgress, bool moreFollows)
{
    qint64 sent = 0;
    bool armed = false;
    for (;;) {
        if (sent < size) {
            int code = 0;
            qint64 n = -1;
            if (FChannel)
                n = moreFollows ? FChannel->SendMore(data + sent, size - sent, code)
                                : FChannel->Send(data + sent, size - sent, code);
            if (!FChannel)
                code = ENOTSOCK;
            if (n < 0) {
                // A cancel closes the channel, which makes the send fail as well. That error is
                // passed over so that the caller reports the cancel.
                if (code != EWOULDBLOCK && !FCanceled) {
                    FLinkLost = true;
                    // A server that drops the connection may have sent its reason first; the reply
                    // is taken in before the error is raised.
                    if (code == ECONNRESET || code == ECONNABORTED)
                        TakeLastWords();
                    RaiseSocketError(code);
                }
            } else {
                sent += n;
                if (armed && rearmOnProgress && n > 0)
                    ArmTimeOut();
            }
        }
        if (sent >= size || FTimedOut || FCanceled || !FChannel)
            break;
        if (!armed) {
            ArmTimeOut();
            armed = true;
        }
        // Cleared before the watch starts, so an earlier event cannot pass for new room.
        FWritable = false;
        FChannel->WatchWritable();
        WaitUntil([this] { return FWritable || FTimedOut || FCanceled; });
    }
    StopTimeOut();
    return sent >= size;
}

void TagSocket::TakeLastWords()
{
    // What the peer managed to send before the reset is still queued: read it without waiting.
    for (;;) {
        if (!FChannel)
            break;
        const qsizetype had = FInput.size();
        FInput.resize(had + ReceiveChunk);
        int code = 0;
        const qint64 n = FChannel->Receive(FInput.data() + had, ReceiveChunk, code);
        FInput.resize(had + (n > 0 ? n : 0));
        if (n <= 0)
            break;
    }
    for (;;) {
        // Complete lines alone are handed on. A partial one stays in FInput, and a line that is
        // too long or holds a NUL ends the loop quietly, because the caller is about to raise the
        // send error.
        const qsizetype lf = FInput.indexOf('\n', FInputStart);
        if (lf < 0)
            break;
        QByteArray bytes = FInput.mid(FInputStart, lf - FInputStart);
        FInputStart = lf + 1;
        while (bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.size() > MaxLineOctets || bytes.contains('\0'))
            break;
        const QString line = decodeLine(bytes.constData(), bytes.size());
        AddTrace(line);
        ReplyReceived(line);
    }
}

void TagSocket::SendLine(const QString &line)
{
    SendSecretLine(line, line);
}

// The trace gets traceText in place of the line sent, so a secret stays out of the trace file. It
// is added after the send succeeds, so a line that failed to go out is not traced.
void TagSocket::SendSecretLine(const QString &line, const QString &traceText)
{
    // An embedded line break would reach the server as a second command.
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
        RaiseSocketErrorText(QStringLiteral("Command line holds a CR or LF character and was not sent"));
    // UTF-8: the one 8-bit form a server can take in an address (SMTPUTF8).
    QByteArray data = line.toUtf8();
    data.append("\r\n", 2);
    SendBytes(data.constData(), data.size(), false);
    if (FTimedOut)
        RaiseTimeOut();
    if (FCanceled)
        RaiseCanceled();
    AddTrace(traceText);
}

// Serves a complete line from FInput first and asks the channel when none is there, so replies
// that arrived together need no further wait, and lines received before a close are still
// returned. The line is decoded, its trailing CRs removed, and it goes to ReplyReceived before the
// call returns. A time-out, cancel or close before the LF raises instead.
void TagSocket::ReadLine(QString &line)
{
    line.clear();
    // Whatever way the read ends: stop the timer and trace what was read.
    const auto finish = qScopeGuard([this, &line] {
        StopTimeOut();
        AddTrace(line);
    });

    qsizetype lineEnd = -1;
    bool armed = false;
    while (!FCanceled && !FTimedOut) {
        // Taken anew on each pass, since resizing FInput can move its data.
        const char *start = FInput.constData() + FInputStart;
        const qsizetype buffered = FInput.size() - FInputStart;
        if (const void *lf = std::memchr(start, '\n', static_cast<size_t>(buffered))) {
            lineEnd = FInputStart + (static_cast<const char *>(lf) - start);
            break;
        }
        // A line of MaxLineOctets and a CR still awaiting its LF is the most that can be pending.
        if (buffered > MaxLineOctets + 1)
            RaiseSocketErrorText(QStringLiteral("Reply line longer than %1 octets").arg(MaxLineOctets));
        if (!FChannel)
            RaiseSocketError(ENOTSOCK);

        // Consumed bytes are removed when more input is needed, not after each line, so a chunk
        // with many lines is not shifted each time.
        if (FInputStart > 0) {
            FInput.remove(0, FInputStart);
            FInputStart = 0;
        }
        const qsizetype had = FInput.size();
        // Grown by a full chunk for the channel to write into, then cut back to what came. With 10
        // bytes held and 50 received, the size goes to 16394 and then to 60.
        FInput.resize(had + ReceiveChunk);
        int code = 0;
        const qint64 n = FChannel->Receive(FInput.data() + had, ReceiveChunk, code);
        FInput.resize(had + (n > 0 ? n : 0));
        if (n > 0) {
            // Any arriving data restarts a running time-out, so it measures the server's silence,
            // not the length of the reply.
            if (armed)
                ArmTimeOut();
            continue;
        }
        if (n == 0) {
            FPeerClosed = true;
            break;
        }
        if (code != EWOULDBLOCK) {
            // Cancel closes the channel under this read; the loop ends so that the cancel is
            // raised below, not the resulting socket error.
            if (FCanceled)
                break;
            FLinkLost = true;
            RaiseSocketError(code);
        }
        if (!armed) {
            ArmTimeOut();
            armed = true;
        }
        // Reset before watching, so the wait needs a fresh event. After it the loop calls Receive
        // again, which tells data, end and error apart.
        FDataReady = false;
        FChannel->WatchReadable();
        WaitUntil([this] { return FDataReady || FCanceled || FTimedOut || FErrorPending; });
        if (FErrorPending && !FCanceled && !FTimedOut) {
            FLinkLost = true;
            RaiseSocketError(FErrorCode);
        }
    }

    if (lineEnd >= 0) {
        const char *begin = FInput.constData() + FInputStart;
        qsizetype length = lineEnd - FInputStart;
        while (length > 0 && begin[length - 1] == '\r')
            --length;
        const bool tooLong = length > MaxLineOctets;
        const bool holdsNul = QByteArrayView(begin, length).contains('\0');
        line = decodeLine(begin, length);
        // The line is consumed before its checks can raise, so a later read does not meet the same
        // bad line again.
        FInputStart = lineEnd + 1;
        if (FInputStart == FInput.size()) {
            FInput.resize(0);
            FInputStart = 0;
        }
        if (tooLong)
            RaiseSocketErrorText(QStringLiteral("Reply line longer than %1 octets").arg(MaxLineOctets));
        if (holdsNul)
            RaiseSocketErrorText(QStringLiteral("Reply line holds a NUL byte"));
        ReplyReceived(line);
    }
    if (FTimedOut)
        RaiseTimeOut();
    if (FCanceled)
        RaiseCanceled();
    // A partial line such as "250 o" at the end of the stream is not returned; the closed
    // connection is reported.
    if (lineEnd < 0 && FPeerClosed) {
        FLinkLost = true;
        RaiseSocketError(NumberedStrings::ConnectionClosedByServer);
    }
}

// OnClosing runs while the handle is still open, OnClosed after it is gone. Without a connected
// channel neither runs, so a second call has no effect.
void TagSocket::Close()
{
    if (!Connected())
        return;
    if (OnClosing)
        OnClosing(this);
    FChannel->Close();
    FInput.clear();
    FInputStart = 0;
    if (OnClosed)
        OnClosed(this);
}

void TagSocket::Cancel()
{
    // Set before Stir, so the condition of a running wait is already true when its loop quits.
    // Cancel raises nothing; the interrupted method raises the cancel error once it regains
    // control.
    FCanceled = true;
    Stir();
    if (OnCancel)
        OnCancel(this);
    AbandonLookup();
    Close();
}

void TagSocket::AbandonLookup()
{
    if (FAsyncRequest != 0) {
        // -1 stands for a request whose id was 0; it is just forgotten, not aborted.
        if (FAsyncRequest > 0)
            QHostInfo::abortHostLookup(FAsyncRequest);
        FAsyncRequest = 0;
    }
}

// Refills the tick count but leaves a running timer alone, so the next tick may come in less than
// a second: a time-out of 5 re-armed between ticks ends after 4 to 5 seconds.
void TagSocket::ArmTimeOut()
{
    FTicksLeft = FTimeOut;
    // A time-out of 0 or less never expires, so it needs no ticks.
    if (FTimeOut > 0 && !FTimeOutTimer.isActive())
        FTimeOutTimer.start();
}

void TagSocket::StopTimeOut()
{
    FTimeOutTimer.stop();
}

void TagSocket::TimerTick()
{
    // With FTimeOut at 3, the third tick brings the count to 0 and ends the wait.
    if (--FTicksLeft != 0)
        return;
    AbandonLookup();
    FTimeOutTimer.stop();
    FTimedOut = true;
    Stir();
}

void TagSocket::WaitUntil(const std::function<bool()> &done)
{
    if (done())
        return;
    // A loop of this thread's own: only the socket's, its timers' and a cancel's events run here.
    // Whatever changes a wait's condition quits it (Stir); the recheck covers conditions a
    // channel keeps to itself, such as a finished TLS handshake.
    QEventLoop loop;
    QTimer recheck;
    recheck.setInterval(WaitRecheckMs);
    connect(&recheck, &QTimer::timeout, &loop, &QEventLoop::quit);
    recheck.start();
    // Waits can nest, as a handler run by this loop may start its own. Stir quits the innermost
    // loop; the outer pointer comes back on any exit, even an exception, and the outer wait
    // rechecks on its own timer.
    QEventLoop *const outer = std::exchange(FWaitLoop, &loop);
    const auto restore = qScopeGuard([this, outer] { FWaitLoop = outer; });
    while (!done())
        loop.exec();
}

void TagSocket::TakePendingEvents()
{
    // One pass over what has arrived, without waiting for more.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

void TagSocket::Stir()
{
    if (FWaitLoop)
        FWaitLoop->quit();
}

void TagSocket::SetErrorState(int code)
{
    FErrorCode = code;
    FErrorPending = code != 0;
}

// Drops a pending error and leaves it to the next Receive to report what the channel really holds,
// since an end or failure also arrives as Readable.
void TagSocket::ChannelReadable()
{
    SetErrorState(0);
    FDataReady = true;
    Stir();
}

void TagSocket::ChannelWritable()
{
    // Quitting merely marks the loop to end; the wait tests its condition after this handler
    // returns, so the flags set below are seen.
    Stir();
    if (FConnecting) {
        const int code = FChannel ? FChannel->ConnectResult() : ENOTSOCK;
        SetErrorState(code);
        FConnecting = false;
        if (code == 0)
            FConnectDone = true;
        return;
    }
    SetErrorState(0);
    FWritable = true;
}

// Callers count on this not returning: ConnectSocket indexes the address list right after its
// check for an empty one.
void TagSocket::RaiseSocketError(int code)
{
    if (code == TSocketChannel::TlsFailure) {
        // A failed handshake or certificate check: nothing more goes over this connection.
        QString msg = FChannel ? FChannel->ErrorText() : QString();
        if (msg.isEmpty())
            msg = QStringLiteral("TLS is not available for the connection to %1").arg(HostPart());
        Fail(ESocketError(msg), TAfterFailure::Close);
    }
    RaiseSocketErrorText(SocketErrorText(code));
}

// Resolver codes use the text saved by the lookup, which names the host. Other codes try the
// system's words, then the component's string of that number, and last "Error #" with the number,
// so the result is not empty.
QString TagSocket::SocketErrorText(int code) const
{
    switch (code) {
    case EAI_NONAME:
    case EAI_AGAIN:
    case EAI_FAIL:
    case EAI_NODATA:
        if (!FLookupErrorText.isEmpty())
            return FLookupErrorText;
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

void TagSocket::RaiseSocketErrorText(QString msg)
{
    // The connection stays open, as such an error may concern one line and not the link; time-outs
    // and TLS failures close it.
    Fail(ESocketError(msg), TAfterFailure::KeepOpen);
}

void TagSocket::RaiseTimeOut()
{
    Fail(ETimedOutError(LoadStr(NumberedStrings::TimedOut)), TAfterFailure::Close, TFailureText::Fixed);
}

void TagSocket::RaiseCanceled()
{
    Fail(ECanceledError(LoadStr(NumberedStrings::Canceled)), TAfterFailure::KeepOpen, TFailureText::Fixed);
}

void TagSocket::AddTrace(const QString &line)
{
    if (!FTraceFile.isEmpty())
        FTraceLines.append(line);
}

// Called from the destructor, so the trace stays in memory until then, and the file is replaced,
// not extended.
void TagSocket::SaveTrace()
{
    QFile file(FTraceFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return; // destruction cannot report a failure
    for (const QString &line : std::as_const(FTraceLines)) {
        file.write(line.toUtf8());
        file.write("\n", 1);
    }
}
