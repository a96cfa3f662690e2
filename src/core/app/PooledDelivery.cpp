#include "PooledDelivery.h"

#include "platform/NumberedStrings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// Waits are cut into pieces this long, so that the waiting text counts down.
constexpr qint64 LongestWait = 1000;

} // namespace

PooledDelivery::PooledDelivery(const DeliveryOptions &options, const TDeliverySettings &connection, PooledDeliveryHooks hooks)
    : PooledDelivery(options, QList<FleetServer>{FleetServer{connection, 1}}, std::move(hooks))
{
}

PooledDelivery::PooledDelivery(const DeliveryOptions &options, const QList<FleetServer> &servers, PooledDeliveryHooks hooks)
    : FOptions(options.Bounded()), FHooks(std::move(hooks)), FPool(servers),
      FRate(FOptions.PerMinute, FOptions.PerHour)
{
    FSteady.start();
    connect(&FPool, &ServerFleet::MessageDone, this, &PooledDelivery::MessageDone);
    connect(&FPool, &ServerFleet::Finished, this, &PooledDelivery::Woken);
    connect(&FPool, &ServerFleet::ServerSetAside, this, &PooledDelivery::serverSetAside);
    connect(&FPool, &ServerFleet::MessageProgress, this, [this](qint64 id, int percent) {
        if (FHooks.Progress)
            FHooks.Progress(int(id), percent);
    });
}

PooledDelivery::~PooledDelivery()
{
    if (!FPool.Running())
        return;
    // Left early (a failing log): the sessions may be waiting for an answer of this thread.
    FHooks.Done = nullptr;
    FHooks.Progress = nullptr;
    FHooks.Wait = nullptr;
    Cancel();
    while (FPool.Running())
        WaitFor(-1);
}

qint64 PooledDelivery::RetryDelayMs(int firstDelaySeconds, int retry)
{
    const int doublings = std::clamp(retry - 1, 0, 20);
    return qint64(std::max(1, firstDelaySeconds)) * 1000 << doublings;
}

qint64 PooledDelivery::Now() const
{
    return FHooks.Steady ? FHooks.Steady() : FSteady.elapsed();
}

