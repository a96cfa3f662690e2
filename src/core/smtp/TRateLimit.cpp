#include "smtp/TRateLimit.h"

#include <algorithm>

TRateLimit::TRateLimit(int perMinute, int perHour) : FPerMinute(std::max(0, perMinute)), FPerHour(std::max(0, perHour)) {}

qint64 TRateLimit::WaitFor(qint64 now, int limit, qint64 window) const
{
    if (limit <= 0)
        return 0;
    // The sends inside (now - window, now]: the limit-th newest of them must leave the window first.
    const auto first = std::upper_bound(FSent.begin(), FSent.end(), now - window);
    const auto inWindow = std::distance(first, FSent.end());
    if (inWindow < limit)
        return 0;
    const qint64 leaving = *(FSent.end() - limit);
    return leaving + window - now;
}

qint64 TRateLimit::WaitMs(qint64 now) const
{
    return std::max<qint64>(0, std::max(WaitFor(now, FPerMinute, MinuteMs), WaitFor(now, FPerHour, HourMs)));
}

qint64 TRateLimit::UntilSent(qint64 now, int count, int limit, qint64 window) const
{
    if (limit <= 0 || count <= 0)
        return 0;
    // Sent as early as allowed, message k of the rest goes one window after message k - limit
    // (of the sends so far, or of the rest): the last goes whole windows after one of the
    // first limit of the rest, each of which waits at most for one send in the window now.
    const auto first = std::upper_bound(FSent.begin(), FSent.end(), now - window);
    const qint64 inWindow = std::distance(first, FSent.end());
    const qint64 windows = (count - 1) / limit;
    const qint64 lead = count - windows * limit;
    const qint64 earlier = inWindow + lead - limit;
    qint64 leadGoes = now;
    if (earlier >= 1)
        leadGoes = std::max(now, *(first + (earlier - 1)) + window);
    return leadGoes + windows * window - now;
}

qint64 TRateLimit::MsUntilSent(qint64 now, int count) const
{
    return std::max(UntilSent(now, count, FPerMinute, MinuteMs), UntilSent(now, count, FPerHour, HourMs));
}

void TRateLimit::Record(qint64 now)
{
    if (!Limited())
        return;
    FSent.push_back(now);
    const qint64 window = FPerHour > 0 ? HourMs : MinuteMs;
    while (!FSent.empty() && FSent.front() <= now - window)
        FSent.pop_front();
}
