// A mailing run with the send journal and no window, as a process a test can kill:
//   journal_run_helper <journal file> <server> <recipients> [connections]
// With connections, the messages go over that many reused connections at once.
// Sends "Offer" to r0001@example.com ... and, like a resumed run answered with Yes, leaves out
// whoever the journal has as accepted or uncertain. Exits 0 when the run ended, 2 on an error.
#include "core/run/MailingJournal.h"
#include "core/run/MailingRun.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: journal_run_helper <journal> <server> <recipients> [connections]\n");
        return 2;
    }
    MailingJob job;
    for (int i = 1; i <= args[3].toInt(); ++i) {
        Recipient p;
        p.Firstname = QStringLiteral("R");
        p.Lastname = QString::number(i);
        p.Email = QStringLiteral("r%1@example.com").arg(i, 4, 10, QLatin1Char('0'));
        job.Recipients << p;
    }
    job.Subject = QStringLiteral("Offer");
    job.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nthe offer.\n");
    job.SenderAddress = QStringLiteral("sender@example.net");
    job.Server = args[2];
    if (args.size() == 5) {
        job.Delivery.Connections = args[4].toInt();
        job.Delivery.MessagesPerConnection = 0;
    }
    try {
        SendJournal journal(args[1]);
        MailingJournal mailing(journal, job);
        MailMessage message;
        SmtpClient client;
        client.SetTimeOut(20);
        MailingRunSeams seams;
        seams.Log = [](const QString &line) { std::printf("%s\n", line.toUtf8().constData()); };
        MailingRun run(job, client, message, seams);
        run.SetJournal(&mailing, true);
        if (!run.Prepare())
            return 2;
        run.Run();
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 2;
    }
    return 0;
}
