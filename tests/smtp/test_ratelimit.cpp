#include "core/smtp/RateLimit.h"

#include <QtTest>

class TestRateLimit : public QObject
{
    Q_OBJECT

    // Sends as fast as the limit lets, on a simulated clock, for the given time; returns the send times.
    static QList<qint64> sendGreedily(RateLimit &limit, qint64 duration, qint64 step = 10)
    {
        QList<qint64> times;
        for (qint64 now = 0; now < duration;) {
            const qint64 wait = limit.WaitMs(now);
            if (wait == 0) {
                limit.Record(now);
                times.append(now);
                now += step;
            } else {
                now += wait;
            }
        }
        return times;
    }

    // The most sends inside any window of the given length.
    static int busiestWindow(const QList<qint64> &times, qint64 window)
    {
        int most = 0;
        for (int i = 0, j = 0; j < times.size(); ++j) {
            while (times[j] - times[i] >= window)
                ++i;
            most = std::max(most, j - i + 1);
        }
        return most;
    }

private slots:
    void noLimitNeverWaits()
    {
        RateLimit limit;
        QVERIFY(!limit.Limited());
        for (int i = 0; i < 1000; ++i)
            limit.Record(0);
        QCOMPARE(limit.WaitMs(0), qint64(0));
    }

    void perMinuteHoldsOverAnyWindow()
    {
        // 120 a minute over 30 s of simulated time: a burst of 120, then nothing until the first leaves.
        RateLimit limit(120, 0);
        const QList<qint64> times = sendGreedily(limit, 30 * 1000);
        QCOMPARE(times.size(), 120);
        QCOMPARE(limit.WaitMs(30 * 1000), 60 * 1000 - 30 * 1000);

        RateLimit steady(120, 0);
        const QList<qint64> fiveMinutes = sendGreedily(steady, 5 * 60 * 1000);
        QCOMPARE(busiestWindow(fiveMinutes, RateLimit::MinuteMs), 120);
        QCOMPARE(fiveMinutes.size(), 5 * 120);
    }

    void perHourAndPerMinuteTogether()
    {
        RateLimit limit(10, 25);
        const QList<qint64> times = sendGreedily(limit, 2 * RateLimit::HourMs, 1000);
        QCOMPARE(busiestWindow(times, RateLimit::MinuteMs), 10);
        QCOMPARE(busiestWindow(times, RateLimit::HourMs), 25);
        QCOMPARE(times.size(), 50);
    }
};

QTEST_GUILESS_MAIN(TestRateLimit)
#include "test_ratelimit.moc"
