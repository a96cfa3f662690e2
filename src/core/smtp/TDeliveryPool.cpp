#include "smtp/TDeliveryPool.h"

#include "platform/NumberedStrings.h"

#include <QBuffer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <deque>

// The messages waiting for a worker, shared by the owner's thread and the workers.
class TDeliveryPool::TQueue
{
public:
    void Push(TPreparedMessage message)
    {
        {
            QMutexLocker lock(&FMutex);
            FMessages.push_back(std::move(message));
        }
        // Woken after the lock is given up, so that the worker does not wait for it at once.
        FChanged.wakeOne();
    }
    // The next message; nullopt once the input is closed and empty, or canceled.
    std::optional<TPreparedMessage> Take()
    {
        QMutexLocker lock(&FMutex);
        while (!FCanceled && FMessages.empty() && !FClosed)
            FChanged.wait(&FMutex);
        if (FCanceled || FMessages.empty())
            return std::nullopt;
        TPreparedMessage message = std::move(FMessages.front());
        FMessages.pop_front();
        return message;
    }
    void CloseInput()
    {
        QMutexLocker lock(&FMutex);
        FClosed = true;
        FChanged.wakeAll();
    }
    // Cancels and hands back what was still waiting.
    std::deque<TPreparedMessage> Cancel()
    {
        QMutexLocker lock(&FMutex);
        FCanceled = true;
        FChanged.wakeAll();
        return std::exchange(FMessages, {});
    }
    bool Canceled() const
    {
        QMutexLocker lock(&FMutex);
        return FCanceled;
    }
    int Size() const
    {
        QMutexLocker lock(&FMutex);
        return int(FMessages.size());
    }

private:
    mutable QMutex FMutex;
    QWaitCondition FChanged;
    std::deque<TPreparedMessage> FMessages;
    bool FClosed = false;
    bool FCanceled = false;
};

// One session's thread: takes messages from the queue until there are none.
class TDeliveryPool::TWorker : public QThread
{
    Q_OBJECT
public:
    TWorker(const TDeliverySettings &settings, std::shared_ptr<TQueue> queue)
        : FSettings(settings), FQueue(std::move(queue))
    {
    }

    // Called from the owner's thread: the session's running wait ends with ECanceledError.
    void CancelSession()
    {
        QMutexLocker lock(&FSessionMutex);
        if (FSession) {
            TmsSMTP *session = FSession;
            QMetaObject::invokeMethod(session, [session] { session->Cancel(); }, Qt::QueuedConnection);
        }
    }

signals:
    void Done(qint64 id, const TDeliveryOutcome &outcome);
    void Progress(qint64 id, int percent);

protected:
    void run() override
    {
        TmsSMTP session;
        session.SetServer(FSettings.Server);
        session.SetDefaultPort(FSettings.DefaultPort);
        session.SetTimeOut(FSettings.TimeOut);
        session.SetSecurity(FSettings.Security);
        session.SetUsername(FSettings.Username);
        session.OnPassword = FSettings.OnPassword;
        session.SetPipelining(FSettings.Pipelining);
        session.SetTraceFile(FSettings.TraceFile);
        // Also one message per connection greets with EHLO: a server that pipelines then takes
        // MAIL, RCPT and DATA in one write, and QUIT with the end of data.
        session.SetAskForExtensions(true);
        {
            QMutexLocker lock(&FSessionMutex);
            FSession = &session;
        }
        while (std::optional<TPreparedMessage> message = FQueue->Take()) {
            if (!Build(*message))
                continue;
            // Only the share between the start and the outcome: those two the owner knows itself.
            if (FSettings.ReportProgress)
                session.OnProgress = [this, id = message->Id](QObject *, int percent) {
                    if (percent > 0 && percent < 100)
                        emit Progress(id, percent);
                };
            Deliver(session, *message);
            session.OnProgress = nullptr;
            // A connection that has had its share goes at once, not when the next message comes.
            const int limit = FSettings.MessagesPerConnection;
            if (limit > 0 && FTriedOnConnection >= limit && session.Connected())
                CloseQuietly(session);
        }
        {
            QMutexLocker lock(&FSessionMutex);
            FSession = nullptr;
        }
        if (session.Connected())
            CloseQuietly(session);
    }

private:
    static void CloseQuietly(TmsSMTP &session)
    {
        try {
            session.CloseConnection();
        } catch (const Exception &) {
            // Every message has its outcome; the connection is closed in any case.
        }
    }

    // Builds the message where it is left to this thread; false (and its outcome reported)
    // when it cannot be built.
    bool Build(TPreparedMessage &message)
    {
        if (!message.Build)
            return true;
        try {
            const auto build = std::move(message.Build);
            message.Build = nullptr;
            build(message);
            return true;
        } catch (...) {
            TDeliveryOutcome outcome = TDeliveryOutcome::FromCurrentException(false, false);
            outcome.Result = TDeliveryOutcome::TResult::Failed;
            emit Done(message.Id, outcome);
            return false;
        }
    }

