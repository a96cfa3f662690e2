#include "MailTestCases.h"

#include "mail/TmsMessageEncoder.h"

#include <QtTest>

using namespace MailTestCases;

class TestMimeWriter : public QObject
{
    Q_OBJECT
private slots:
    void workedExample_data();
    void workedExample();
};

void TestMimeWriter::workedExample_data()
{
    QTest::addColumn<bool>("withAttachment");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = "From:     Anna Berg <anna.berg@example.com>\r\n"
                            "To:       Tom Meier <tom.meier@example.org>\r\n"
                            "Subject:  Offer\r\n"
                            "Mime-Version: 1.0\r\n";
    QTest::newRow("body and pdf") << true
        << head + "Content-Type: multipart/mixed; boundary=\"40718263\"\r\n"
                  "X-Encoding: MIME\r\n"
                  "\r\n"
                  "This is a multipart message in MIME format\r\n"
                  "\r\n"
                  "--40718263\r\n"
                  "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n"
                  "\r\n"
                  "Hello Tom,\r\n"
                  "here is our price list.\r\n"
                  "\r\n"
                  "--40718263\r\n"
                  "Content-Type: application/pdf; name=\"prices.pdf\"\r\n"
                  "Content-Transfer-Encoding: Base64\r\n"
                  "Content-Disposition: attachment; filename=\"prices.pdf\"\r\n"
                  "\r\n"
                  "JVBERi0xLjQ=\r\n"
                  "\r\n"
                  "--40718263--\r\n";
    QTest::newRow("body alone") << false
        << head + "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n"
                  "\r\n"
                  "Hello Tom,\r\n"
                  "here is our price list.\r\n";
}

void TestMimeWriter::workedExample()
{
    QFETCH(bool, withAttachment);
    QFETCH(QByteArray, expected);
    auto message = MailTestCases::workedExample();
    if (!withAttachment)
        message->Attachments().Clear();
    QCOMPARE(written(*message), expected);
}

QTEST_GUILESS_MAIN(TestMimeWriter)
#include "test_mime_writer.moc"
