/*
 * Checks ConnectionFailure::describe() on pairs of an error text and a peer, without any network.
 * Each row gives the two inputs and the full sentence expected, so wording, peer and bracketed
 * original are compared as a whole.
 */
#include "core/config/ConnectionFailure.h"
#include "core/platform/NumberedStrings.h"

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

        // The peer appears twice in the result: once in the sentence, taken from the second
        // column, and once inside the original text.
        QTest::newRow("refused") << "Connection refused (ECONNREFUSED) by 127.0.0.1:2525" << "127.0.0.1:2525"
                                 << "Connection refused by 127.0.0.1:2525 — is the server running? "
                                    "(Connection refused (ECONNREFUSED) by 127.0.0.1:2525)";
        // When the look-up fails there is no address yet, so the peer is the bare host name
        // without a port.
        QTest::newRow("host not found") << "Name or service not known (EAI_NONAME) looking up smtp.exmaple.org" << "smtp.exmaple.org"
                                        << "The mail server smtp.exmaple.org is not known — is its name spelt right? "
                                           "(Name or service not known (EAI_NONAME) looking up smtp.exmaple.org)";
        QTest::newRow("look-up failed") << "Temporary failure in name resolution looking up smtp.example.org" << "smtp.example.org"
                                        << "The name of smtp.example.org could not be looked up just now — is the name service "
                                           "reachable? (Temporary failure in name resolution looking up smtp.example.org)";
        QTest::newRow("no route") << "No route to host (EHOSTUNREACH) connecting to 10.9.8.7:25" << "10.9.8.7:25"
                                  << "10.9.8.7:25 cannot be reached from here — is the network connected? "
                                     "(No route to host (EHOSTUNREACH) connecting to 10.9.8.7:25)";
        // The input is loaded by its number instead of being spelt out, so the row follows the
        // text the program itself uses. The expected column still fixes it as "Operation timed
        // out".
        QTest::newRow("time-out") << LoadStr(NumberedStrings::TimedOut) << "192.0.2.1:25"
                                  << "192.0.2.1:25 did not answer in time — is it the right server and port? "
                                     "(Operation timed out)";
        QTest::newRow("reset") << "Connection reset by peer (ECONNRESET)" << "127.0.0.1:465"
                               << "127.0.0.1:465 broke off the connection — does it expect another security setting? "
                                  "(Connection reset by peer (ECONNRESET))";
        // A reply of the server and numbered texts without a sentence stay as they are.
        QTest::newRow("server reply") << "535 5.7.8 Authentication credentials invalid" << "127.0.0.1:25"
                                      << "535 5.7.8 Authentication credentials invalid";
        QTest::newRow("other error") << "No buffer space available (ENOBUFS)" << "127.0.0.1:25"
                                     << "No buffer space available (ENOBUFS)";
        // The known name and words are both present, but the text begins with something else. It
        // has to pass unchanged, so searching for the name anywhere in the text would not do.
        QTest::newRow("name not at the start") << "Reply (ECONNREFUSED) Connection refused" << "127.0.0.1:25"
                                               << "Reply (ECONNREFUSED) Connection refused";
    }

    void describe()
    {
        QFETCH(QString, error);
        QFETCH(QString, peer);
        QFETCH(QString, expected);
        // Guards the rows themselves: a text loaded by number that came back empty would otherwise
        // be tested as if it were an error.
        QVERIFY(!error.isEmpty());
        QCOMPARE(ConnectionFailure::describe(error, peer), expected);
    }
};

// Only strings are handled, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestConnectionFailure)
#include "test_connection_failure.moc"
