#include "core/smtp/DeliveryPool.h"

#include "core/platform/NumberedStrings.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <deque>
#include <unordered_map>
#include <unordered_set>

// The messages waiting for a worker, shared by the owner's thread and the workers.
class DeliveryPool::MessageQueue
{
public:
    void Push(PreparedMessage message)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_messages.push_back(std::move(message));
        }
        // Woken after the lock is given up, so that the worker does not wait for it at once.
        m_changed.wakeOne();
    }
    // The next message; nullopt once the input is closed and empty, or canceled.
    std::optional<PreparedMessage> Take()
    {
        QMutexLocker lock(&m_mutex);
        while (!m_canceled && m_messages.empty() && !m_closed)
            m_changed.wait(&m_mutex);
        return TakeFront();
    }
    // The next message if one waits, else nullopt at once.
    std::optional<PreparedMessage> TryTake()
    {
        QMutexLocker lock(&m_mutex);
        return TakeFront();
    }
    void CloseInput()
    {
        QMutexLocker lock(&m_mutex);
        m_closed = true;
        m_changed.wakeAll();
    }
    // Cancels and hands back what was still waiting.
    std::deque<PreparedMessage> Cancel()
    {
        QMutexLocker lock(&m_mutex);
        m_canceled = true;
        m_said.fetch_add(1, std::memory_order_release);
        m_changed.wakeAll();
        for (const auto &[id, waiter] : m_waiters)
            waiter->wakeOne();
        return std::exchange(m_messages, {});
    }
    // Only the session that waits for one of these messages wakes, not every session.
    void Admit(const std::vector<qint64> &ids)
    {
        QMutexLocker lock(&m_mutex);
        for (const qint64 id : ids) {
            m_admitted.insert(id);
            WakeWaiter(id);
        }
    }
    void Withhold(qint64 id, const QString &reason)
    {
        QMutexLocker lock(&m_mutex);
        m_withheld[id] = reason;
        WakeWaiter(id);
    }
    // Waits until message id is admitted; raises what keeps it back (a cancel, a withholding).
    // The session looks for it a moment before it sleeps: a server waits for the text, or the
    // connection that is to open waits.
    void WaitAdmitted(qint64 id)
    {
        QMutexLocker lock(&m_mutex);
        QElapsedTimer spinning;
        spinning.start();
        for (;;) {
            if (m_canceled)
                throw ECanceledError(LoadStr(NumberedStrings::Canceled));
            if (const auto withheld = m_withheld.find(id); withheld != m_withheld.end())
                throw Exception(withheld->second);
            if (m_admitted.count(id))
                return;
            if (spinning.nsecsElapsed() < SpinNs) {
                // The owner usually answers within microseconds: looking again for a moment
                // spares this thread its sleep and the owner the wake-up. Now and then the
                // processor is offered to others, so that on a machine with fewer cores than
                // sessions the owner is not kept from answering.
                const quint64 seen = m_said.load(std::memory_order_acquire);
                lock.unlock();
                for (int turn = 1; m_said.load(std::memory_order_acquire) == seen; ++turn) {
                    if (turn % 64 != 0) {
                        Pause();
                        continue;
                    }
                    if (spinning.nsecsElapsed() >= SpinNs)
                        break;
                    QThread::yieldCurrentThread();
                }
                lock.relock();
                continue;
            }
            QWaitCondition admitted;
            m_waiters[id] = &admitted;
            admitted.wait(&m_mutex);
            m_waiters.erase(id);
        }
    }
    // The message has its outcome: what was said of its id no longer applies.
    void Forget(qint64 id)
    {
        QMutexLocker lock(&m_mutex);
        m_admitted.erase(id);
        m_withheld.erase(id);
    }
    bool Canceled() const
    {
        QMutexLocker lock(&m_mutex);
        return m_canceled;
    }
    int Size() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_messages.size());
    }