    void Deliver(TmsSMTP &session, const TPreparedMessage &message)
    {
        for (bool retried = false;; retried = true) {
            bool reused = false;
            // Set once the session has the message: its EndOfDataSent is about this one.
            bool handed = false;
            bool connecting = false;
            TDeliveryOutcome outcome;
            try {
                if (FQueue->Canceled())
                    throw ECanceledError(LoadStr(NumberedStrings::Canceled));
                const int limit = FSettings.MessagesPerConnection;
                if (!session.ConnectionUsable() || (limit > 0 && FTriedOnConnection >= limit)) {
                    if (session.Connected())
                        session.CloseConnection();
                    FTriedOnConnection = 0;
                    // The close runs the event loop, so a cancel may have been taken there;
                    // opening resets the session's state, so the cancel is looked at now.
                    if (FQueue->Canceled())
                        throw ECanceledError(LoadStr(NumberedStrings::Canceled));
                    connecting = true;
                    session.SetWantsSmtpUtf8(message.Envelope.NeedsSmtpUtf8());
                    session.OpenConnection();
                    connecting = false;
                }
                reused = FTriedOnConnection > 0;
                ++FTriedOnConnection;
                // The connection's last message ends it: QUIT may go with its end of data.
                const bool last = limit > 0 && FTriedOnConnection >= limit;
                QBuffer text;
                text.setData(message.Text);
                text.open(QIODevice::ReadOnly);
                handed = true;
                session.SendOnConnection(message.Envelope, text, last);
                outcome.EndOfDataReply = session.EndOfDataReply();
            } catch (...) {
                outcome = TDeliveryOutcome::FromCurrentException(session.LinkLost(), handed && session.EndOfDataSent());
                outcome.WhileConnecting = connecting;
            }
            outcome.Server = FSettings.Server;
            // The server did not take the message and a new connection may: once more, at once.
            // A message whose end of data went out is uncertain, never lost: it does not go again.
            const bool connectionEnded = outcome.Result == TDeliveryOutcome::TResult::ConnectionLost
                                         || (outcome.Result == TDeliveryOutcome::TResult::Refused && outcome.Reply.Code == 421);
            if (connectionEnded && reused && !retried)
                continue;
            emit Done(message.Id, outcome);
            return;
        }
    }

    TDeliverySettings FSettings;
    std::shared_ptr<TQueue> FQueue;
    QMutex FSessionMutex;
    TmsSMTP *FSession = nullptr;
    int FTriedOnConnection = 0;
};

TDeliveryPool::TDeliveryPool(const TDeliverySettings &settings, QObject *owner)
    : QObject(owner), FSettings(settings), FQueue(std::make_shared<TQueue>())
{
    qRegisterMetaType<TDeliveryOutcome>();
    FSettings.Connections = std::clamp(FSettings.Connections, 1, MaxConnections);
    FSettings.MessagesPerConnection = std::max(FSettings.MessagesPerConnection, 0);
}

TDeliveryPool::~TDeliveryPool()
{
    if (FRunning) {
        // No MessageDone reaches an owner that is going away.
        blockSignals(true);
        Cancel();
    }
    for (const auto &worker : FWorkers) {
        worker->CancelSession();
        worker->wait();
    }
}

void TDeliveryPool::Start()
{
    if (FRunning)
        return;
    FRunning = true;
    for (int i = 0; i < FSettings.Connections; ++i) {
        TDeliverySettings settings = FSettings;
        // One file takes one session's lines.
        if (i > 0)
            settings.TraceFile.clear();
        auto worker = std::make_unique<TWorker>(settings, FQueue);
        connect(worker.get(), &TWorker::Done, this, &TDeliveryPool::MessageDone, Qt::QueuedConnection);
        connect(worker.get(), &TWorker::Progress, this, &TDeliveryPool::MessageProgress, Qt::QueuedConnection);
        connect(worker.get(), &QThread::finished, this, &TDeliveryPool::WorkerFinished, Qt::QueuedConnection);
        ++FWorkersRunning;
        worker->start();
        FWorkers.push_back(std::move(worker));
    }
}

void TDeliveryPool::Enqueue(TPreparedMessage message)
{
    FQueue->Push(std::move(message));
}

void TDeliveryPool::CloseInput()
{
    FQueue->CloseInput();
}

void TDeliveryPool::Cancel()
{
    const std::deque<TPreparedMessage> unsent = FQueue->Cancel();
    for (const auto &worker : FWorkers)
        worker->CancelSession();
    TDeliveryOutcome canceled;
    canceled.Result = TDeliveryOutcome::TResult::Canceled;
    canceled.Message = LoadStr(NumberedStrings::Canceled);
    for (const TPreparedMessage &message : unsent)
        emit MessageDone(message.Id, canceled);
}

int TDeliveryPool::Pending() const
{
    return FQueue->Size();
}

void TDeliveryPool::WorkerFinished()
{
    if (--FWorkersRunning > 0)
        return;
    FRunning = false;
    emit Finished();
}

#include "TDeliveryPool.moc"
