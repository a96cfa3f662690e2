/*
 * Spreads messages over several servers by weighted turns, with a DeliveryPool for each, and moves
 * a message to a server it has not tried when its own is in trouble. Enqueue stores the message in
 * m_messages and its id in m_waiting; Dispatch hands ids from the front to the pools as far as
 * their windows allow; PoolDone frees the place and either requeues the id or reports the outcome.
 * A message leaves m_messages only when it is reported or returned, so once input is closed an
 * empty map tells CloseWhenDone that the pools may finish.
 */
#include "core/smtp/ServerFleet.h"

#include "core/platform/NumberedStrings.h"

#include <algorithm>
#include <limits>

ServerFleet::ServerFleet(QList<FleetServer> servers, QObject *owner) : QObject(owner)
{
    m_steady.start();
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, &ServerFleet::Dispatch);
    for (FleetServer &server : servers) {
        // A weight of 0 or less counts as 1, so every server gets turns in Choose.
        server.Weight = std::max(1, server.Weight);
        Member member;
        member.Config = server;
        member.Pool = std::make_unique<DeliveryPool>(server.Settings);
        m_members.push_back(std::move(member));
    }
    for (int i = 0; i < int(m_members.size()); ++i) {
        DeliveryPool *pool = m_members[size_t(i)].Pool.get();
        connect(pool, &DeliveryPool::MessageDone, this,
                [this, i](qint64 id, const DeliveryOutcome &outcome) { PoolDone(i, id, outcome); });
        connect(pool, &DeliveryPool::Finished, this, [this, i] { PoolFinished(i); });
        connect(pool, &DeliveryPool::MessageTaken, this, &ServerFleet::MessageTaken);
        connect(pool, &DeliveryPool::MessageReturned, this, [this, i](qint64 id) { PoolReturned(i, id); });
        connect(pool, &DeliveryPool::MessageProgress, this, &ServerFleet::MessageProgress);
    }
}

ServerFleet::~ServerFleet() = default;

qint64 ServerFleet::Now() const
{
    return m_steady.elapsed();
}

int ServerFleet::Capacity() const
{
    int total = 0;
    for (const Member &m : m_members)
        total += std::clamp(m.Config.Settings.Connections, 1, DeliveryPool::MaxConnections);
    return total;
}

int ServerFleet::WindowOf(const Member &member)
{
    const int connections = std::clamp(member.Config.Settings.Connections, 1, DeliveryPool::MaxConnections);
    // One message being sent per connection plus those queued behind it: 4 connections with
    // QueuedPerConnection 2 give 4 * (1 + 2) = 12.
    return connections * (1 + std::max(0, member.Config.Settings.QueuedPerConnection));
}

int ServerFleet::Window() const
{
    int total = 0;
    for (const Member &m : m_members)
        total += WindowOf(m);
    return total;
}

void ServerFleet::Admit(const std::vector<qint64> &ids)
{
    // With a single pool there is nothing to look up: it gets the ids as they are.
    if (m_members.size() == 1) {
        m_members.front().Pool->Admit(ids);
        return;
    }
    std::vector<std::vector<qint64>> byMember(m_members.size());
    for (const qint64 id : ids) {
        const auto found = m_messages.find(id);
        // At is -1 while a message waits here, when no pool holds it; such ids, and those already
        // reported, are passed over.
        if (found != m_messages.end() && found->second.At >= 0)
            byMember[size_t(found->second.At)].push_back(id);
    }
    for (size_t i = 0; i < byMember.size(); ++i)
        m_members[i].Pool->Admit(byMember[i]);
}

void ServerFleet::Withhold(qint64 id, const QString &reason)
{
    const auto found = m_messages.find(id);
    const int member = m_members.size() == 1 ? 0 : found == m_messages.end() ? -1 : found->second.At;
    if (member >= 0)
        m_members[size_t(member)].Pool->Withhold(id, reason);
}

