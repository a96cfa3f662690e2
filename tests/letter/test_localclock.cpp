#include "core/letter/LocalClock.h"

#include <QTest>

#include <ctime>

// The clock reads local time as the system's zone gives it, across a change of offset too.
class TestLocalClock : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void cleanup()
    {
        if (m_zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
        tzset();
    }

    void readsAsTheSystemZone_data()
    {
        QTest::addColumn<QList<qint64>>("moments");
        const qint64 springForward = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 fallBack = QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
        // Readings one after the other on one clock, as a run makes them.
        QTest::newRow("into summer time") << QList<qint64>{springForward - 60000, springForward - 1, springForward,
                                                             springForward + 59999, springForward + 60000};
        QTest::newRow("back to winter time") << QList<qint64>{fallBack - 1, fallBack, fallBack + 1};
        QTest::newRow("before the epoch") << QList<qint64>{-60001, -60000, -1, 0};
    }
    void readsAsTheSystemZone()
    {
        QFETCH(QList<qint64>, moments);
        LocalClock clock;
        for (const qint64 ms : moments) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
            const QDateTime read = clock.At(ms);
            QCOMPARE(read.offsetFromUtc(), local.offsetFromUtc());
            QCOMPARE(read.date(), local.date());
            QCOMPARE(read.time(), local.time());
            QCOMPARE(read.toMSecsSinceEpoch(), ms);
        }
    }

    // A zone changed while the program runs is seen from the next minute on.
    void followsAChangedZone()
    {
        const qint64 noon = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        LocalClock clock;
        QCOMPARE(clock.At(noon).offsetFromUtc(), 7200);
        qputenv("TZ", "America/New_York");
        tzset();
        QCOMPARE(clock.At(noon + 60000).offsetFromUtc(), -4 * 3600);
        QCOMPARE(clock.At(noon + 60000).time(), QTime(8, 1));
    }

private:
    QByteArray m_zone;
};

QTEST_GUILESS_MAIN(TestLocalClock)
#include "test_localclock.moc"
