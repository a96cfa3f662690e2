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

void TRateLimit::Record(qint64 now)
{
    if (!Limited())
        return;
    FSent.push_back(now);
    const qint64 window = FPerHour > 0 ? HourMs : MinuteMs;
    while (!FSent.empty() && FSent.front() <= now - window)
        FSent.pop_front();
}
