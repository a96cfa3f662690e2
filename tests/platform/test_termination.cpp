/*
 * Raises real signals in the test's own process and checks that TerminationRequest reports them
 * through its requested signal, then gives the default handling back.
 */
#include "core/platform/TerminationRequest.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

// Termination signals arrive as a Qt signal inside the event loop.
class TestTermination : public QObject
{
    Q_OBJECT

    static bool handledByDefault(int number)
    {
        // With a null new action, sigaction changes nothing and only reports the current one.
        struct sigaction now = {};
        ::sigaction(number, nullptr, &now);
        return now.sa_handler == SIG_DFL;
    }

private slots:
    void signalBecomesRequest_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalBecomesRequest()
    {
        QFETCH(int, number);
        TerminationRequest request;
        QSignalSpy spy(&request, &TerminationRequest::requested);
        // Has to hold before raising, as the default action would end the test program.
        QVERIFY(!handledByDefault(number));
        ::raise(number);
        ::raise(number);
        // Waits in the event loop; two raised signals must give one report.
        QTRY_COMPARE(spy.count(), 1);
        // Reported once: the next signal ends the program the default way.
        QVERIFY(handledByDefault(number));
    }

    void destructorRestoresDefaults()
    {
        {
            TerminationRequest request;
            QVERIFY(!handledByDefault(SIGTERM));
        }
        for (int number : {SIGTERM, SIGINT, SIGHUP})
            QVERIFY(handledByDefault(number));
    }
};

QTEST_GUILESS_MAIN(TestTermination)
#include "test_termination.moc"
