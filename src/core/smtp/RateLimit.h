#pragma once

#include <QtGlobal>

#include <deque>

// A limit on messages per minute and per hour over any sliding window of that length: the n-th
// message may go only when fewer than the limit went in the window before it. 0 means no limit.
// Times are milliseconds on any steady clock; the caller brings the clock.
class RateLimit
{
public:
    RateLimit(int perMinute = 0, int perHour = 0);

    bool Limited() const { return m_perMinute > 0 || m_perHour > 0; }
    // Milliseconds to wait from now until the next message may go; 0 when it may go now.
    qint64 WaitMs(qint64 now) const;
    // Milliseconds from now until count more messages can have gone, each as early as the
    // limit lets it: the least time a run with count messages left still needs.
    qint64 MsUntilSent(qint64 now, int count) const;
    // Records a message that went at the given time.
    void Record(qint64 now);

    static constexpr qint64 MinuteMs = 60 * 1000;
    static constexpr qint64 HourMs = 60 * MinuteMs;

private:
    qint64 WaitFor(qint64 now, int limit, qint64 window) const;
    qint64 UntilSent(qint64 now, int count, int limit, qint64 window) const;

    int m_perMinute;
    int m_perHour;
    // Send times within the longest window in use, oldest first.
    std::deque<qint64> m_sent;
};
