// The mailing's setup: which question each check asks with what text, what each answer does,
// and a checked mailing run through smtp-sink with the server of the settings alone.
#include "core/run/MailingJournal.h"
#include "core/run/MailingSetup.h"
#include "core/letter/Placeholders.h"
#include "core/journal/SendJournal.h"
#include "core/audience/SuppressionList.h"

#include "SmtpSink.h"

#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// A recipient as a row of the query's result. Names and values of the columns belong together by
// index, so %%City%% gives Bonn. No column is called TOWN, which is what the tests of unknown
// placeholders rely on.
Recipient person(const QString &first, const QString &email)
{
    Recipient p;
    p.Firstname = first;
    p.Lastname = QStringLiteral("Doe");
    p.Email = email;
    p.ColumnNames = {QStringLiteral("EMail"), QStringLiteral("Firstname"), QStringLiteral("City")};
    p.ColumnValues = {email, first, QStringLiteral("Bonn")};
    return p;
}

// Writes down every question as "kind: text" and answers from a table by kind.
class RecordedQuestions : public MailingQuestions
{
public:
    // The answers are keyed by kind. A kind without an entry is answered with yes by yes(), but
    // with Cancel by resume(), so a test lists just what differs.
    explicit RecordedQuestions(QHash<QString, QString> answers) : m_answers(std::move(answers)) {}

    // Grows in step with texts: note() appends to both, so the same index means the same question.
    QStringList asked;
    QStringList texts;

    // This one, letterFaults() and cannotStart() return nothing: they tell the user why the
    // mailing stops and leave no choice.
    void noSender(const QString &text) override { note(QStringLiteral("noSender"), text); }
    bool sendEmptyLetter(const QString &question) override { return yes(QStringLiteral("empty"), question); }
    void letterFaults(const QString &text) override { note(QStringLiteral("faults"), text); }
    bool sendUnknownPlaceholders(const QString &question) override { return yes(QStringLiteral("unknown"), question); }
    // Both forms of the question are answered from the one "resume" entry, while the recorded kind
    // keeps them apart. An answer that is neither "others" nor "all" means Cancel.
    Resume resume(const QString &question, bool nobodyLeft) override
    {
        note(nobodyLeft ? QStringLiteral("resume (nobody left)") : QStringLiteral("resume"), question);
        const QString answer = m_answers.value(QStringLiteral("resume"));
        return answer == QLatin1String("others") ? Resume::OnlyTheOthers
               : answer == QLatin1String("all")  ? Resume::Everybody
                                                 : Resume::Cancel;
    }
    void cannotStart(const QString &text) override { note(QStringLiteral("cannotStart"), text); }
    bool start(const QString &confirmation) override { return yes(QStringLiteral("start"), confirmation); }

private:
    void note(const QString &kind, const QString &text)
    {
        asked << kind;
        texts << text;
    }
    // Recorded before it is answered, so a question answered with no still appears in asked.
    bool yes(const QString &kind, const QString &text)
    {
        note(kind, text);
        return m_answers.value(kind, QStringLiteral("yes")) == QLatin1String("yes");
    }

    QHash<QString, QString> m_answers;
};

} // namespace