bool ServerFleet::IsServerTrouble(const DeliveryOutcome &outcome)
{
    using DeliveryResult = DeliveryOutcome::DeliveryResult;
    // Tested before WhileConnecting, so that a refused login is reported to the owner and not
    // carried on to the other servers.
    if (outcome.LoginRefused || outcome.Result == DeliveryResult::Canceled || outcome.Result == DeliveryResult::Accepted)
        return false;
    if (outcome.Result == DeliveryResult::ConnectionFailed)
        return true;
    if (outcome.Result == DeliveryResult::Refused && outcome.Reply.Code == 421)
        return true;
    // Any other failure blames the server only if it arose while connecting; a refusal such as 550
    // in an open session is the message's own outcome.
    return outcome.WhileConnecting;
}

void ServerFleet::Start()
{
    if (m_running)
        return;
    m_running = true;
    for (Member &m : m_members) {
        m.Running = true;
        m.Pool->Start();
    }
}

void ServerFleet::Enqueue(PreparedMessage message)
{
    const qint64 id = message.Id;
    // The two -1 values mean that the message is in no pool and has no server planned.
    m_messages[id] = Travelling{std::move(message), {}, -1, -1};
    m_waiting.push_back(id);
    Dispatch();
}

int ServerFleet::Choose(const QSet<int> &tried, qint64 now)
{
    // When every server left is set aside, none waits out its pause: the message goes as it
    // would to a single server, and its failure takes the run's retries.
    bool anyBack = false;
    for (int i = 0; i < int(m_members.size()); ++i)
        anyBack = anyBack || (!tried.contains(i) && m_members[size_t(i)].AsideUntil <= now);
    int best = -1;
    qint64 total = 0;
    for (int i = 0; i < int(m_members.size()); ++i) {
        Member &m = m_members[size_t(i)];
        if (tried.contains(i) || (anyBack && m.AsideUntil > now))
            continue;
        // Smooth weighted turns: each candidate gains its weight, the highest goes and pays back
        // the total. Weights 2 and 1 from 0, 0 become 2, 1: the first goes, leaving -1, 1; then 1,
        // 2: the second goes, leaving 1, -1; then 3, 0: the first goes, back to 0, 0. On a tie the
        // earlier server wins.
        m.Current += m.Config.Weight;
        total += m.Config.Weight;
        if (best < 0 || m.Current > m_members[size_t(best)].Current)
            best = i;
    }
    if (best >= 0)
        m_members[size_t(best)].Current -= total;
    return best;
}

bool ServerFleet::Hope(const QSet<int> &tried) const
{
    for (int i = 0; i < int(m_members.size()); ++i) {
        if (!tried.contains(i))
            return true;
    }
    return false;
}

void ServerFleet::Dispatch()
{
    const qint64 now = Now();
    // In order: the first message waits for its server, and the others behind it.
    while (!m_waiting.empty()) {
        const qint64 id = m_waiting.front();
        Travelling &t = m_messages[id];
        // A plan for a server set aside meanwhile is made again.
        if (t.Planned >= 0 && m_members[size_t(t.Planned)].AsideUntil > now)
            t.Planned = -1;
        // The choice is kept in Planned while the server's window is full: calling Choose again on
        // every Dispatch would advance the turns without a message going.
        if (t.Planned < 0)
            t.Planned = Choose(t.Tried, now);
        // Choose finds nothing only when every server has been tried, and PoolDone requeues only
        // while Hope sees one left, so this stops a fleet without servers.
        if (t.Planned < 0)
            break;
        Member &m = m_members[size_t(t.Planned)];
        if (m.InFlight >= WindowOf(m))
            break;
        m_waiting.pop_front();
        // Noted before the outcome is known, so that a requeued message cannot come back to this
        // server.
        t.Tried.insert(t.Planned);
        t.At = t.Planned;
        t.Planned = -1;
        ++m.InFlight;
        // The pool gets a copy; the original stays in m_messages for a possible try on another
        // server.
        m.Pool->Enqueue(t.Message);
    }
    // A server coming back from its pause takes what waits.
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Member &m : m_members) {
        if (m.AsideUntil > now)
            next = std::min(next, m.AsideUntil);
    }
    // Without this timer nothing would call Dispatch at the end of a pause if no outcome came in.
    // A wake-up that comes too early only sets the timer again.
    if (!m_waiting.empty() && next != std::numeric_limits<qint64>::max())
        m_wake.start(int(std::min<qint64>(next - now + 1, std::numeric_limits<int>::max())));
    CloseWhenDone();
}

