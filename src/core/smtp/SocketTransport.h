#pragma once

#include "core/platform/Exceptions.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QEventLoop;
class QHostInfo;
class SocketChannel;

// Failures of the socket transport and the mail protocols on it. All are silent (EAbort):
// the application's default handler does not report them.
class ESocketError : public EAbort
{
public:
    using EAbort::EAbort;
};

class ETimedOutError : public EAbort
{
public:
    using EAbort::EAbort;
};

class ECanceledError : public EAbort
{
public:
    using EAbort::EAbort;
};

// A line-oriented TCP client connection for a protocol component. Every wait runs the events
// of the socket's own thread only (blocking until something happens), so a Cancel sent to that
// thread arrives and no window's event runs inside a send; failures are raised as ESocketError,
// ETimedOutError or ECanceledError with the numbered texts.
class SocketTransport : public QObject
{
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(QObject *Sender)>;
    using ErrorEvent = std::function<void(QObject *Sender, QString &Msg)>;

    // Longest reply line taken whole, without its line end; longer lines fail.
    static constexpr int MaxLineOctets = 2048;

    explicit SocketTransport(QObject *owner = nullptr);
    ~SocketTransport() override;

    // "host" or "host:port"; the host is a dotted IPv4 address, a name, or an IPv6 address in
    // brackets ("[::1]", "[::1]:2525"; without a port also bare, "::1").
    const QString &Server() const { return m_server; }
    void SetServer(const QString &server) { m_server = server; }
    // Seconds without progress before a wait fails; 0 or less waits without limit.
    int TimeOut() const { return m_timeOut; }
    void SetTimeOut(int seconds) { m_timeOut = seconds; }
    // File that receives the lines sent and received when the component is destroyed; empty: none.
    const QString &TraceFile() const { return m_traceFile; }
    void SetTraceFile(const QString &fileName) { m_traceFile = fileName; }
    // Port used when Server names none and the service is unknown.
    quint16 DefaultPort() const { return m_defaultPort; }
    void SetDefaultPort(quint16 port) { m_defaultPort = port; }
    // Service looked up for the port when Server names none.
    const QString &ServiceName() const { return m_serviceName; }
    void SetServiceName(const QString &name) { m_serviceName = name; }

    NotifyEvent OnOpen;
    NotifyEvent OnClosing;
    NotifyEvent OnClosed;
    NotifyEvent OnCancel;
    ErrorEvent OnError;

    // Runs the events of this thread that are due now (bytes that have arrived, a cancel sent
    // here, a session's outcome), without waiting for more.
    static void TakePendingEvents();

    // True while a socket is held (from Open until Close).
    bool Connected() const;
    // Resolves host and port and creates the socket; does not connect.
    virtual void Open();
    // Closes the socket if one is held, with OnClosing and OnClosed.
    virtual void Close();
    // Ends what is under way: the running wait fails with ECanceledError; the socket is closed.
    virtual void Cancel();
    // Clears the state flags of the previous operation (ErrorCode stays).
    virtual void ResetState();

    // Connects the socket created by Open to HostAddress and Port.
    void ConnectSocket();
    // Sends the line followed by CR LF; a line holding CR or LF is refused before anything is sent.
    void SendLine(const QString &line);
    // Receives the next line (CR and LF removed) and passes it to ReplyReceived.
    void ReadLine(QString &line);

    [[noreturn]] void RaiseSocketError(int code);
    // What a person reads for socket error code (or a numbered text of the component).
    QString SocketErrorText(int code) const;
    [[noreturn]] void RaiseTimeOut();
    [[noreturn]] void RaiseCanceled();
    // Raises "Server property is required" when Server is empty.
    void CheckServer();

    // The host of Server: before its first ":" (all of it when there is none), the text inside
    // the brackets of an IPv6 address, or all of a bare IPv6 address.
    QString HostPart() const;
    // The decimal number after the host's ":"; 0 when missing or not a number.
    int PortPart() const;

    // Loads the time-out with TimeOut seconds and runs its one-second ticks.
    void ArmTimeOut();
    void StopTimeOut();

    const QString &LocalHostName() const { return m_localHostName; }
    const QString &HostAddressText() const { return m_hostAddressText; }
    // The first IPv4 address to connect to, network byte order; INADDR_NONE when there is none.
    quint32 HostAddress() const { return m_hostAddress; }
    // Every address of the host, IPv6 and IPv4 in the resolver's order: a failed connect goes
    // on to the next.
    const QList<QHostAddress> &HostAddresses() const { return m_hostAddresses; }
    quint16 Port() const { return m_port; }
    // The system's handle of the socket, -1 when none.
    qintptr SocketHandle() const;
    int ErrorCode() const { return m_errorCode; }
    int StartupCount() const { return m_startupCount; }
    const QStringList &TraceLines() const { return m_traceLines; }

    bool TimedOut() const { return m_timedOut; }
    bool Canceled() const { return m_canceled; }
    bool HostResolved() const { return m_hostResolved; }
    bool ServiceResolved() const { return m_serviceResolved; }
    bool ConnectDone() const { return m_connectDone; }
    bool DataReady() const { return m_dataReady; }
    bool PeerClosed() const { return m_peerClosed; }
    bool ErrorPending() const { return m_errorPending; }
    // True once the connection itself failed: refused or unreachable at connect, closed or
    // reset by the peer, or a send or receive error. A refusal in a reply never sets it.
    bool LinkLost() const { return m_linkLost; }

protected:
    // Called with every line received; accepts it by returning, rejects it by raising.
    virtual void ReplyReceived(const QString &line) = 0;
    // The one place where the byte stream under the connection is made.
    virtual std::unique_ptr<SocketChannel> CreateChannel();

