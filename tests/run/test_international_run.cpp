// International addresses in a mailing run: a domain of non-ASCII labels travels in its ASCII
// form, a non-ASCII local part with SMTPUTF8 where the server offers it (aiosmtpd) and fails
// for that recipient alone, before any byte of it is sent, where it does not (smtp-sink).
#include "core/run/MailingRun.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include "PythonSmtpServer.h"
#include "SmtpSink.h"
#include "OutcomeRecorder.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

// Only the domain is non-ASCII, and it has an ASCII form, so this address can go to a server
// without SMTPUTF8.
const QString Idn = QStringLiteral("user@b\u00fccher.example");
// The domain is plain but the local part is not, and there is no ASCII form for a local part. The
// tests expect its outcome to depend on the server.
const QString Utf8Local = QStringLiteral("j\u00f6rg@example.org");
const QString Plain = QStringLiteral("plain@example.org");

// The address that may be refused stands in the middle, so a run that stopped at the failure would
// miss Paul and fail the count of outcomes.
QList<Recipient> recipients()
{
    return {TestSupport::person(QStringLiteral("Ulla"), QStringLiteral("User"), Idn),
            TestSupport::person(QStringLiteral("J\u00f6rg"), QStringLiteral("Stra\u00df"), Utf8Local),
            TestSupport::person(QStringLiteral("Paul"), QStringLiteral("Plain"), Plain)};
}

// Any other name, such as "classic", keeps the defaults. The pool has two connections for three
// recipients, so at least one connection may have to carry on after another message.
DeliveryOptions deliveryOf(const QString &mode)
{
    DeliveryOptions d;
    if (mode == QLatin1String("series"))
        d.MessagesPerConnection = 0;
    if (mode == QLatin1String("pool")) {
        d.MessagesPerConnection = 0;
        d.Connections = 2;
    }
    return d;
}

} // namespace

// The tests differ in the server they start: one that dumps messages, one that reports commands
// without offering SMTPUTF8, and one that offers it. Each sends the same job through run() in
// three delivery modes and compares the outcomes with what the server saw.
class TestInternationalRun : public QObject
{
    Q_OBJECT

    MailMessage m_message;
    SmtpClient m_client;

    // Returns an empty list when Prepare() refuses, which the callers catch by expecting three
    // outcomes before they look one up.
    QList<RecipientOutcome> run(const QString &server, const QString &mode)
    {
        MailingJob job;
        job.Recipients = recipients();
        job.Subject = QStringLiteral("Hallo %%FIRSTNAME%%");
        job.MailText = QStringLiteral("Gr\u00fc\u00dfe\n");
        job.SenderName = QStringLiteral("Anna");
        job.SenderAddress = QStringLiteral("anna@example.net");
        job.Server = server;
        job.Delivery = deliveryOf(mode);
        MailingRunSeams seams;
        seams.Log = [](const QString &) {};
        seams.Wait = [](qint64) {};
        MailingRun mailing(job, m_client, m_message, std::move(seams));
        // Must exist before Run() starts, or it would miss outcomes; being declared after the run,
        // it is also destroyed before it.
        OutcomeRecorder recorded(mailing);
        if (!mailing.Prepare())
            return {};
        mailing.Run();
        return recorded.outcomes();
    }

