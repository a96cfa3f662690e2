#include "core/run/PooledDelivery.h"

#include "core/platform/NumberedStrings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// Waits are cut into pieces this long, so that the waiting text counts down.
constexpr qint64 LongestWait = 1000;

} // namespace

PooledDelivery::PooledDelivery(const DeliveryOptions &options, const DeliverySettings &connection, PooledDeliveryHooks hooks)
    : PooledDelivery(options, QList<FleetServer>{FleetServer{connection, 1}}, std::move(hooks))
{
}

PooledDelivery::PooledDelivery(const DeliveryOptions &options, const QList<FleetServer> &servers, PooledDeliveryHooks hooks)
    : m_options(options.Bounded()), m_hooks(std::move(hooks)), m_pool(Gated(servers, m_options)),
      m_rate(m_options.PerMinute, m_options.PerHour)
{
    m_steady.start();
    connect(&m_pool, &ServerFleet::MessageTaken, this, &PooledDelivery::Taken);
    connect(&m_pool, &ServerFleet::MessageDone, this, &PooledDelivery::MessageDone);
    connect(&m_pool, &ServerFleet::MessageReturned, this, &PooledDelivery::MessageReturned);
    connect(&m_pool, &ServerFleet::Finished, this, &PooledDelivery::Woken);
    connect(&m_pool, &ServerFleet::ServerSetAside, this, &PooledDelivery::serverSetAside);
    connect(&m_pool, &ServerFleet::MessageProgress, this, [this](qint64 id, int percent) {
        if (m_hooks.Progress)
            m_hooks.Progress(int(id), percent);
    });
}

PooledDelivery::~PooledDelivery()
{
    if (!m_pool.Running())
        return;
    // Left early (a failing log): the sessions may be waiting for an answer of this thread.
    m_hooks.Done = nullptr;
    m_hooks.Progress = nullptr;
    m_hooks.Wait = nullptr;
    Cancel();
    while (m_pool.Running())
        WaitFor(-1);
}

QList<FleetServer> PooledDelivery::Gated(QList<FleetServer> servers, const DeliveryOptions &options)
{
    // A session takes its next message at once, from a queue that holds one more for each
    // connection: this thread then hears of it with the outcome of the one before and admits it
    // in the same turn, instead of being woken once for the outcome and once more for the taking.
    // Two more where a session takes the next one ahead while it sends one on a reused
    // connection (nobody follows the progress of a message). Not under a rate limit, where a
    // message goes when its turn comes.
    const bool paced = options.PerMinute > 0 || options.PerHour > 0;
    for (FleetServer &server : servers) {
        server.Settings.Gated = true;
        const int queued = server.Settings.ReportProgress || server.Settings.MessagesPerConnection == 1 ? 1 : 2;
        server.Settings.QueuedPerConnection = paced ? 0 : queued;
    }
    return servers;
}

qint64 PooledDelivery::RetryDelayMs(int firstDelaySeconds, int retry)
{
    const int doublings = std::clamp(retry - 1, 0, 20);
    return qint64(std::max(1, firstDelaySeconds)) * 1000 << doublings;
}

qint64 PooledDelivery::Now() const
{
    return m_hooks.Steady ? m_hooks.Steady() : m_steady.elapsed();
}

void PooledDelivery::WaitFor(qint64 ms)
{
    if (ms >= 0 && m_hooks.Wait) {
        m_hooks.Wait(ms);
        return;
    }
    QEventLoop loop;
    connect(this, &PooledDelivery::Woken, &loop, &QEventLoop::quit);
    QTimer timer;
    if (ms >= 0) {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(ms));
    }
    loop.exec();
}

