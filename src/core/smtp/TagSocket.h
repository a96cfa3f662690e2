#pragma once

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QHostInfo;
class TSocketChannel;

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

// A line-oriented TCP client connection for a protocol component. Every wait runs the
// application's event loop (blocking in it until something happens), so the windows stay
// alive and Cancel can arrive; failures are raised as ESocketError, ETimedOutError or
// ECanceledError with the numbered texts.
class TagSocket : public QObject
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;
    using TmsErrorEvent = std::function<void(QObject *Sender, QString &Msg)>;

    // Longest reply line taken whole, without its line end; longer lines fail.
    static constexpr int MaxLineOctets = 2048;

    explicit TagSocket(QObject *owner = nullptr);
    ~TagSocket() override;

    // "host" or "host:port"; the host is a dotted IPv4 address, a name, or an IPv6 address in
    // brackets ("[::1]", "[::1]:2525"; without a port also bare, "::1").
    const QString &Server() const { return FServer; }
    void SetServer(const QString &server) { FServer = server; }
    // Seconds without progress before a wait fails; 0 or less waits without limit.
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int seconds) { FTimeOut = seconds; }
    // File that receives the lines sent and received when the component is destroyed; empty: none.
    const QString &TraceFile() const { return FTraceFile; }
    void SetTraceFile(const QString &fileName) { FTraceFile = fileName; }
    // Port used when Server names none and the service is unknown.
    quint16 DefaultPort() const { return FDefaultPort; }
    void SetDefaultPort(quint16 port) { FDefaultPort = port; }
    // Service looked up for the port when Server names none.
    const QString &ServiceName() const { return FServiceName; }
    void SetServiceName(const QString &name) { FServiceName = name; }

    TNotifyEvent OnOpen;
    TNotifyEvent OnClosing;
    TNotifyEvent OnClosed;
    TNotifyEvent OnCancel;
    TmsErrorEvent OnError;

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

    const QString &LocalHostName() const { return FLocalHostName; }
    const QString &HostAddressText() const { return FHostAddressText; }
    // The first IPv4 address to connect to, network byte order; INADDR_NONE when there is none.
    quint32 HostAddress() const { return FHostAddress; }
    // Every address of the host, IPv6 and IPv4 in the resolver's order: a failed connect goes
    // on to the next.
    const QList<QHostAddress> &HostAddresses() const { return FHostAddresses; }
    quint16 Port() const { return FPort; }
    // The system's handle of the socket, -1 when none.
    qintptr SocketHandle() const;
    int ErrorCode() const { return FErrorCode; }
    int StartupCount() const { return FStartupCount; }
    const QStringList &TraceLines() const { return FTraceLines; }

    bool TimedOut() const { return FTimedOut; }
    bool Canceled() const { return FCanceled; }
    bool HostResolved() const { return FHostResolved; }
    bool ServiceResolved() const { return FServiceResolved; }
    bool ConnectDone() const { return FConnectDone; }
    bool DataReady() const { return FDataReady; }
    bool PeerClosed() const { return FPeerClosed; }
    bool ErrorPending() const { return FErrorPending; }
    // True once the connection itself failed: refused or unreachable at connect, closed or
    // reset by the peer, or a send or receive error. A refusal in a reply never sets it.
    bool LinkLost() const { return FLinkLost; }

protected:
    // Called with every line received; accepts it by returning, rejects it by raising.
    virtual void ReplyReceived(const QString &line) = 0;
    // The one place where the byte stream under the connection is made.
    virtual std::unique_ptr<TSocketChannel> CreateChannel();

    void ResolveHost();
    void ResolvePort();
    // Replaces the addresses ResolveHost found, for a caller that knows the host's addresses.
    void SetHostAddresses(const QList<QHostAddress> &addresses) { FHostAddresses = addresses; }
    // The port to use when Server names none, before the service look-up; 0: look the service up.
    virtual quint16 ImpliedPort() const { return 0; }
    // The byte stream of the connection, null before the first Open.
    TSocketChannel *Channel() const { return FChannel.get(); }
    // Bytes received and not yet delivered as lines.
    qsizetype BufferedInput() const { return FInput.size() - FInputStart; }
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
    enum class TAfterFailure { KeepOpen, Close };
    // Whether OnError may reword the raised message (socket errors) or not (time-out, cancel).
    enum class TFailureText { Reworded, Fixed };
    // The one way a failure leaves the component: the time-out stops, OnError reports it, the
    // socket is closed when asked, and error is raised.
    template <class E>
    [[noreturn]] void Fail(E error, TAfterFailure after, TFailureText text = TFailureText::Reworded)
    {
        StopTimeOut();
        QString msg = error.message();
        if (OnError)
            OnError(this, msg);
        if (text == TFailureText::Reworded)
            error.setMessage(msg);
        if (after == TAfterFailure::Close)
            Close();
        throw error;
    }
    void AddTrace(const QString &line);
    // Runs the event loop until the condition holds, blocking while nothing happens.
    void WaitUntil(const std::function<bool()> &done);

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

    QString FServer;
    int FTimeOut = 60;
    QString FTraceFile;
    quint16 FDefaultPort = 0;
    QString FServiceName;

    std::unique_ptr<TSocketChannel> FChannel;
    int FAsyncRequest = 0;
    quint32 FHostAddress = 0;
    QList<QHostAddress> FHostAddresses;
    QList<QHostAddress> FLookedUpAddresses;
    QString FHostAddressText;
    QString FLocalHostName;
    quint16 FPort = 0;
    QTimer FTimeOutTimer;
    int FTicksLeft = 0;
    int FStartupCount = 0;
    QStringList FTraceLines;

    bool FTimedOut = false;
    bool FCanceled = false;
    bool FHostResolved = false;
    bool FServiceResolved = false;
    bool FConnectDone = false;
    bool FDataReady = false;
    bool FPeerClosed = false;
    bool FErrorPending = false;
    bool FLinkLost = false;
    bool FWritable = false;
    bool FConnecting = false;
    int FErrorCode = 0;
    // The resolver's words for a failed host look-up, with the name looked up.
    QString FLookupErrorText;
    // The address and port of the connection attempt under way ("127.0.0.1:2525", "[::1]:25").
    QString FPeerText;

    // Bytes received and not yet delivered as lines, from FInputStart on.
    QByteArray FInput;
    qsizetype FInputStart = 0;
};