    // Looks up by address because a pool need not finish in the order of the list. The pointer
    // leads into the caller's list, so it is valid only while that list lives unchanged; an
    // address without an outcome gives nullptr.
    static const RecipientOutcome *outcomeOf(const QList<RecipientOutcome> &outcomes, const QString &address)
    {
        for (const RecipientOutcome &o : outcomes)
            if (o.Person.Email == address)
                return &o;
        return nullptr;
    }

private slots:
    // Qt Test does not run a slot ending in _data as a test of its own, so the three data slots
    // below can share this one.
    void modes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("one per connection") << QStringLiteral("classic");
        QTest::newRow("series") << QStringLiteral("series");
        QTest::newRow("pool") << QStringLiteral("pool");
    }

    // smtp-sink offers no SMTPUTF8: the international domain goes as A-labels, the non-ASCII
    // local part fails with the reason and reaches the server not at all.
    void withoutSmtpUtf8_data() { modes_data(); }
    void withoutSmtpUtf8()
    {
        QFETCH(QString, mode);
        SmtpSink sink;
        QVERIFY(sink.started());
        const QList<RecipientOutcome> outcomes = run(sink.server(), mode);
        QCOMPARE(outcomes.size(), 3);
        // Two and not three, because the refused message is not expected to arrive.
        QVERIFY(sink.waitForMessages(2));
        QList<QByteArray> rcpts;
        QByteArray toIdn;
        for (const QByteArray &dump : sink.messages()) {
            const SmtpSink::Captured captured = SmtpSink::parse(dump);
            rcpts << captured.rcptTo;
            if (captured.rcptTo.contains("<user@xn--bcher-kva.example>"))
                toIdn = captured.message;
        }
        // With two connections the order of arrival can vary, so the addresses are sorted before
        // comparing.
        std::sort(rcpts.begin(), rcpts.end());
        QCOMPARE(rcpts, (QList<QByteArray>{"<plain@example.org>", "<user@xn--bcher-kva.example>"}));
        // The header must carry the same ASCII form as the envelope, not the original spelling.
        QVERIFY2(toIdn.contains("\nTo:       Ulla User <user@xn--bcher-kva.example>\n"), toIdn.constData());

        const RecipientOutcome *refused = outcomeOf(outcomes, Utf8Local);
        QVERIFY(refused);
        QCOMPARE(refused->Result, RecipientOutcome::Kind::Failed);
        // The reason must name both the cause and the address, so that a reader of the outcome
        // knows whom it concerns.
        QVERIFY2(refused->Reason.contains(QStringLiteral("does not offer SMTPUTF8")) && refused->Reason.contains(Utf8Local),
                 qPrintable(refused->Reason));
        QCOMPARE(outcomeOf(outcomes, Plain)->Result, RecipientOutcome::Kind::Accepted);
        QCOMPARE(outcomeOf(outcomes, Idn)->Result, RecipientOutcome::Kind::Accepted);
    }

    // The refused message costs the server not one command: every MAIL FROM it sees belongs to a
    // message that went.
    void noCommandOfTheRefusedMessage_data() { modes_data(); }
    void noCommandOfTheRefusedMessage()
    {
        QFETCH(QString, mode);
        // This server reports the commands it gets, so a MAIL FROM without a message behind it
        // would show up; a dump of received messages could not prove its absence.
        PythonSmtpServer server(QStringLiteral("tests/app/utf8_smtpd.py"), {QStringLiteral("--no-smtputf8")});
        QVERIFY(server.started());
        const QList<RecipientOutcome> outcomes = run(server.server(), mode);
        QCOMPARE(outcomes.size(), 3);
        QCOMPARE(outcomeOf(outcomes, Utf8Local)->Result, RecipientOutcome::Kind::Failed);
        QStringList said;
        // The condition is evaluated repeatedly and appends to the list on each try, so the count
        // relies on said() handing out a line just once.
        QTRY_VERIFY((said << server.said()).filter(QStringLiteral("data ")).size() == 2);
        // One more read picks up lines that came after the second message, so a late command of
        // the refused one would be counted too.
        said << server.said();
        QCOMPARE(said.filter(QRegularExpression(QStringLiteral("^mail "))).size(), 2);
        QStringList rcpts = said.filter(QRegularExpression(QStringLiteral("^rcpt ")));
        rcpts.sort();
        QCOMPARE(rcpts, (QStringList{QStringLiteral("rcpt plain@example.org"), QStringLiteral("rcpt user@xn--bcher-kva.example")}));
    }

    // aiosmtpd offers SMTPUTF8: the local part goes in UTF-8, in the envelope and in the header.
    void withSmtpUtf8_data() { modes_data(); }
    void withSmtpUtf8()
    {
        QFETCH(QString, mode);
        PythonSmtpServer server(QStringLiteral("tests/app/utf8_smtpd.py"));
        QVERIFY(server.started());
        const QList<RecipientOutcome> outcomes = run(server.server(), mode);
        QCOMPARE(outcomes.size(), 3);
        for (const RecipientOutcome &o : outcomes)
            QVERIFY2(o.Result == RecipientOutcome::Kind::Accepted, qPrintable(o.Person.Email + QStringLiteral(": ") + o.Reason));
        QStringList said;
        QTRY_VERIFY((said << server.said()).filter(QStringLiteral("data ")).size() == 3);
        QVERIFY(said.contains(QStringLiteral("rcpt ") + Utf8Local));
        QVERIFY(said.contains(QStringLiteral("rcpt user@xn--bcher-kva.example")));
        // SMTPUTF8 only where an address needs it.
        QCOMPARE(said.filter(QStringLiteral("mail anna@example.net SMTPUTF8")).size(), 1);
        QCOMPARE(said.filter(QRegularExpression(QStringLiteral("^mail "))).size(), 3);
        bool utf8Header = false;
        // A data line holds the message in base64 after the five characters "data ". The search
        // includes the closing bracket, so it finds the raw UTF-8 address as a header writes it;
        // one message containing it is enough.
        for (const QString &line : said.filter(QRegularExpression(QStringLiteral("^data "))))
            utf8Header = utf8Header || QByteArray::fromBase64(line.mid(5).toLatin1()).contains(Utf8Local.toUtf8() + '>');
        QVERIFY(utf8Header);
    }
};

QTEST_GUILESS_MAIN(TestInternationalRun)
#include "test_international_run.moc"