void PooledDelivery::WaitFor(qint64 ms)
{
    if (ms >= 0 && FHooks.Wait) {
        FHooks.Wait(ms);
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
    FAttempts.assign(std::max(0, count), 0);
    for (int i = 0; i < count; ++i)
        FFresh.push_back(i);
    FPool.Start();
    const int connections = FPool.Capacity();
    for (;;) {
        // The outcomes that have come back (queued to this thread) count before the next message
        // goes: one pass over what has arrived, without a loop and timer of its own.
        QCoreApplication::sendPostedEvents();
        if (FAskPending)
            AskAfterFailures();
        if (FCanceled) {
            if (FInFlight == 0)
                break;
            WaitFor(-1);
            continue;
        }
        const qint64 now = Now();
        qint64 retryDue = -1;
        qint64 rateWait = 0;
        while (FInFlight < connections) {
            const int next = NextDue(now, retryDue);
            if (next < 0)
                break;
            rateWait = FRate.WaitMs(now);
            if (rateWait > 0)
                break;
            Take(next);
            Dispatch(next);
            if (FCanceled || FAskPending)
                break;
        }
        // One commit for the outcomes that came in and the messages about to go.
        Release();
        if (FCanceled || FAskPending)
            continue;
        if (FInFlight == 0 && FFresh.empty() && FRetries.empty())
            break;
        if (FInFlight >= connections) {
            // The time the connections are busy builds the next messages; one at a time, so
            // that a message coming back is seen between them.
            if (!BuildAhead())
                WaitFor(-1);
            continue;
        }
        qint64 wait = -1;
        if (rateWait > 0) {
            if (FHooks.RateLimitWait)
                FHooks.RateLimitWait(rateWait);
            wait = rateWait;
        } else if (retryDue >= 0) {
            wait = std::max<qint64>(0, retryDue - now);
            if (wait > 0 && FInFlight == 0 && FHooks.RetryWait)
                FHooks.RetryWait(wait);
        }
        if (wait < 0 && FInFlight > 0)
            WaitFor(-1);
        else
            WaitFor(std::min(std::max<qint64>(wait, 0), LongestWait));
    }
    FPool.CloseInput();
    while (FPool.Running())
        WaitFor(-1);
    Release();
}

int PooledDelivery::NextDue(qint64 now, qint64 &due) const
{
    due = -1;
    const TDueRetry *earliest = nullptr;
    for (const TDueRetry &retry : FRetries) {
        if (!earliest || retry.Due < earliest->Due)
            earliest = &retry;
    }
    if (earliest)
        due = earliest->Due;
    if (earliest && earliest->Due <= now)
        return earliest->Index;
    return FFresh.empty() ? -1 : FFresh.front();
}

void PooledDelivery::Take(int index)
{
    if (!FFresh.empty() && FFresh.front() == index) {
        FFresh.pop_front();
        return;
    }
    FRetries.erase(std::find_if(FRetries.begin(), FRetries.end(), [index](const TDueRetry &r) { return r.Index == index; }));
}

void PooledDelivery::Dispatch(int index)
{
    TPreparedMessage message;
    try {
        const auto built = FBuilt.find(index);
        if (built != FBuilt.end()) {
            TBuilt ahead = std::move(built->second);
            FBuilt.erase(built);
            if (ahead.Failure)
                std::rethrow_exception(ahead.Failure);
            message = std::move(ahead.Message);
        } else {
            message = FHooks.Prepare(index);
        }
        if (FHooks.Sending)
            FHooks.Sending(index);
    } catch (...) {
        // A message that cannot be built costs no connection and is final.
        TDeliveryOutcome outcome = TDeliveryOutcome::FromCurrentException(false, false);
        outcome.Result = TDeliveryOutcome::TResult::Failed;
        Failed(index, outcome);
        return;
    }
    message.Id = index;
    ++FAttempts[size_t(index)];
    FRate.Record(Now());
    ++FInFlight;
    if (FHooks.Starting)
        FHooks.Starting(index);
    FReady.push_back(std::move(message));
}

bool PooledDelivery::BuildAhead()
{
    // Under a rate limit a message may wait long for its turn: it is built when it goes, so
    // that its Date is the time it was sent.
    if (FCanceled || FOptions.PerMinute > 0 || FOptions.PerHour > 0)
        return false;
    for (const int index : FFresh) {
        if (FBuilt.size() >= size_t(FOptions.Connections))
            return false;
        if (FBuilt.count(index))
            continue;
        TBuilt built;
        try {
            built.Message = FHooks.Prepare(index);
            // This thread has the time: the session gets the message ready to go.
            if (const auto build = std::exchange(built.Message.Build, nullptr))
                build(built.Message);
        } catch (...) {
            built.Failure = std::current_exception();
        }
        FBuilt.emplace(index, std::move(built));
        return true;
    }
    return false;
}

void PooledDelivery::Release()
{
    std::vector<TPreparedMessage> ready = std::exchange(FReady, {});
    if (FCanceled) {
        // The pool takes nothing after Cancel: the messages are back at once.
        TDeliveryOutcome canceled;
        canceled.Result = TDeliveryOutcome::TResult::Canceled;
        canceled.Message = LoadStr(NumberedStrings::Canceled);
        for (const TPreparedMessage &message : ready)
            MessageDone(message.Id, canceled);
        ready.clear();
    }
    if (FHooks.Commit)
        FHooks.Commit();
    for (TPreparedMessage &message : ready)
        FPool.Enqueue(std::move(message));
    // The reports wait for the connections no longer.
    if (FHooks.Report)
        FHooks.Report();
}

void PooledDelivery::MessageDone(qint64 id, const TDeliveryOutcome &outcome)
{
    --FInFlight;
    const int index = int(id);
    if (outcome.Accepted()) {
        FFailuresInRow = 0;
        if (FHooks.Done)
            FHooks.Done(index, outcome);
    } else {
        Failed(index, outcome);
    }
    emit Woken();
}

void PooledDelivery::Failed(int index, const TDeliveryOutcome &outcome)
{
    if (outcome.LoginRefused && !FCanceled && FHooks.LoginAgain && FHooks.LoginAgain(index, outcome)) {
        // Not the message's failure: it goes first with the new login.
        FFresh.push_front(index);
        return;
    }
    const int attempts = FAttempts[size_t(index)];
    if (!FCanceled && outcome.IsTemporary() && attempts >= 1 && attempts <= FOptions.Retries) {
        const qint64 delay = RetryDelayMs(FOptions.RetryDelay, attempts);
        if (FHooks.Retrying)
            FHooks.Retrying(index, outcome, attempts, delay);
        FRetries.push_back({index, Now() + delay});
    } else if (FHooks.Done) {
        FHooks.Done(index, outcome);
    }
    if (outcome.Result == TDeliveryOutcome::TResult::Canceled)
        return;
    ++FFailuresInRow;
    if (FOptions.PauseAfterFailures > 0 && FFailuresInRow >= FOptions.PauseAfterFailures && !FCanceled)
        FAskPending = true;
}

void PooledDelivery::AskAfterFailures()
{
    // The question comes after the failures it counts are kept and shown.
    if (FHooks.Commit)
        FHooks.Commit();
    if (FHooks.Report)
        FHooks.Report();
    FAskPending = false;
    const int failures = FFailuresInRow;
    FFailuresInRow = 0;
    if (FHooks.GoOnAfterFailures && !FHooks.GoOnAfterFailures(failures))
        Cancel();
}

QList<int> PooledDelivery::Untried() const
{
    QList<int> untried(FFresh.begin(), FFresh.end());
    for (const TDueRetry &retry : FRetries)
        untried << retry.Index;
    std::sort(untried.begin(), untried.end());
    return untried;
}

qint64 PooledDelivery::LeastMsLeft() const
{
    const qint64 now = Now();
    qint64 least = FRate.MsUntilSent(now, int(FFresh.size() + FRetries.size()));
    for (const TDueRetry &retry : FRetries)
        least = std::max(least, retry.Due - now);
    return std::max<qint64>(0, least);
}

void PooledDelivery::Cancel()
{
    if (FCanceled)
        return;
    FCanceled = true;
    FPool.Cancel();
    emit Woken();
}