void ServerFleet::PoolDone(int member, qint64 id, const DeliveryOutcome &outcome)
{
    Member &m = m_members[size_t(member)];
    --m.InFlight;
    const auto found = m_messages.find(id);
    if (found == m_messages.end())
        return;
    found->second.At = -1;
    if (outcome.Accepted()) {
        // Only the length of the next pause starts over; a pause already running goes on to its
        // end.
        m.PauseMs = 0;
    } else if (m_members.size() > 1 && IsServerTrouble(outcome)) {
        const qint64 now = Now();
        // One failure sets the server aside once: the messages it still had fail alike.
        if (m.AsideUntil <= now) {
            // The pause doubles with each new setting aside, up to LongestPauseMs, until the
            // server accepts a message.
            m.PauseMs = m.PauseMs == 0 ? FirstPauseMs : std::min(m.PauseMs * 2, LongestPauseMs);
            m.AsideUntil = now + m.PauseMs;
            emit ServerSetAside(m.Config.Settings.Server, m.PauseMs, outcome.Message);
        }
        if (Hope(found->second.Tried)) {
            // At the front, so that a message already delayed by a failure goes before those not
            // yet tried. Its outcome is not reported, as the owner is to hear only the last one.
            m_waiting.push_front(id);
            Dispatch();
            return;
        }
    }
    m_messages.erase(found);
    emit MessageDone(id, outcome);
    Dispatch();
}

void ServerFleet::PoolReturned(int member, qint64 id)
{
    // A pool returns messages only after Cancel, which has emptied m_waiting, so the freed place
    // needs no Dispatch, only the check for the end.
    --m_members[size_t(member)].InFlight;
    m_messages.erase(id);
    emit MessageReturned(id);
    CloseWhenDone();
}

void ServerFleet::CloseInput()
{
    m_inputClosed = true;
    CloseWhenDone();
}

void ServerFleet::CloseWhenDone()
{
    // A message still in one pool may have to move to another, so no pool's input is closed before
    // the last message is settled. m_poolsClosed lets this happen once.
    if (!m_inputClosed || m_poolsClosed || !m_messages.empty())
        return;
    m_poolsClosed = true;
    for (Member &m : m_members)
        m.Pool->CloseInput();
}

void ServerFleet::Cancel()
{
    m_wake.stop();
    // Taken out before the pools are canceled, so that a Dispatch set off by their outcomes finds
    // nothing more to hand out.
    const std::deque<qint64> waiting = std::exchange(m_waiting, {});
    for (Member &m : m_members)
        m.Pool->Cancel();
    DeliveryOutcome canceled;
    canceled.Result = DeliveryOutcome::DeliveryResult::Canceled;
    canceled.Message = LoadStr(NumberedStrings::Canceled);
    const bool gated = std::any_of(m_members.cbegin(), m_members.cend(), [](const Member &m) { return m.Config.Settings.Gated; });
    for (const qint64 id : waiting) {
        m_messages.erase(id);
        // These ids never reached a pool or came back from one, so the fleet itself answers for
        // them, in the way the pools would: returned when gated, otherwise Canceled.
        if (gated)
            emit MessageReturned(id);
        else
            emit MessageDone(id, canceled);
    }
    m_inputClosed = true;
    // Messages still in the pools keep m_messages filled; the last of them to come back through
    // PoolDone or PoolReturned then closes the pools.
    CloseWhenDone();
}

void ServerFleet::PoolFinished(int member)
{
    m_members[size_t(member)].Running = false;
    // The fleet has finished only when its last pool has.
    if (std::any_of(m_members.cbegin(), m_members.cend(), [](const Member &m) { return m.Running; }))
        return;
    m_running = false;
    emit Finished();
}
