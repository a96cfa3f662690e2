#pragma once

#include "core/settings/Settings.h"
#include "core/smtp/ServerFleet.h"
#include "core/smtp/DeliveryPool.h"
#include "core/smtp/RateLimit.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <deque>
#include <exception>
#include <map>
#include <unordered_set>
#include <functional>
#include <vector>

// What the pooled delivery asks of and tells its run. Every hook is called in the run's thread.
struct PooledDeliveryHooks
{
    // Readies recipient index's message: what needs the run's thread (its time, its Message-ID)
    // is taken here, the rest may be left to the message's Build, which runs in the session's
    // thread, or in this one while it builds ahead of the message's turn (the connections busy).
    // A failure raised here or by Build is that recipient's final outcome.
    std::function<PreparedMessage(int index)> Prepare;
    // A session has taken recipient index's message: what must be on record before it may
    // arrive is written here; its text waits for the next Commit. A failure raised here is the
    // recipient's final outcome (the text never goes).
    std::function<void(int index)> Sending;
    // Recipient index's message is under way on a connection.
    std::function<void(int index)> Starting;
    // Recipient index's message, taken by a session (Sending), came back untried after Cancel:
    // none of its text went. What Sending wrote is undone here.
    std::function<void(int index)> Returned;
    // Called before the messages taken since the last call may go, and after outcomes came in:
    // what Sending and Done wrote down must be kept by then (the run's journal commits its
    // grouped changes here). Unset: nothing.
    std::function<void()> Commit;
    // Called after Commit, once the messages it kept went to their connections: what waited
    // for Commit is told now (the run's reports of outcomes). Unset: nothing.
    std::function<void()> Report;
    // A temporary failure that is tried again: retry (1-based) of the configured count, in delayMs.
    std::function<void(int index, const DeliveryOutcome &outcome, int retry, qint64 delayMs)> Retrying;
    // Recipient index's message is percent sent (0..100).
    std::function<void(int index, int percent)> Progress;
    // The server refused the login for recipient index: true sends it again at once (a new
    // password was given), false makes the refusal its outcome. Unset: false.
    std::function<bool(int index, const DeliveryOutcome &outcome)> LoginAgain;
    // The final outcome of recipient index, once per recipient that was tried.
    std::function<void(int index, const DeliveryOutcome &outcome)> Done;
    // The next message waits msLeft for the rate limit.
    std::function<void(qint64 msLeft)> RateLimitWait;
    // Nothing is under way and the next message is a retry, due in msLeft.
    std::function<void(qint64 msLeft)> RetryWait;
    // After that many failures in a row: true goes on, false ends the run as Cancel does.
    std::function<bool(int failuresInRow)> GoOnAfterFailures;
    // Milliseconds on a steady clock. Unset: a monotonic timer.
    std::function<qint64()> Steady;
    // Waits up to ms on that clock (it may return early). Unset: the event loop, ended early
    // by a finished message or Cancel.
    std::function<void(qint64 ms)> Wait;
};

// Sends the messages of a run's recipients through a DeliveryPool: as many at a time as there
// are connections (and where they are reused, one more waiting for each), no faster than the
// rate limit, temporary failures tried again later with a doubling delay while the other
// recipients go on, and a question after too many failures in a row. A session that takes a
// message opens no connection for it and sends none of its text before Release has kept its
// "sending" entry (Sending, Commit). The run ends when every recipient has its final outcome,
// or once Cancel has brought back the messages under way; those a session had not begun to
// send come back untried (Returned).
class PooledDelivery : public QObject
{
    Q_OBJECT
public:
    PooledDelivery(const DeliveryOptions &options, const DeliverySettings &connection, PooledDeliveryHooks hooks);
    // The same over several submission servers, spread by weight (see ServerFleet).
    PooledDelivery(const DeliveryOptions &options, const QList<FleetServer> &servers, PooledDeliveryHooks hooks);
    // Cancels what still runs and waits, running this thread's events, until every session has ended.
    ~PooledDelivery() override;

    // Delivers recipients 0..count-1 and returns when all are done or the run was canceled.
    void Run(int count);
    // Ends the sessions; the messages under way come back as canceled, the rest are not tried.
    void Cancel();
    bool Canceled() const { return m_canceled; }
    // The recipients never sent to (after Cancel), in their order.
    QList<int> Untried() const;
    // The least time the recipients still to send need: the rate limit's pace for all of
    // them and the latest retry that is due; 0 when nothing holds them back.
    qint64 LeastMsLeft() const;

    // Milliseconds before retry (1-based) of a delay of firstDelaySeconds that doubles each time.
    static qint64 RetryDelayMs(int firstDelaySeconds, int retry);

signals:
    // A message came back or Cancel was called: a wait may end.
    void Woken();
    // A server of several is set aside for pauseMs after the failure reason.
    void serverSetAside(const QString &server, qint64 pauseMs, const QString &reason);

private:
    struct DueRetry
    {
        int Index;
        qint64 Due;
    };

    // The fleet's servers with their messages held until they are on record.
    static QList<FleetServer> Gated(QList<FleetServer> servers, const DeliveryOptions &options);
    void Taken(qint64 id);
    void MessageReturned(qint64 id);
    // The message no longer waits to be let go.
    void Forget(qint64 id);
    void MessageDone(qint64 id, const DeliveryOutcome &outcome);
    void Failed(int index, const DeliveryOutcome &outcome);
    // The next recipient that may go now (a due retry first), or -1; due: when a retry is next due.
    int NextDue(qint64 now, qint64 &due) const;
    void Take(int index);
    void Dispatch(int index);
    // Builds the next waiting message ahead while the one connection is busy; false when none is due.
    bool BuildAhead();
    // Commits, then hands the messages Dispatch prepared to the pool (canceled ones come back)
    // and lets the taken ones go.
    void Release();
    qint64 Now() const;
    void WaitFor(qint64 ms);
    void AskAfterFailures();

    DeliveryOptions m_options;
    PooledDeliveryHooks m_hooks;
    ServerFleet m_pool;
    RateLimit m_rate;
    QElapsedTimer m_steady;
    std::deque<int> m_fresh;
    std::vector<DueRetry> m_retries;
    // Prepared by Dispatch, waiting for Release.
    std::vector<PreparedMessage> m_ready;
    // Taken by a session and written down, to be let go by Release.
    std::vector<qint64> m_taken;
    // Recipients whose messages a session has, from Taken to their outcome.
    std::unordered_set<int> m_onSession;
    // Built ahead by BuildAhead, by recipient, or what building raised.
    struct BuiltMessage
    {
        PreparedMessage Message;
        std::exception_ptr Failure;
    };
    std::map<int, BuiltMessage> m_built;
    // Attempts made per recipient.
    std::vector<int> m_attempts;
    // New logins given so far (LoginAgain), and per recipient how many there were when its
    // message was last let go.
    int m_logins = 0;
    std::vector<int> m_admittedInLogin;
    int m_inFlight = 0;
    int m_failuresInRow = 0;
    bool m_askPending = false;
    bool m_canceled = false;
};
