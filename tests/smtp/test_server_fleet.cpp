// A run over several submission servers: the settings sections, the spread by weight, and a
// server that goes away in the middle of a run whose messages go to the other one, every
// recipient delivered exactly once with the journal naming the server.
#include "core/run/MailingJournal.h"
#include "core/run/MailingRun.h"
#include "core/journal/SendJournal.h"
#include "core/settings/SettingsFile.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include "PythonSmtpServer.h"
#include "SmtpSink.h"
#include "OutcomeRecorder.h"
#include "TestSupport.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QList<Recipient> people(int count)
{
    QList<Recipient> list;
    for (int i = 0; i < count; ++i)
        list << TestSupport::person(QStringLiteral("F%1").arg(i), QStringLiteral("L%1").arg(i), QStringLiteral("r%1@example.com").arg(i));
    return list;
}

QStringList rcptsOf(const SmtpSink &sink)
{
    QStringList rcpts;
    for (const QByteArray &dump : sink.messages())
        for (const QByteArray &rcpt : SmtpSink::parse(dump).rcptTo)
            rcpts << QString::fromLatin1(rcpt);
    return rcpts;
}

} // namespace

class TestServerFleet : public QObject
{
    Q_OBJECT

    MailMessage m_message;
    SmtpClient m_client;
    QStringList m_log;

    MailingJob job(const QList<SubmissionServer> &servers, int recipients)
    {
        MailingJob j;
        j.Recipients = people(recipients);
        j.Subject = QStringLiteral("Offer");
        j.MailText = QStringLiteral("Dear %%FIRSTNAME%%,\nthe offer.\n");
        j.SenderAddress = QStringLiteral("sender@example.net");
        j.Server = QStringLiteral("127.0.0.1:1");
        j.Servers = servers;
        j.Delivery.MessagesPerConnection = 20;
        j.Delivery.Connections = 2;
        return j;
    }

    MailingRunSeams seams()
    {
        MailingRunSeams s;
        s.Log = [this](const QString &line) { m_log << line; };
        return s;
    }

private slots:
    void init() { m_log.clear(); }

