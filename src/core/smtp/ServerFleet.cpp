#include "smtp/ServerFleet.h"

#include "platform/NumberedStrings.h"

#include <algorithm>
#include <limits>

ServerFleet::ServerFleet(QList<FleetServer> servers, QObject *owner) : QObject(owner)
{
    FSteady.start();
    FWake.setSingleShot(true);
    connect(&FWake, &QTimer::timeout, this, &ServerFleet::Dispatch);
    for (FleetServer &server : servers) {
        server.Weight = std::max(1, server.Weight);
        Member member;
        member.Config = server;
        member.Pool = std::make_unique<TDeliveryPool>(server.Settings);
        FMembers.push_back(std::move(member));
    }
    for (int i = 0; i < int(FMembers.size()); ++i) {
        TDeliveryPool *pool = FMembers[size_t(i)].Pool.get();
        connect(pool, &TDeliveryPool::MessageDone, this,
                [this, i](qint64 id, const TDeliveryOutcome &outcome) { PoolDone(i, id, outcome); });
        connect(pool, &TDeliveryPool::Finished, this, [this, i] { PoolFinished(i); });
    }
}

ServerFleet::~ServerFleet() = default;

qint64 ServerFleet::Now() const
{
    return FSteady.elapsed();
}

int ServerFleet::Capacity() const
{
    int total = 0;
    for (const Member &m : FMembers)
        total += std::clamp(m.Config.Settings.Connections, 1, TDeliveryPool::MaxConnections);
    return total;
}

bool ServerFleet::IsServerTrouble(const TDeliveryOutcome &outcome)
{
    using TResult = TDeliveryOutcome::TResult;
    if (outcome.LoginRefused || outcome.Result == TResult::Canceled || outcome.Result == TResult::Accepted)
        return false;
    if (outcome.Result == TResult::ConnectionFailed)
        return true;
    if (outcome.Result == TResult::Refused && outcome.Reply.Code == 421)
        return true;
    return outcome.WhileConnecting;
}

void ServerFleet::Start()
{
    if (FRunning)
        return;
    FRunning = true;
    for (Member &m : FMembers) {
        m.Running = true;
        m.Pool->Start();
    }
}

void ServerFleet::Enqueue(TPreparedMessage message)
{
    const qint64 id = message.Id;
    FMessages[id] = Travelling{std::move(message), {}, -1};
    FWaiting.push_back(id);
    Dispatch();
}

int ServerFleet::Choose(const QSet<int> &tried, qint64 now)
{
    // When every server left is set aside, none waits out its pause: the message goes as it
    // would to a single server, and its failure takes the run's retries.
    bool anyBack = false;
    for (int i = 0; i < int(FMembers.size()); ++i)
        anyBack = anyBack || (!tried.contains(i) && FMembers[size_t(i)].AsideUntil <= now);
    int best = -1;
    qint64 total = 0;
    for (int i = 0; i < int(FMembers.size()); ++i) {
        Member &m = FMembers[size_t(i)];
        if (tried.contains(i) || (anyBack && m.AsideUntil > now))
            continue;
        m.Current += m.Config.Weight;
        total += m.Config.Weight;
        if (best < 0 || m.Current > FMembers[size_t(best)].Current)
            best = i;
    }
    if (best >= 0)
        FMembers[size_t(best)].Current -= total;
    return best;
}

bool ServerFleet::Hope(const QSet<int> &tried) const
{
    for (int i = 0; i < int(FMembers.size()); ++i) {
        if (!tried.contains(i))
            return true;
    }
    return false;
}

void ServerFleet::Dispatch()
{
    const qint64 now = Now();
    // In order: the first message waits for its server, and the others behind it.
    while (!FWaiting.empty()) {
        const qint64 id = FWaiting.front();
        Travelling &t = FMessages[id];
        // A plan for a server set aside meanwhile is made again.
        if (t.Planned >= 0 && FMembers[size_t(t.Planned)].AsideUntil > now)
            t.Planned = -1;
        if (t.Planned < 0)
            t.Planned = Choose(t.Tried, now);
        if (t.Planned < 0)
            break;
        Member &m = FMembers[size_t(t.Planned)];
        if (m.InFlight >= std::clamp(m.Config.Settings.Connections, 1, TDeliveryPool::MaxConnections))
            break;
        FWaiting.pop_front();
        t.Tried.insert(t.Planned);
        t.Planned = -1;
        ++m.InFlight;
        m.Pool->Enqueue(t.Message);
    }
    // A server coming back from its pause takes what waits.
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Member &m : FMembers) {
        if (m.AsideUntil > now)
            next = std::min(next, m.AsideUntil);
    }
    if (!FWaiting.empty() && next != std::numeric_limits<qint64>::max())
        FWake.start(int(std::min<qint64>(next - now + 1, std::numeric_limits<int>::max())));
    CloseWhenDone();
}

void ServerFleet::PoolDone(int member, qint64 id, const TDeliveryOutcome &outcome)
{
    Member &m = FMembers[size_t(member)];
    --m.InFlight;
    const auto found = FMessages.find(id);
    if (found == FMessages.end())
        return;
    if (outcome.Accepted()) {
        m.PauseMs = 0;
    } else if (FMembers.size() > 1 && IsServerTrouble(outcome)) {
        const qint64 now = Now();
        // One failure sets the server aside once: the messages it still had fail alike.
        if (m.AsideUntil <= now) {
            m.PauseMs = m.PauseMs == 0 ? FirstPauseMs : std::min(m.PauseMs * 2, LongestPauseMs);
            m.AsideUntil = now + m.PauseMs;
            emit ServerSetAside(m.Config.Settings.Server, m.PauseMs, outcome.Message);
        }
        if (Hope(found->second.Tried)) {
            FWaiting.push_front(id);
            Dispatch();
            return;
        }
    }
    FMessages.erase(found);
    emit MessageDone(id, outcome);
    Dispatch();
}

void ServerFleet::CloseInput()
{
    FInputClosed = true;
    CloseWhenDone();
}

void ServerFleet::CloseWhenDone()
{
    if (!FInputClosed || FPoolsClosed || !FMessages.empty())
        return;
    FPoolsClosed = true;
    for (Member &m : FMembers)
        m.Pool->CloseInput();
}

void ServerFleet::Cancel()
{
    FWake.stop();
    const std::deque<qint64> waiting = std::exchange(FWaiting, {});
    for (Member &m : FMembers)
        m.Pool->Cancel();
    TDeliveryOutcome canceled;
    canceled.Result = TDeliveryOutcome::TResult::Canceled;
    canceled.Message = LoadStr(NumberedStrings::Canceled);
    for (const qint64 id : waiting) {
        FMessages.erase(id);
        emit MessageDone(id, canceled);
    }
    FInputClosed = true;
    CloseWhenDone();
}

void ServerFleet::PoolFinished(int member)
{
    FMembers[size_t(member)].Running = false;
    if (std::any_of(FMembers.cbegin(), FMembers.cend(), [](const Member &m) { return m.Running; }))
        return;
    FRunning = false;
    emit Finished();
}