private:
    static constexpr qint64 SpinNs = 200000;

    // The first message, under the lock; nullopt when there is none or the pool was canceled.
    std::optional<PreparedMessage> TakeFront()
    {
        if (m_canceled || m_messages.empty())
            return std::nullopt;
        PreparedMessage message = std::move(m_messages.front());
        m_messages.pop_front();
        return message;
    }

    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    void WakeWaiter(qint64 id)
    {
        m_said.fetch_add(1, std::memory_order_release);
        if (const auto waiter = m_waiters.find(id); waiter != m_waiters.end())
            waiter->second->wakeOne();
    }

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<PreparedMessage> m_messages;
    // Counts what was said of admissions, for a session looking for its own.
    std::atomic<quint64> m_said{0};
    // The session waiting for each message's admission.
    std::unordered_map<qint64, QWaitCondition *> m_waiters;
    std::unordered_set<qint64> m_admitted;
    std::unordered_map<qint64, QString> m_withheld;
    bool m_closed = false;
    bool m_canceled = false;
};

// One session's thread: takes messages from the queue until there are none.
class DeliveryPool::Worker : public QThread
{
    Q_OBJECT
public:
    Worker(const DeliverySettings &settings, std::shared_ptr<MessageQueue> queue)
        : m_settings(settings), m_queue(std::move(queue))
    {
    }

    // Called from the owner's thread: the session's running wait ends with ECanceledError.
    void CancelSession()
    {
        QMutexLocker lock(&m_sessionMutex);
        if (m_session) {
            SmtpClient *session = m_session;
            QMetaObject::invokeMethod(session, [session] { session->Cancel(); }, Qt::QueuedConnection);
        }
    }

signals:
    void Taken(qint64 id);
    void Returned(qint64 id);
    void Done(qint64 id, const DeliveryOutcome &outcome);
    void Progress(qint64 id, int percent);

protected:
    void run() override
    {
        SmtpClient session;
        session.SetServer(m_settings.Server);
        session.SetDefaultPort(m_settings.DefaultPort);
        session.SetTimeOut(m_settings.TimeOut);
        session.SetSecurity(m_settings.Security);
        session.SetUsername(m_settings.Username);
        session.OnPassword = m_settings.OnPassword;
        session.SetPipelining(m_settings.Pipelining);
        session.SetTraceFile(m_settings.TraceFile);
        // Also one message per connection greets with EHLO: a server that pipelines then takes
        // MAIL, RCPT and DATA in one write, and QUIT with the end of data.
        session.SetAskForExtensions(true);
        {
            QMutexLocker lock(&m_sessionMutex);
            m_session = &session;
        }
        while (std::optional<PreparedMessage> message = Next()) {
            m_heldBack = false;
            if (m_settings.Gated)
                session.OnBeforeEndOfData = [this, id = message->Id](QObject *) { WaitAdmitted(id); };
            // Only the share between the start and the outcome: those two the owner knows itself.
            if (m_settings.ReportProgress)
                session.OnProgress = [this, id = message->Id](QObject *, int percent) {
                    if (percent > 0 && percent < 100)
                        emit Progress(id, percent);
                };
            Deliver(session, *message);
            session.OnProgress = nullptr;
            session.OnBeforeEndOfData = nullptr;
            // A connection that has had its share goes at once, not when the next message comes.
            const int limit = m_settings.MessagesPerConnection;
            if (limit > 0 && m_triedOnConnection >= limit && session.Connected())
                CloseQuietly(session);
        }
        {
            QMutexLocker lock(&m_sessionMutex);
            m_session = nullptr;
        }
        if (session.Connected())
            CloseQuietly(session);
    }

private:
    // The next message, taken and built: the one taken ahead, or one from the queue (waiting
    // for it). Messages that cannot be built have their outcome and are passed over.
    std::optional<PreparedMessage> Next()
    {
        for (;;) {
            std::optional<PreparedMessage> message;
            std::optional<DeliveryOutcome> failure;
            if (m_following) {
                message = std::exchange(m_following, std::nullopt);
                failure = std::exchange(m_followingFailure, std::nullopt);
                emit Taken(message->Id);
            } else {
                message = m_queue->Take();
                if (!message)
                    return std::nullopt;
                // Told before the build, so that the owner's note of it runs beside the build.
                emit Taken(message->Id);
                failure = Build(*message);
            }
            if (!failure)
                return message;
            m_queue->Forget(message->Id);
            emit Done(message->Id, *failure);
        }
    }