void PooledDelivery::Run(int count)
{
    m_attempts.assign(std::max(0, count), 0);
    m_admittedInLogin.assign(std::max(0, count), -1);
    for (int i = 0; i < count; ++i)
        m_fresh.push_back(i);
    m_pool.Start();
    const int connections = m_pool.Window();
    for (;;) {
        // The outcomes that have come back (queued to this thread) count before the next message
        // goes: one pass over what has arrived, without a loop and timer of its own.
        QCoreApplication::sendPostedEvents();
        if (m_askPending)
            AskAfterFailures();
        if (m_canceled) {
            if (m_inFlight == 0)
                break;
            WaitFor(-1);
            continue;
        }
        const qint64 now = Now();
        qint64 retryDue = -1;
        qint64 rateWait = 0;
        while (m_inFlight < connections) {
            const int next = NextDue(now, retryDue);
            if (next < 0)
                break;
            rateWait = m_rate.WaitMs(now);
            if (rateWait > 0)
                break;
            Take(next);
            Dispatch(next);
            if (m_canceled || m_askPending)
                break;
        }
        // One commit for the outcomes that came in and the messages about to go.
        Release();
        if (m_canceled || m_askPending)
            continue;
        if (m_inFlight == 0 && m_fresh.empty() && m_retries.empty())
            break;
        if (m_inFlight >= connections) {
            // The time the connections are busy builds the next messages; one at a time, so
            // that a message coming back is seen between them.
            if (!BuildAhead())
                WaitFor(-1);
            continue;
        }
        qint64 wait = -1;
        if (rateWait > 0) {
            if (m_hooks.RateLimitWait)
                m_hooks.RateLimitWait(rateWait);
            wait = rateWait;
        } else if (retryDue >= 0) {
            wait = std::max<qint64>(0, retryDue - now);
            if (wait > 0 && m_inFlight == 0 && m_hooks.RetryWait)
                m_hooks.RetryWait(wait);
        }
        // With every connection busy a due retry waits for one of them all the same.
        if (m_inFlight > 0 && (wait < 0 || m_inFlight >= m_pool.Capacity()))
            WaitFor(-1);
        else
            WaitFor(std::min(std::max<qint64>(wait, 0), LongestWait));
    }
    m_pool.CloseInput();
    while (m_pool.Running())
        WaitFor(-1);
    Release();
}

int PooledDelivery::NextDue(qint64 now, qint64 &due) const
{
    due = -1;
    const DueRetry *earliest = nullptr;
    for (const DueRetry &retry : m_retries) {
        if (!earliest || retry.Due < earliest->Due)
            earliest = &retry;
    }
    if (earliest)
        due = earliest->Due;
    if (earliest && earliest->Due <= now)
        return earliest->Index;
    return m_fresh.empty() ? -1 : m_fresh.front();
}

void PooledDelivery::Take(int index)
{
    if (!m_fresh.empty() && m_fresh.front() == index) {
        m_fresh.pop_front();
        return;
    }
    m_retries.erase(std::find_if(m_retries.begin(), m_retries.end(), [index](const DueRetry &r) { return r.Index == index; }));
}

void PooledDelivery::Dispatch(int index)
{
    PreparedMessage message;
    try {
        const auto built = m_built.find(index);
        if (built != m_built.end()) {
            BuiltMessage ahead = std::move(built->second);
            m_built.erase(built);
            if (ahead.Failure)
                std::rethrow_exception(ahead.Failure);
            message = std::move(ahead.Message);
        } else {
            message = m_hooks.Prepare(index);
        }
    } catch (...) {
        // A message that cannot be built costs no connection and is final.
        DeliveryOutcome outcome = DeliveryOutcome::FromCurrentException(false, false);
        outcome.Result = DeliveryOutcome::DeliveryResult::Failed;
        Failed(index, outcome);
        return;
    }
    message.Id = index;
    ++m_attempts[size_t(index)];
    m_rate.Record(Now());
    ++m_inFlight;
    m_ready.push_back(std::move(message));
}

void PooledDelivery::Taken(qint64 id)
{
    const int index = int(id);
    m_onSession.insert(index);
    try {
        if (m_hooks.Sending)
            m_hooks.Sending(index);
        m_taken.push_back(id);
    } catch (const std::exception &e) {
        m_pool.Withhold(id, QString::fromUtf8(e.what()));
    }
    if (m_hooks.Starting)
        m_hooks.Starting(index);
    // The session waits for the next Release.
    emit Woken();
}

bool PooledDelivery::BuildAhead()
{
    // Under a rate limit a message may wait long for its turn: it is built when it goes, so
    // that its Date is the time it was sent.
    if (m_canceled || m_options.PerMinute > 0 || m_options.PerHour > 0)
        return false;
    // With several connections the sessions build their messages side by side, and this thread,
    // which every one of them waits for (journal, admission, outcomes), keeps to handing them
    // out; so it does where messages wait for their connection.
    if (m_pool.Capacity() > 1 || m_pool.Window() > m_pool.Capacity())
        return false;
    for (const int index : m_fresh) {
        if (m_built.size() >= size_t(m_options.Connections))
            return false;
        if (m_built.count(index))
            continue;
        BuiltMessage built;
        try {
            built.Message = m_hooks.Prepare(index);
            // This thread has the time: the session gets the message ready to go.
            if (const auto build = std::exchange(built.Message.Build, nullptr))
                build(built.Message);
        } catch (...) {
            built.Failure = std::current_exception();
        }
        m_built.emplace(index, std::move(built));
        return true;
    }
    return false;
}