    // The sections as a hand-written file has them; what is left out comes from the main server.
    void settingsSections()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lettrovia.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\nServer=mx.example.org\n[Servers]\n1=relay1.example.org:587\n2=relay2.example.org:25\n4=ignored:25\n"
                   "[Server 1]\nSecurity=starttls\nUsername=bulk\nWeight=3\nConnections=8\n"
                   "[Server 2]\nWeight=-4\nConnections=99\nSecurity=bogus\n");
        file.close();
        SettingsFile settings(path);
        const QList<SubmissionServer> servers = settings.readServers();
        QCOMPARE(servers.size(), 2);
        QCOMPARE(servers[0], (SubmissionServer{QStringLiteral("relay1.example.org:587"), SmtpSecurity::StartTls, QStringLiteral("bulk"), 3, 8}));
        QCOMPARE(servers[1], (SubmissionServer{QStringLiteral("relay2.example.org:25"), std::nullopt, QString(), 1, 16}));

        MailSettings mail = settings.readSettings();
        QCOMPARE(mail.Servers, servers);
        mail.Servers.removeLast();
        settings.writeSettings(mail);
        QCOMPARE(settings.readServers(), mail.Servers);
    }

    // Weights 3 and 1 share 200 messages about 3 to 1; every message arrives once.
    void spreadByWeight()
    {
        SmtpSink heavy;
        SmtpSink light;
        QVERIFY(heavy.started() && light.started());
        MailingJob j = job({{heavy.server(), std::nullopt, QString(), 3, 3}, {light.server(), std::nullopt, QString(), 1, 1}}, 200);
        j.Delivery.MessagesPerConnection = 1;
        MailingRun run(j, m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();
        QCOMPARE(run.Standing().Sent, 200);
        QVERIFY(heavy.waitForMessages(100) && light.waitForMessages(20));
        QTRY_COMPARE(heavy.messages().size() + light.messages().size(), 200);
        QVERIFY2(heavy.messages().size() >= 140 && heavy.messages().size() <= 160,
                 qPrintable(QStringLiteral("%1 / %2").arg(heavy.messages().size()).arg(light.messages().size())));
    }

    // With every server refusing connections the run still ends, each recipient failed once
    // with the reason of the last server it tried, the log naming it.
    void everyServerDown()
    {
        const QString down1 = QStringLiteral("127.0.0.1:%1").arg(TestSupport::freePort());
        const QString down2 = QStringLiteral("127.0.0.1:%1").arg(TestSupport::freePort());
        MailingJob j = job({{down1, std::nullopt, QString(), 1, 1}, {down2, std::nullopt, QString(), 1, 1}}, 6);
        MailingRun run(j, m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();
        QCOMPARE(run.Standing().Failed, 6);
        for (const RecipientOutcome &o : recorded.outcomes()) {
            QCOMPARE(o.Result, RecipientOutcome::Kind::Failed);
            QVERIFY2(o.Server == down1 || o.Server == down2, qPrintable(o.Server));
        }
        QCOMPARE(m_log.filter(QStringLiteral("     Error sending: ")).size(), 6);
        QCOMPARE(m_log.filter(QStringLiteral("          through 127.0.0.1:")).size(), 6);
    }

    // One of two servers stops after 100 messages (no new connection, 421 on an open one): the
    // rest go to the other, each recipient exactly once, and the journal and the log name the
    // server of every message. The one that stops is aiosmtpd: smtp-sink ends with its last
    // message unanswered, a message whose fate no client can know.
    void aServerThatStopsHandsOver()
    {
        PythonSmtpServer stopping(QStringLiteral("tests/app/stopping_smtpd.py"), {QStringLiteral("100")});
        SmtpSink staying;
        QVERIFY(stopping.started() && staying.started());
        QTemporaryDir dir;
        SendJournal journal(dir.filePath(QStringLiteral("lettrovia.journal")));
        MailingJob j = job({{stopping.server(), std::nullopt, QString(), 1, 2}, {staying.server(), std::nullopt, QString(), 1, 2}}, 1000);
        MailingJournal mailing(journal, j);
        MailingRun run(j, m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        run.SetJournal(&mailing, false);
        QVERIFY(run.Prepare());
        run.Run();
        QCOMPARE(run.Standing().Sent, 1000);
        QCOMPARE(run.Standing().Failed, 0);

        QStringList first;
        QTRY_VERIFY((first << stopping.said()).filter(QStringLiteral("delivered ")).size() >= 100);
        first << stopping.said();
        first = first.filter(QStringLiteral("delivered "));
        first.replaceInStrings(QStringLiteral("delivered "), QStringLiteral("<"));
        for (QString &rcpt : first)
            rcpt += QLatin1Char('>');
        QCOMPARE(first.size(), 100);
        QVERIFY(staying.waitForMessages(900));
        QTRY_COMPARE(staying.messages().size(), 900);
        const QStringList second = rcptsOf(staying);
        QSet<QString> all(first.cbegin(), first.cend());
        all.unite(QSet<QString>(second.cbegin(), second.cend()));
        QCOMPARE(all.size(), 1000);

        const qint64 id = journal.OpenMailing(SendJournal::Identity(j.SenderAddress, j.Subject, j.MailText, j.Attachment),
                                              j.SenderAddress, j.Subject, j.Query);
        int onFirst = 0;
        for (const JournalEntry &e : journal.Entries(id)) {
            QCOMPARE(e.State, JournalState::Accepted);
            QVERIFY2(e.Server == stopping.server() || e.Server == staying.server(), qPrintable(e.Server));
            const bool there = first.contains(QLatin1Char('<') + e.Address + QLatin1Char('>'));
            QCOMPARE(e.Server == stopping.server(), there);
            onFirst += there ? 1 : 0;
        }
        QCOMPARE(onFirst, 100);
        QCOMPARE(m_log.filter(QStringLiteral("          through ")).size(), 1000);
        QVERIFY(!m_log.filter(QStringLiteral("     Server set aside for 10 s: ") + stopping.server()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerFleet)
#include "test_server_fleet.moc"
