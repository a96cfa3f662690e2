#include "config/ConnectionFailure.h"
#include "platform/NumberedStrings.h"

#include <QtTest>

// How a failed connection test is put into words: the sentence names the peer, the original
// text (and its number) follows; texts without a sentence pass unchanged.
class TestConnectionFailure : public QObject
{
    Q_OBJECT

private slots:
    void describe_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("expected");

        QTest::newRow("refused") << LoadStr(10061) << "127.0.0.1:2525"
                                 << "Connection refused by 127.0.0.1:2525 — is the server running? ([10061] Connection refused)";
        QTest::newRow("host not found") << LoadStr(11001) << "smtp.exmaple.org"
                                        << "The mail server smtp.exmaple.org is not known — is its name spelt right? "
                                           "([11001] Host not found)";
        QTest::newRow("no route") << LoadStr(10065) << "10.9.8.7:25"
                                  << "10.9.8.7:25 cannot be reached from here — is the network connected? "
                                     "([10065] No Route to Host)";
        QTest::newRow("time-out") << LoadStr(NumberedStrings::TimedOut) << "192.0.2.1:25"
                                  << "192.0.2.1:25 did not answer in time — is it the right server and port? "
                                     "(Operation timed out)";
        QTest::newRow("reset") << LoadStr(10054) << "127.0.0.1:465"
                               << "127.0.0.1:465 broke off the connection — does it expect another security setting? "
                                  "([10054] Connection reset by peer)";
        // A reply of the server and numbered texts without a sentence stay as they are.
        QTest::newRow("server reply") << "535 5.7.8 Authentication credentials invalid" << "127.0.0.1:25"
                                      << "535 5.7.8 Authentication credentials invalid";
        QTest::newRow("other number") << LoadStr(10055) << "127.0.0.1:25" << LoadStr(10055);
        QTest::newRow("number not at the start") << "Reply [10061] Connection refused" << "127.0.0.1:25"
                                                 << "Reply [10061] Connection refused";
    }

    void describe()
    {
        QFETCH(QString, error);
        QFETCH(QString, peer);
        QFETCH(QString, expected);
        QVERIFY(!error.isEmpty());
        QCOMPARE(ConnectionFailure::describe(error, peer), expected);
    }
};

QTEST_GUILESS_MAIN(TestConnectionFailure)
#include "test_connection_failure.moc"