void PooledDelivery::Release()
{
    std::vector<PreparedMessage> ready = std::exchange(m_ready, {});
    if (m_canceled) {
        // The pool takes nothing after Cancel: the messages are back at once, untried.
        for (const PreparedMessage &message : ready)
            MessageReturned(message.Id);
        ready.clear();
    }
    if (m_hooks.Commit)
        m_hooks.Commit();
    for (PreparedMessage &message : ready)
        m_pool.Enqueue(std::move(message));
    for (const qint64 id : m_taken)
        m_admittedInLogin[size_t(id)] = m_logins;
    m_pool.Admit(std::exchange(m_taken, {}));
    // The reports wait for the connections no longer.
    if (m_hooks.Report)
        m_hooks.Report();
}

void PooledDelivery::Forget(qint64 id)
{
    m_taken.erase(std::remove(m_taken.begin(), m_taken.end(), id), m_taken.end());
}

void PooledDelivery::MessageReturned(qint64 id)
{
    --m_inFlight;
    const int index = int(id);
    Forget(id);
    if (m_onSession.erase(index) && m_hooks.Returned)
        m_hooks.Returned(index);
    m_fresh.push_back(index);
    emit Woken();
}

void PooledDelivery::MessageDone(qint64 id, const DeliveryOutcome &outcome)
{
    --m_inFlight;
    m_onSession.erase(int(id));
    // Ended before its text was due (a refusal, a break): nothing to let go.
    Forget(id);
    const int index = int(id);
    if (outcome.Accepted()) {
        m_failuresInRow = 0;
        if (m_hooks.Done)
            m_hooks.Done(index, outcome);
    } else {
        Failed(index, outcome);
    }
    emit Woken();
}

void PooledDelivery::Failed(int index, const DeliveryOutcome &outcome)
{
    // A message let go after a new login was given met that login refused: not asked again.
    const bool refusedAnew = m_logins > 0 && m_admittedInLogin[size_t(index)] == m_logins;
    if (outcome.LoginRefused && !refusedAnew && !m_canceled && m_hooks.LoginAgain && m_hooks.LoginAgain(index, outcome)) {
        ++m_logins;
        // Not the message's failure: it goes first with the new login.
        m_fresh.push_front(index);
        return;
    }
    const int attempts = m_attempts[size_t(index)];
    if (!m_canceled && outcome.IsTemporary() && attempts >= 1 && attempts <= m_options.Retries) {
        const qint64 delay = RetryDelayMs(m_options.RetryDelay, attempts);
        if (m_hooks.Retrying)
            m_hooks.Retrying(index, outcome, attempts, delay);
        m_retries.push_back({index, Now() + delay});
    } else if (m_hooks.Done) {
        m_hooks.Done(index, outcome);
    }
    if (outcome.Result == DeliveryOutcome::DeliveryResult::Canceled)
        return;
    ++m_failuresInRow;
    if (m_options.PauseAfterFailures > 0 && m_failuresInRow >= m_options.PauseAfterFailures && !m_canceled)
        m_askPending = true;
}

void PooledDelivery::AskAfterFailures()
{
    // The question comes after the failures it counts are kept and shown.
    if (m_hooks.Commit)
        m_hooks.Commit();
    if (m_hooks.Report)
        m_hooks.Report();
    m_askPending = false;
    const int failures = m_failuresInRow;
    m_failuresInRow = 0;
    if (m_hooks.GoOnAfterFailures && !m_hooks.GoOnAfterFailures(failures))
        Cancel();
}

QList<int> PooledDelivery::Untried() const
{
    QList<int> untried(m_fresh.begin(), m_fresh.end());
    for (const DueRetry &retry : m_retries)
        untried << retry.Index;
    std::sort(untried.begin(), untried.end());
    return untried;
}

qint64 PooledDelivery::LeastMsLeft() const
{
    const qint64 now = Now();
    qint64 least = m_rate.MsUntilSent(now, int(m_fresh.size() + m_retries.size()));
    for (const DueRetry &retry : m_retries)
        least = std::max(least, retry.Due - now);
    return std::max<qint64>(0, least);
}

void PooledDelivery::Cancel()
{
    if (m_canceled)
        return;
    m_canceled = true;
    m_pool.Cancel();
    emit Woken();
}