    // Takes the next message ahead, if one waits, and builds it. The owner hears of it when its
    // turn comes, after the outcome of the one before: until then it is not under way.
    void TakeFollowing()
    {
        m_following = m_queue->TryTake();
        if (m_following)
            m_followingFailure = Build(*m_following);
    }

    void WaitAdmitted(qint64 id)
    {
        try {
            m_queue->WaitAdmitted(id);
        } catch (const ECanceledError &) {
            m_heldBack = true;
            throw;
        }
    }

    static void CloseQuietly(SmtpClient &session)
    {
        try {
            session.CloseConnection();
        } catch (const Exception &) {
            // Every message has its outcome; the connection is closed in any case.
        }
    }

    // Builds the message where it is left to this thread; the outcome of one that cannot be built.
    static std::optional<DeliveryOutcome> Build(PreparedMessage &message)
    {
        if (!message.Build)
            return std::nullopt;
        try {
            const auto build = std::move(message.Build);
            message.Build = nullptr;
            build(message);
            return std::nullopt;
        } catch (...) {
            DeliveryOutcome outcome = DeliveryOutcome::FromCurrentException(false, false);
            outcome.Result = DeliveryOutcome::DeliveryResult::Failed;
            return outcome;
        }
    }

    void Deliver(SmtpClient &session, const PreparedMessage &message)
    {
        for (bool retried = false;; retried = true) {
            bool reused = false;
            // Set once the session has the message: its EndOfDataSent is about this one.
            bool handed = false;
            bool connecting = false;
            DeliveryOutcome outcome;
            try {
                if (m_queue->Canceled()) {
                    // Nothing of it has gone: the owner takes it back as untried.
                    m_heldBack = m_settings.Gated;
                    throw ECanceledError(LoadStr(NumberedStrings::Canceled));
                }
                const int limit = m_settings.MessagesPerConnection;
                if (!session.ConnectionUsable() || (limit > 0 && m_triedOnConnection >= limit)) {
                    if (session.Connected())
                        session.CloseConnection();
                    m_triedOnConnection = 0;
                    // The close runs the event loop, so a cancel may have been taken there;
                    // opening resets the session's state, so the cancel is looked at now.
                    if (m_queue->Canceled())
                        throw ECanceledError(LoadStr(NumberedStrings::Canceled));
                    // No connection for a message the owner has not let go: it may still stop
                    // the run over the outcomes before (a refused login, failures in a row).
                    if (m_settings.Gated)
                        WaitAdmitted(message.Id);
                    connecting = true;
                    session.SetWantsSmtpUtf8(message.Envelope.NeedsSmtpUtf8());
                    session.OpenConnection();
                    connecting = false;
                }
                reused = m_triedOnConnection > 0;
                ++m_triedOnConnection;
                // The connection's last message ends it: QUIT may go with its end of data.
                const bool last = limit > 0 && m_triedOnConnection >= limit;
                // Where nobody follows a message's progress, the next message is taken now if one
                // waits, and its envelope goes with this end of data: one wait for both.
                if (!last && !m_settings.ReportProgress && session.PipeliningInUse() && !m_following)
                    TakeFollowing();
                const bool withFollowing = m_following && !m_followingFailure;
                QBuffer text;
                text.setData(message.Text);
                text.open(QIODevice::ReadOnly);
                handed = true;
                session.SendOnConnection(message.Envelope, text, last, withFollowing ? &m_following->Envelope : nullptr);
                outcome.EndOfDataReply = session.EndOfDataReply();
            } catch (...) {
                outcome = DeliveryOutcome::FromCurrentException(session.LinkLost(), handed && session.EndOfDataSent());
                outcome.WhileConnecting = connecting;
            }
            outcome.Server = m_settings.Server;
            // The server did not take the message and a new connection may: once more, at once.
            // A message whose end of data went out is uncertain, never lost: it does not go again.
            const bool connectionEnded = outcome.Result == DeliveryOutcome::DeliveryResult::ConnectionLost
                                         || (outcome.Result == DeliveryOutcome::DeliveryResult::Refused && outcome.Reply.Code == 421);
            if (connectionEnded && reused && !retried)
                continue;
            m_queue->Forget(message.Id);
            if (m_heldBack && outcome.Result == DeliveryOutcome::DeliveryResult::Canceled) {
                emit Returned(message.Id);
                return;
            }
            emit Done(message.Id, outcome);
            return;
        }
    }