// Each test builds a MailingSetup with setup(), puts the journal or the suppression list into the
// state it needs, and calls Check() with a RecordedQuestions in place of a person. Check() returns
// whether the mailing may start; the recorded kinds show how far it came, and ToSend() how many
// recipients remain. The files live in one temporary folder for the whole class, and setup() and
// the helpers use the same paths, so Check() finds what a test has written.
class TestMailingSetup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString journalPath() const { return m_dir.filePath(QStringLiteral("journal.sqlite")); }
    QString suppressionPath() const { return m_dir.filePath(QStringLiteral("suppression.sqlite")); }

    static MailSettings settings(const QString &server = QStringLiteral("mail.example.org"))
    {
        MailSettings s;
        s.Server = server;
        s.SenderName = QStringLiteral("Sender");
        s.SenderAddress = QStringLiteral("sender@example.net");
        return s;
    }

    // Two recipients, Ann at index 0 and Bob at index 1; the counts in the tests build on that
    // order. The document exists just for this call, so SetLetter() has to take what it needs from
    // it before the setup is returned.
    MailingSetup setup(const MailSettings &s, const QString &subject, const QString &text) const
    {
        MailingSetup setup(s, {person(QStringLiteral("Ann"), QStringLiteral("ann@example.com")),
                               person(QStringLiteral("Bob"), QStringLiteral("bob@example.com"))},
                           QStringLiteral("select * from mailing"));
        QTextDocument document;
        document.setPlainText(text);
        setup.SetLetter(subject, document, false, QString());
        setup.SetFiles(journalPath(), suppressionPath());
        return setup;
    }

    // The journal has the first `accepted` recipients of the letter as accepted.
    void journalAccepted(const MailingSetup &mailing, int accepted) const
    {
        // The journal is opened for this call alone and closed on return, before Check() looks at
        // the same file. The entries are made from the mailing's own job, because the journal is
        // asked about that job later.
        SendJournal journal(journalPath());
        MailingJournal entries(journal, mailing.Job());
        // Everybody is pending first, and then the leading ones become accepted, which is the
        // picture an interrupted run leaves. With accepted = 1, Ann has the letter and Bob is
        // still pending. The count must not exceed the number of recipients.
        entries.MarkPending(mailing.Job().Recipients, true);
        for (int i = 0; i < accepted; ++i) {
            RecipientOutcome outcome;
            outcome.Index = i;
            outcome.Person = mailing.Job().Recipients.at(i);
            outcome.Result = RecipientOutcome::Kind::Accepted;
            outcome.When = QDateTime::currentDateTime();
            entries.MarkOutcome(outcome, QStringLiteral("250 2.0.0 Ok"));
        }
    }

