#include "core/smtp/RateLimit.h"

#include <algorithm>

RateLimit::RateLimit(int perMinute, int perHour) : m_perMinute(std::max(0, perMinute)), m_perHour(std::max(0, perHour)) {}

qint64 RateLimit::WaitFor(qint64 now, int limit, qint64 window) const
{
    if (limit <= 0)
        return 0;
    // The sends inside (now - window, now]: the limit-th newest of them must leave the window first.
    const auto first = std::upper_bound(m_sent.begin(), m_sent.end(), now - window);
    const auto inWindow = std::distance(first, m_sent.end());
    if (inWindow < limit)
        return 0;
    const qint64 leaving = *(m_sent.end() - limit);
    return leaving + window - now;
}

qint64 RateLimit::WaitMs(qint64 now) const
{
    return std::max<qint64>(0, std::max(WaitFor(now, m_perMinute, MinuteMs), WaitFor(now, m_perHour, HourMs)));
}

qint64 RateLimit::UntilSent(qint64 now, int count, int limit, qint64 window) const
{
    if (limit <= 0 || count <= 0)
        return 0;
    // Sent as early as allowed, message k of the rest goes one window after message k - limit
    // (of the sends so far, or of the rest): the last goes whole windows after one of the
    // first limit of the rest, each of which waits at most for one send in the window now.
    const auto first = std::upper_bound(m_sent.begin(), m_sent.end(), now - window);
    const qint64 inWindow = std::distance(first, m_sent.end());
    const qint64 windows = (count - 1) / limit;
    const qint64 lead = count - windows * limit;
    const qint64 earlier = inWindow + lead - limit;
    qint64 leadGoes = now;
    if (earlier >= 1)
        leadGoes = std::max(now, *(first + (earlier - 1)) + window);
    return leadGoes + windows * window - now;
}

qint64 RateLimit::MsUntilSent(qint64 now, int count) const
{
    return std::max(UntilSent(now, count, m_perMinute, MinuteMs), UntilSent(now, count, m_perHour, HourMs));
}

void RateLimit::Record(qint64 now)
{
    if (!Limited())
        return;
    m_sent.push_back(now);
    const qint64 window = m_perHour > 0 ? HourMs : MinuteMs;
    while (!m_sent.empty() && m_sent.front() <= now - window)
        m_sent.pop_front();
}
