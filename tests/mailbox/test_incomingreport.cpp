/*
 * Hands raw message bytes to IncomingReport::Parse and compares the fields of the result, and
 * checks how ImapMailbox::FolderName writes folder names for IMAP. The tests are table driven: a
 * function ending in _data fills the rows, and Qt Test runs the slot of the same name once for
 * each row, wherever the two stand in the class. No server is needed and no row depends on
 * another. Parse has to report bad input in Problem, as the tests read its result without catching
 * anything.
 */
#include "core/mailbox/ImapMailbox.h"
#include "core/mailbox/IncomingReport.h"

#include "BounceMessages.h"

#include <QtTest>

// addColumn and QFETCH pass values by their metatype, so the enum has to be declared to Qt before
// its first use as a column, and outside any class or namespace.
Q_DECLARE_METATYPE(IncomingReport::Kind)

// Incoming messages read by GMime: the report forms of real servers, and input that must never
// crash the reader or be taken for a report.
class TestIncomingReport : public QObject
{
    Q_OBJECT

private slots:
    // Empty text in a column means that the row expects nothing there and the test leaves that
    // check out. The values of a row must follow the order of the columns.
    void reportsOfRealServers_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<IncomingReport::Kind>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("original"); // an address of the reported message's headers
        using namespace BounceMessages;
        // Three headers with addresses, so that the rows can each look for another one: the tagged
        // sender of Return-Path, the recipient of To, or the mailto address of List-Unsubscribe.
        const QByteArray original = "Return-Path: <bounce+3xabc@example.org>\r\nTo: Ada <ada@example.com>\r\n"
                                    "List-Unsubscribe: <mailto:unsubscribe+3xabc@example.org>, <https://example.org/u>\r\n"
                                    "Subject: News\r\n\r\nHello\r\n";
        QTest::newRow("Postfix") << Postfix(QStringLiteral("bounce+3xabc@example.org"), QStringLiteral("ada@example.com"), QStringLiteral("5.1.1"), HeadersOf(original))
                                 << IncomingReport::Kind::DeliveryStatus << QStringLiteral("ada@example.com") << QStringLiteral("5.1.1")
                                 << QStringLiteral("unsubscribe+3xabc@example.org");
        // A status of class 4 is a temporary failure, yet the kind is the same as for 5.1.1: only
        // the status tells a delay from a final bounce.
        QTest::newRow("Postfix delay") << Postfix(QStringLiteral("bounce@example.org"), QStringLiteral("ada@example.com"), QStringLiteral("4.4.1"), HeadersOf(original))
                                       << IncomingReport::Kind::DeliveryStatus << QStringLiteral("ada@example.com") << QStringLiteral("4.4.1")
                                       << QStringLiteral("bounce+3xabc@example.org");
        // Exim's form gets the whole original message, where the Postfix and provider forms get
        // its headers alone.
        QTest::newRow("Exim") << Exim(QStringLiteral("bounce@example.org"), QStringLiteral("ada@example.com"), QStringLiteral("5.0.0"), original)
                              << IncomingReport::Kind::DeliveryStatus << QStringLiteral("ada@example.com") << QStringLiteral("5.0.0")
                              << QStringLiteral("ada@example.com");
        QTest::newRow("provider, headers in base64")
            << Provider(QStringLiteral("bounce@example.org"), QStringLiteral("ada@example.com"), QStringLiteral("5.1.1"), HeadersOf(original))
            << IncomingReport::Kind::DeliveryStatus << QStringLiteral("ada@example.com") << QStringLiteral("5.1.1")
            << QStringLiteral("unsubscribe+3xabc@example.org");
        QTest::newRow("complaint") << Complaint(QStringLiteral("fbl@example.org"), original) << IncomingReport::Kind::Complaint << QString()
                                   << QString() << QStringLiteral("bounce+3xabc@example.org");
        QTest::newRow("unsubscribe request") << Unsubscribe(QStringLiteral("ada@example.com"), QStringLiteral("unsubscribe+3xabc@example.org"))
                                             << IncomingReport::Kind::Other << QString() << QString() << QString();
    }

    void reportsOfRealServers()
    {
        QFETCH(QByteArray, message);
        QFETCH(IncomingReport::Kind, kind);
        QFETCH(QString, address);
        QFETCH(QString, status);
        QFETCH(QString, original);
        const IncomingReport report = IncomingReport::Parse(message);
        QCOMPARE(report.Problem, QString());
        QCOMPARE(report.Type, kind);
        QVERIFY(!report.MessageId.isEmpty());
        if (!address.isEmpty()) {
            QCOMPARE(report.Recipients.size(), 1);
            QCOMPARE(report.Recipients.first().Address, address);
            QCOMPARE(report.Recipients.first().Status, status);
            QVERIFY(!report.Recipients.first().Diagnostic.isEmpty());
        }
        // The quoted headers hold several addresses, so the one looked for need only be among
        // them; on failure the whole list is printed.
        if (!original.isEmpty())
            QVERIFY2(report.OriginalAddresses.contains(original), qPrintable(report.OriginalAddresses.join(QLatin1Char(' '))));
        // A request by mail is not a report, so its tagged address has to be found among the
        // addresses it was sent to.
        if (kind == IncomingReport::Kind::Other)
            QVERIFY(report.SentTo.contains(QStringLiteral("unsubscribe+3xabc@example.org")));
    }

    void garbageIsReadWithoutHarm_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("problem");
        QTest::newRow("empty") << QByteArray() << true;
        // The length is given because the first byte is zero: without it the text would end there
        // and the row would repeat the empty one.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01\r\n\r\n\x80\x81", 10) << true;
        QTest::newRow("report without boundary") << QByteArray("Content-Type: multipart/report; report-type=delivery-status\r\n\r\nbody\r\n") << true;
        // Ends right after "rfc822;", before an address and without a closing boundary. No
        // recipient may come out of the half-written field.
        QTest::newRow("report cut in its status part")
            << QByteArray("Content-Type: multipart/report; report-type=delivery-status; boundary=b\r\n\r\n--b\r\n"
                          "Content-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; x\r\n\r\nFinal-Recipient: rfc822;")
            << true;
        QByteArray nested = "Content-Type: multipart/report; report-type=feedback-report; boundary=b0\r\n\r\n";
        // Each round opens a part with the boundary declared before it and declares the next: for
        // i = 0 it adds "--b0" with boundary=b1. That makes 200 multiparts inside the outer one,
        // none of them closed.
        for (int i = 0; i < 200; ++i)
            nested += QByteArray("--b%1\r\nContent-Type: multipart/mixed; boundary=b%2\r\n\r\n").replace("%1", QByteArray::number(i)).replace("%2", QByteArray::number(i + 1));
        QTest::newRow("deeply nested") << nested << true;
        QTest::newRow("status of another type") << QByteArray("Content-Type: multipart/report; report-type=disposition-notification; boundary=b\r\n\r\n--b\r\n"
                                                              "Content-Type: message/disposition-notification\r\n\r\nDisposition: manual-action/MDN-sent-manually; displayed\r\n--b--\r\n")
                                                << false;
    }

    // IMAP writes other than ASCII characters as base64 of their UTF-16 between "&" and "-". For
    // "ü", U+00FC, the bits 000000 001111 110000 give "APw", hence "&APw-". The ampersand itself
    // becomes "&-".
    void folderNamesInImapForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("imap");
        QTest::newRow("ASCII") << QStringLiteral("Processed/Bounces") << QStringLiteral("Processed/Bounces");
        QTest::newRow("ampersand") << QStringLiteral("Q&A") << QStringLiteral("Q&-A");
        // The examples of RFC 3501 5.1.3.
        QTest::newRow("umlauts") << QString::fromUtf8("Rückläufer") << QStringLiteral("R&APw-ckl&AOQ-ufer");
        // The slash stays outside the encoded runs, so the two Japanese names are encoded apart; a
        // comma stands where base64 would have a slash.
        QTest::newRow("Japanese") << QString::fromUtf8("~peter/mail/台北/日本語") << QStringLiteral("~peter/mail/&U,BTFw-/&ZeVnLIqe-");
    }

    void folderNamesInImapForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, imap);
        QCOMPARE(ImapMailbox::FolderName(name), imap);
    }

    void garbageIsReadWithoutHarm()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, problem);
        const IncomingReport report = IncomingReport::Parse(message);
        // Compared in both directions: a report of another type must not be called a problem, and
        // a broken one must be.
        QCOMPARE(!report.Problem.isEmpty(), problem);
        QVERIFY(report.Recipients.isEmpty());
        QVERIFY(report.ComplainedAddress.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIncomingReport)
#include "test_incomingreport.moc"