    void ResolveHost();
    void ResolvePort();
    // Replaces the addresses ResolveHost found, for a caller that knows the host's addresses.
    void SetHostAddresses(const QList<QHostAddress> &addresses) { m_hostAddresses = addresses; }
    // The port to use when Server names none, before the service look-up; 0: look the service up.
    virtual quint16 ImpliedPort() const { return 0; }
    // The byte stream of the connection, null before the first Open.
    SocketChannel *Channel() const { return m_channel.get(); }
    // Bytes received and not yet delivered as lines.
    qsizetype BufferedInput() const { return m_input.size() - m_inputStart; }
    // SendLine for a line that carries a secret: the trace gets traceText in its place.
    void SendSecretLine(const QString &line, const QString &traceText);
    void CreateSocket();

    // Sends all bytes, waiting for room in the socket. False when a time-out or a cancel ended it
    // first. rearmOnProgress: every send that moves bytes restarts the time-out (a stall is bounded,
    // not the transfer). moreFollows: more data is sent right after, so the stream may hold a
    // part-filled packet back until then.
    bool SendBytes(const char *data, qint64 size, bool rearmOnProgress, bool moreFollows = false);
    // Raises ESocketError with the text, after OnError.
    [[noreturn]] void RaiseSocketErrorText(QString msg);

    // What becomes of the connection when a failure is raised.
    enum class AfterFailure { KeepOpen, Close };
    // Whether OnError may reword the raised message (socket errors) or not (time-out, cancel).
    enum class FailureText { Reworded, Fixed };
    // The one way a failure leaves the component: the time-out stops, OnError reports it, the
    // socket is closed when asked, and error is raised.
    template <class E>
    [[noreturn]] void Fail(E error, AfterFailure after, FailureText text = FailureText::Reworded)
    {
        StopTimeOut();
        QString msg = error.message();
        if (OnError)
            OnError(this, msg);
        if (text == FailureText::Reworded)
            error.setMessage(msg);
        if (after == AfterFailure::Close)
            Close();
        throw error;
    }
    void AddTrace(const QString &line);
    // Runs this thread's events until the condition holds, blocking while nothing happens. The
    // socket never runs another thread's events: a window stays out of a send.
    void WaitUntil(const std::function<bool()> &done);
    // Something a wait may be waiting for has happened: the wait looks at its condition again.
    void Stir();

private:
    void TimerTick();
    void HostLookedUp(const QHostInfo &info);
    // Server split into the host and the text after the host's ":" (null when there is none).
    void SplitServer(QString &host, QString &port) const;
    // One connect attempt to address: 0 when connected, ConnectTimedOut, else the failure's number.
    int TryConnect(const QHostAddress &address);
    static constexpr int ConnectTimedOut = -1;
    void ChannelReadable();
    void ChannelWritable();
    void AbandonLookup();
    // A refused or unreachable peer: the socket error, and the socket closed.
    [[noreturn]] void RaiseConnectFailure(int code);
    // After the peer reset the connection: passes the reply lines it sent before to
    // ReplyReceived, so that a rejection reaches the caller in the server's own words.
    void TakeLastWords();
    void SetErrorState(int code);
    void SaveTrace();

    QString m_server;
    int m_timeOut = 60;
    QString m_traceFile;
    quint16 m_defaultPort = 0;
    QString m_serviceName;

    std::unique_ptr<SocketChannel> m_channel;
    int m_asyncRequest = 0;
    quint32 m_hostAddress = 0;
    QList<QHostAddress> m_hostAddresses;
    QList<QHostAddress> m_lookedUpAddresses;
    QString m_hostAddressText;
    QString m_localHostName;
    quint16 m_port = 0;
    QTimer m_timeOutTimer;
    // The loop of the running WaitUntil, if any.
    QEventLoop *m_waitLoop = nullptr;
    // The loop and recheck timer of the outermost waits, kept from one wait to the next: a
    // session waits for every reply, and making them anew each time cost more than the wait.
    // The timer stops at its first tick with no wait running.
    std::unique_ptr<QEventLoop> m_keptLoop;
    QTimer m_recheck;
    // How often a wait looks at its condition when nothing stirred it.
    static constexpr int WaitRecheckMs = 10;
    int m_ticksLeft = 0;
    int m_startupCount = 0;
    QStringList m_traceLines;

    bool m_timedOut = false;
    bool m_canceled = false;
    bool m_hostResolved = false;
    bool m_serviceResolved = false;
    bool m_connectDone = false;
    bool m_dataReady = false;
    bool m_peerClosed = false;
    bool m_errorPending = false;
    bool m_linkLost = false;
    bool m_writable = false;
    bool m_connecting = false;
    int m_errorCode = 0;
    // The resolver's words for a failed host look-up, with the name looked up.
    QString m_lookupErrorText;
    // The address and port of the connection attempt under way ("127.0.0.1:2525", "[::1]:25").
    QString m_peerText;

    // Bytes received and not yet delivered as lines, from m_inputStart on.
    QByteArray m_input;
    qsizetype m_inputStart = 0;
};
