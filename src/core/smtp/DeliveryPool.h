#pragma once

#include "core/smtp/SmtpSecurity.h"
#include "core/smtp/DeliveryOutcome.h"
#include "core/smtp/SmtpClient.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A message ready to go: its addresses and its text as it goes on the wire (MailMessage's
// WriteToStream output: CR LF lines, dot-stuffed, without the final ".").
struct PreparedMessage
{
    // The owner's key for the message; it comes back with the outcome.
    qint64 Id = 0;
    SmtpClient::MessageEnvelope Envelope;
    QByteArray Text;
    // When set, fills Envelope and Text in the session's thread before the message goes, so
    // that messages are built beside each other; what it raises is the message's outcome, a
    // failure that costs no connection and is not tried again.
    std::function<void(PreparedMessage &message)> Build;
};

// How the pool's sessions reach the server.
struct DeliverySettings
{
    QString Server;
    // The port where the services database does not know "smtp" (SocketTransport::SetDefaultPort).
    quint16 DefaultPort = 25;
    int TimeOut = 60;
    SmtpSecurity Security = SmtpSecurity::None;
    QString Username;
    // Gives the login's password; called in a worker's thread, so it must be safe to call from
    // any thread (SmtpPasswords' cache behind a mutex, or a value captured before the start).
    std::function<std::optional<QString>(const QString &account)> OnPassword;
    // Connections at once, 1 to MaxConnections.
    int Connections = 1;
    // Messages per connection before a new one; 1 is one connection per message; 0 is no limit.
    int MessagesPerConnection = 1;
    // The first session's trace of lines sent and received (SocketTransport::SetTraceFile); empty: none.
    QString TraceFile;
    // Pipelines the commands where the server offers PIPELINING.
    bool Pipelining = true;
    // Reports MessageProgress (a signal per piece of a message's text); off saves each message
    // its hand-over to the owner's thread.
    bool ReportProgress = true;
    // Holds each message's text, and a new connection for it, until the owner admits it
    // (DeliveryPool::Admit) after hearing MessageTaken: the owner notes that the message is under
    // way before it can arrive, while a session on an open connection already builds it and
    // sends its envelope.
    bool Gated = false;
    // Messages that may wait for each connection besides the one it sends, so that a session
    // never waits for the owner to hand it the next (the owner's window; see ServerFleet).
    int QueuedPerConnection = 0;
};

// Sends a queue of prepared messages over up to Connections SMTP sessions at once, each
// SmtpClient in a worker thread of its own (its waits run that thread's event loop, so they never
// interleave). Every message given to Enqueue gets exactly one MessageDone (or, gated, one
// MessageReturned), in the owner's thread (queued signals). A message whose reused connection
// broke (or answered 421) before its end of data went out is tried once more on a new connection
// before its outcome is reported; what to retry later, and when, is the owner's choice
// (DeliveryOutcome::Retry).
//
// Use: pool.Start(); pool.Enqueue(...) as messages are ready; pool.CloseInput(); wait for
// Finished. Cancel stops every session, also one waiting on a stalled server; the messages
// not yet sent are reported Canceled. A rate limit (RateLimit) is applied by the owner by
// the pace of Enqueue.
class DeliveryPool : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxConnections = 16;

    explicit DeliveryPool(const DeliverySettings &settings, QObject *owner = nullptr);
    // Cancels what still runs and waits for the workers.
    ~DeliveryPool() override;

    // Starts the workers; they wait for messages.
    void Start();
    void Enqueue(PreparedMessage message);
    // No more messages: the workers finish once the queue is empty.
    void CloseInput();
    // Ends every session at once; queued messages are reported Canceled.
    void Cancel();
    // True from Start until Finished.
    bool Running() const { return m_running; }
    // Messages queued and not yet taken by a worker.
    int Pending() const;
    // Lets the texts of these messages go (Gated).
    void Admit(const std::vector<qint64> &ids);
    // Message id's text must not go: its send ends unfinished and fails with reason.
    void Withhold(qint64 id, const QString &reason);

signals:
    // A session has taken message id; it comes before the message's MessageProgress and MessageDone.
    void MessageTaken(qint64 id);
    // Gated: message id comes back untried, none of its text sent: Cancel came while it waited
    // in the queue or for its admission. It gets no MessageDone.
    void MessageReturned(qint64 id);
    void MessageDone(qint64 id, const DeliveryOutcome &outcome);
    // The share of message id's text sent so far, 0..100.
    void MessageProgress(qint64 id, int percent);
    // Every worker has ended (after CloseInput and an empty queue, or after Cancel).
    void Finished();

private:
    class MessageQueue;
    class Worker;
    void WorkerFinished();

    DeliverySettings m_settings;
    std::shared_ptr<MessageQueue> m_queue;
    std::vector<std::unique_ptr<Worker>> m_workers;
    int m_workersRunning = 0;
    bool m_running = false;
};