    DeliverySettings m_settings;
    std::shared_ptr<MessageQueue> m_queue;
    QMutex m_sessionMutex;
    SmtpClient *m_session = nullptr;
    int m_triedOnConnection = 0;
    // The message taken while the one before it went, whose envelope may have gone with that
    // message's end of data.
    std::optional<PreparedMessage> m_following;
    // Why m_following could not be built; told when its turn comes.
    std::optional<DeliveryOutcome> m_followingFailure;
    // The message was stopped while it waited for its admission.
    bool m_heldBack = false;
};

DeliveryPool::DeliveryPool(const DeliverySettings &settings, QObject *owner)
    : QObject(owner), m_settings(settings), m_queue(std::make_shared<MessageQueue>())
{
    qRegisterMetaType<DeliveryOutcome>();
    m_settings.Connections = std::clamp(m_settings.Connections, 1, MaxConnections);
    m_settings.MessagesPerConnection = std::max(m_settings.MessagesPerConnection, 0);
}

DeliveryPool::~DeliveryPool()
{
    if (m_running) {
        // No MessageDone reaches an owner that is going away.
        blockSignals(true);
        Cancel();
    }
    for (const auto &worker : m_workers) {
        worker->CancelSession();
        worker->wait();
    }
}

void DeliveryPool::Start()
{
    if (m_running)
        return;
    m_running = true;
    for (int i = 0; i < m_settings.Connections; ++i) {
        DeliverySettings settings = m_settings;
        // One file takes one session's lines.
        if (i > 0)
            settings.TraceFile.clear();
        auto worker = std::make_unique<Worker>(settings, m_queue);
        // Queued alike, so that a session's MessageTaken and MessageDone arrive in the order sent.
        connect(worker.get(), &Worker::Taken, this, &DeliveryPool::MessageTaken, Qt::QueuedConnection);
        connect(worker.get(), &Worker::Done, this, &DeliveryPool::MessageDone, Qt::QueuedConnection);
        connect(worker.get(), &Worker::Returned, this, &DeliveryPool::MessageReturned, Qt::QueuedConnection);
        connect(worker.get(), &Worker::Progress, this, &DeliveryPool::MessageProgress, Qt::QueuedConnection);
        connect(worker.get(), &QThread::finished, this, &DeliveryPool::WorkerFinished, Qt::QueuedConnection);
        ++m_workersRunning;
        worker->start();
        m_workers.push_back(std::move(worker));
    }
}

void DeliveryPool::Enqueue(PreparedMessage message)
{
    m_queue->Push(std::move(message));
}

void DeliveryPool::CloseInput()
{
    m_queue->CloseInput();
}

void DeliveryPool::Cancel()
{
    const std::deque<PreparedMessage> unsent = m_queue->Cancel();
    for (const auto &worker : m_workers)
        worker->CancelSession();
    DeliveryOutcome canceled;
    canceled.Result = DeliveryOutcome::DeliveryResult::Canceled;
    canceled.Message = LoadStr(NumberedStrings::Canceled);
    for (const PreparedMessage &message : unsent) {
        if (m_settings.Gated)
            emit MessageReturned(message.Id);
        else
            emit MessageDone(message.Id, canceled);
    }
}

int DeliveryPool::Pending() const
{
    return m_queue->Size();
}

void DeliveryPool::Admit(const std::vector<qint64> &ids)
{
    if (!ids.empty())
        m_queue->Admit(ids);
}

void DeliveryPool::Withhold(qint64 id, const QString &reason)
{
    m_queue->Withhold(id, reason);
}

void DeliveryPool::WorkerFinished()
{
    if (--m_workersRunning > 0)
        return;
    m_running = false;
    emit Finished();
}

#include "DeliveryPool.moc"