private slots:
    // Runs before each data row as well. A journal left by one row would bring up the resume
    // question in the next, and Bob would stay suppressed.
    void init()
    {
        QFile::remove(journalPath());
        QFile::remove(suppressionPath());
    }

    // The asked column is the exact sequence of questions, so it also shows where a check stops.
    // The last column is compared only in rows that start; in the others its 2 has no effect.
    void asksInOrder_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<bool>("suppressBob");
        QTest::addColumn<QString>("answers"); // kind=answer,...
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("toSend");

        const QString letter = QStringLiteral("Dear %%FIRSTNAME%% in %%City%%");
        const QStringList confirmed{QStringLiteral("start")};
        QTest::newRow("all is well") << "sender@example.net" << letter << 0 << false << "" << confirmed << true << 2;
        QTest::newRow("confirmation declined") << "sender@example.net" << letter << 0 << false << "start=no" << confirmed << false << 2;
        // A sender address of a single blank counts as none, and the mailing stops without any
        // further question.
        QTest::newRow("no sender stops") << " " << letter << 0 << false << "" << QStringList{"noSender"} << false << 2;
        QTest::newRow("empty letter, No") << "sender@example.net" << " \n" << 0 << false << "empty=no" << QStringList{"empty"} << false << 2;
        QTest::newRow("empty letter, Yes") << "sender@example.net" << "" << 0 << false << "" << QStringList{"empty", "start"} << true << 2;
        // A block without its %%ENDIF%% cannot be overridden with a yes, unlike an unknown name in
        // the rows after it.
        QTest::newRow("open block stops") << "sender@example.net" << "%%IF City%%open" << 0 << false << ""
                                          << QStringList{"faults"} << false << 2;
        QTest::newRow("unknown name, No") << "sender@example.net" << "Dear %%TOWN%%" << 0 << false << "unknown=no"
                                          << QStringList{"unknown"} << false << 2;
        QTest::newRow("unknown name, Yes") << "sender@example.net" << "Dear %%TOWN%%" << 0 << false << ""
                                           << QStringList{"unknown", "start"} << true << 2;
        // Ann is already accepted, so choosing the others leaves Bob: 1 to send.
        QTest::newRow("resume: only the others") << "sender@example.net" << letter << 1 << false << "resume=others"
                                                 << QStringList{"resume", "start"} << true << 1;
        QTest::newRow("resume: everybody") << "sender@example.net" << letter << 1 << false << "resume=all"
                                           << QStringList{"resume", "start"} << true << 2;
        QTest::newRow("resume: cancel") << "sender@example.net" << letter << 1 << false << "resume=cancel"
                                        << QStringList{"resume"} << false << 2;
        // With both accepted, the question says that nobody is left, but sending to everybody
        // again is still possible and gives 2.
        QTest::newRow("nobody left, everybody") << "sender@example.net" << letter << 2 << false << "resume=all"
                                                << QStringList{"resume (nobody left)", "start"} << true << 2;
        QTest::newRow("suppressed") << "sender@example.net" << letter << 0 << true << "" << confirmed << true << 1;
        // Both filters apply together: Ann has the letter and Bob is suppressed, so 0 remain. The
        // confirmation is asked all the same.
        QTest::newRow("suppressed and resumed") << "sender@example.net" << letter << 1 << true << "resume=others"
                                                << QStringList{"resume", "start"} << true << 0;
    }
    void asksInOrder()
    {
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(int, accepted);
        QFETCH(bool, suppressBob);
        QFETCH(QString, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, starts);
        QFETCH(int, toSend);

        MailSettings s = settings();
        s.SenderAddress = sender;
        // Built before the journal is filled, because journalAccepted() takes the job and its
        // recipients from it. The files are looked at in Check(), so entries made in between still
        // count.
        MailingSetup mailing = setup(s, QStringLiteral("News"), text);
        if (accepted > 0)
            journalAccepted(mailing, accepted);
        if (suppressBob) {
            SuppressionList list(suppressionPath());
            SuppressionEntry entry;
            entry.Address = QStringLiteral("bob@example.com");
            QVERIFY(list.Add(entry));
        }
        // "resume=others" becomes the key "resume" with the value "others". Empty parts are
        // skipped, so a row without answers leaves the table empty.
        QHash<QString, QString> table;
        for (const QString &pair : answers.split(u',', Qt::SkipEmptyParts))
            table.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        RecordedQuestions questions(table);
        QCOMPARE(mailing.Check(questions), starts);
        QCOMPARE(questions.asked, asked);
        if (starts) {
            QCOMPARE(mailing.ToSend(), toSend);
            // True for the answer "others" alone; with "all" the earlier recipients get the letter
            // again, and without a resume question there is nobody to skip.
            QCOMPARE(mailing.SkipsSentBefore(), table.value(QStringLiteral("resume")) == QLatin1String("others"));
        }

        // Each question carries the text a person reads.
        for (int i = 0; i < questions.asked.size(); ++i) {
            // The text is checked by kind, so any row that brings up a question checks its wording
            // too. The fault text names the condition in capitals, IF CITY, although the letter
            // has IF City.
            const QString &kind = questions.asked.at(i);
            const QString &said = questions.texts.at(i);
            if (kind == QLatin1String("noSender"))
                QCOMPARE(said, MailingRun::NoSenderText());
            else if (kind == QLatin1String("empty"))
                QCOMPARE(said, MailingSetup::EmptyTextQuestion());
            else if (kind == QLatin1String("faults"))
                QCOMPARE(said, QStringLiteral("The letter cannot be sent as it stands:\nLine 1: %%IF CITY%% is not closed with %%ENDIF%%."));
            else if (kind == QLatin1String("unknown"))
                QCOMPARE(said, UnknownPlaceholderWarning({QStringLiteral("%%TOWN%%")}));
            else if (kind.startsWith(QLatin1String("resume")))
                QVERIFY2(said.contains(QStringLiteral("already")), qPrintable(said));
            else if (kind == QLatin1String("start")) {
                // The confirmation counts the recipients that remain and mentions the suppressed
                // one. A blank line then parts it from the checklist, so the test compares the
                // beginning and looks for the rest separately.
                QVERIFY2(said.startsWith(MailingRun::ConfirmationText(toSend, s.Server, s.Security, suppressBob ? 1 : 0)
                                         + QStringLiteral("\n\n")),
                         qPrintable(said));
                // The sender checklist goes with it.
                QVERIFY2(said.contains(QStringLiteral("No bounce address")), qPrintable(said));
            }
        }
    }

    // A run that cannot ask names every fault of the letter, its unknown names among them.
    void letterProblemsNameUnknownColumns()
    {
        // One unknown name on the first line and one stray ELSE on the second, so that the list
        // shows both kinds of problem in the order of their lines.
        MailingSetup mailing = setup(settings(), QStringLiteral("News"), QStringLiteral("Dear %%TOWN%%\n%%ELSE%%"));
        QCOMPARE(mailing.LetterProblems(), (QStringList{QStringLiteral("Line 1: %%TOWN%% names no column of the result."),
                                                        QStringLiteral("Line 2: %%ELSE%% without %%IF%%.")}));
        // The window asks about the unknown name apart; the stray ELSE alone stops it.
        RecordedQuestions questions({});
        // The empty table would answer yes to the unknown name, but the fault stops the check
        // first and that question is never reached.
        QVERIFY(!mailing.Check(questions));
        QCOMPARE(questions.asked, QStringList{QStringLiteral("faults")});
        QCOMPARE(questions.texts.first(), QStringLiteral("The letter cannot be sent as it stands:\nLine 2: %%ELSE%% without %%IF%%."));
    }

    // A retry sends to the failed ones of the last run through the server now set, without the resume question.
    void retryAsksNoResume()
    {
        // The journal is left with Ann accepted and Bob pending, the state that brings up the
        // resume question for an ordinary setup, as the rows of asksInOrder() show.
        MailingSetup mailing = setup(settings(), QStringLiteral("News"), QStringLiteral("Hello"));
        journalAccepted(mailing, 1);
        MailSettings now = settings(QStringLiteral("other.example.org:587"));
        // Letter and query come from the first mailing; the recipients, here Bob alone, and the
        // server come from the arguments.
        MailingSetup retry = mailing.ForRetry({mailing.Job().Recipients.at(1)}, now);
        RecordedQuestions questions({});
        QVERIFY(retry.Check(questions));
        QCOMPARE(questions.asked, QStringList{QStringLiteral("start")});
        QCOMPARE(retry.Job().Server, QStringLiteral("other.example.org:587"));
        QCOMPARE(retry.ToSend(), 1);
    }

    // The run's client is configured from the settings alone: the server gets the messages, and
    // a resumed run leaves out who has it, as the journal says.
    void runsThroughTheSettingsServer()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        MailingSetup mailing = setup(settings(sink.server()), QStringLiteral("News for %%City%%"), QStringLiteral("Dear %%FIRSTNAME%%"));
        // Written for the same job that runs below, so the check finds Ann as already served.
        journalAccepted(mailing, 1);
        RecordedQuestions questions({{QStringLiteral("resume"), QStringLiteral("others")}});
        QVERIFY(mailing.Check(questions));
        // Declared before the run, whose Log callback refers to it, so it is destroyed after the
        // run.
        QStringList log;
        MailingRunSeams seams;
        seams.Log = [&log](const QString &line) { log << line; };
        const std::unique_ptr<MailingSetup::Run> run = mailing.MakeRun(std::move(seams));
        // The run keeps the journal up to date by itself; the count at the end of the test relies
        // on that.
        QVERIFY(run->Journaled());
        QVERIFY(run->Execute());
        QVERIFY(sink.waitForMessages(1));
        // waitForMessages() is content with one message. The further wait would let a second one,
        // sent to Ann by mistake, arrive before the count is taken.
        QTest::qWait(100);
        const QList<QByteArray> received = sink.messages();
        QCOMPARE(received.size(), 1);
        const SmtpSink::Captured mail = SmtpSink::parse(received.first());
        // Just Bob is in the envelope. The sink reports the address with its angle brackets.
        QCOMPARE(mail.rcptTo, QList<QByteArray>{"<bob@example.com>"});
        // The header has two blanks after the colon, and the placeholder in the subject is filled
        // from the City column.
        QVERIFY(mail.message.contains("Subject:  News for Bonn\n"));
        QVERIFY(log.contains(QStringLiteral("     Skipped, sent before: \"Ann Doe: ann@example.com\"")));
        QVERIFY(log.contains(QStringLiteral("     Sent to: \"Bob Doe: bob@example.com\"")));
        SendJournal journal(journalPath());
        const MailingJournal entries(journal, mailing.Job());
        // Ann's entry from before and the one this run made for Bob add up to 2, so a further
        // resume would find nobody left.
        QCOMPARE(entries.Before(mailing.Job().Recipients).Accepted, 2);
    }
};

// The letters are built in a QTextDocument, which belongs to Qt Gui and needs a GUI application
// for its fonts, so the variant without a GUI does not do here.
QTEST_MAIN(TestMailingSetup)
#include "test_mailingsetup.moc"
