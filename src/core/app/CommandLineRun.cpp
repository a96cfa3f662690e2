#include "app/CommandLineRun.h"

#include "app/RecipientRow.h"
#include "app/RecipientMessage.h"
#include "app/RecipientToken.h"

#include "app/MailingJournal.h"
#include "app/MailingRun.h"
#include "app/MessageFileWriter.h"
#include "app/Placeholders.h"
#include "app/SettingsApplier.h"
#include "app/SendJournal.h"
#include "app/SettingsFile.h"
#include "app/SuppressionGate.h"
#include "app/TEmailListe.h"
#include "app/TerminalProgress.h"
#include "app/WriteBack.h"
#include "editor/HtmlLetter.h"
#include "editor/MailTextFile.h"
#include "log/ActivityLog.h"
#include "log/LogFile.h"
#include "mail/DkimSigner.h"
#include "mail/TmsMessage.h"
#include "platform/AppPaths.h"
#include "platform/TerminalPrompt.h"
#include "platform/TerminationRequest.h"
#include "platform/csv/CsvDatabase.h"
#include "platform/odbc/OdbcCall.h"
#include "platform/odbc/OpenQuery.h"
#include "platform/odbc/THdbc.h"
#include "platform/odbc/THstmt.h"
#include "platform/TPasswordStore.h"
#include "smtp/TSmtpPasswords.h"
#include "smtp/TmsSMTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// Where a run without a terminal finds the mail server's password (documented in lettrovia(1)).
const char *const PasswordVariable = "LETTROVIA_SMTP_PASSWORD";

// Messages may quote names, paths and server replies: their control characters become blanks
// (the message's own line ends stay), so that nothing from the data drives the terminal.
// A reader that went away is no error of the run.
void tell(std::FILE *stream, const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = LogFile::oneLine(line);
    std::fputs(lines.join(QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
    std::clearerr(stream);
}

// The password of a run without a window: from the environment once (a second ask after a
// refused login would only give the same one), else typed on the terminal without echo.
class RunPasswordSource
{
public:
    explicit RunPasswordSource(const TSmtpPasswords &passwords) : m_passwords(&passwords) {}

    std::optional<QString> operator()(const QString &account)
    {
        if (!m_environmentTaken && qEnvironmentVariableIsSet(PasswordVariable)) {
            m_environmentTaken = true;
            return qEnvironmentVariable(PasswordVariable);
        }
        const QString who = TSmtpPasswords::AccountText(account);
        return TerminalPrompt::askHidden(m_passwords->AskingAgain()
                                             ? QCoreApplication::translate("CommandLineRun", "The mail server refused the password. Password for %1: ").arg(who)
                                             : QCoreApplication::translate("CommandLineRun", "Password for %1: ").arg(who));
    }

private:
    const TSmtpPasswords *m_passwords;
    bool m_environmentTaken = false;
};

} // namespace

CommandLineRun::CommandLineRun(RunOptions options, std::unique_ptr<TPasswordStore> store)
    : FOptions(std::move(options)), FStore(std::move(store))
{
}

CommandLineRun::~CommandLineRun() = default;

SubjectEntry CommandLineRun::subjectEntry(const Settings &settings, const QString &subject)
{
    for (const SubjectEntry &entry : settings.Subjects)
        if (entry.Subject == subject)
            return entry;
    throw ESetupError(QCoreApplication::translate("CommandLineRun", "The subject \"%1\" is not in the subject history.").arg(subject));
}

QString CommandLineRun::lastStatement(const QStringList &history)
{
    QString last;
    for (const QString &statement : history)
        if (last.isEmpty() || statement.compare(last, Qt::CaseInsensitive) >= 0)
            last = statement;
    return last;
}

RecipientStore CommandLineRun::readRecipients(ResultRows &query, const MailSettings &settings)
{
    const RecipientRow row(query, settings.FieldFirstname, settings.FieldLastname, settings.FieldEmail,
                           settings.FieldInfo);
    RecipientStore recipients;
    try {
        while (query.Fetch())
            row.AppendTo(recipients, qint32(recipients.size()));
    } catch (const Exception &error) {
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "Reading row %1 of the query failed: %2").arg(recipients.size() + 1).arg(error.message()));
    }
    return recipients;
}

int CommandLineRun::exec()
{
    // An output whose reader has ended gives EPIPE instead of ending the run midway, with its last
    // recipient left pending and no summary.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return run();
    } catch (const Exception &error) {
        tell(stderr, QStringLiteral("lettrovia: %1\n").arg(error.message()));
        return SetupFailed;
    }
}

int CommandLineRun::run()
{
    // Watched from the start: Ctrl+C during the query waits for the run and cancels it.
    TerminationRequest termination;
    const bool dryRun = !FOptions.DryRunFolder.isEmpty();

    const QString settingsPath = AppPaths::settingsFile();
    const Settings settings = SettingsFile(settingsPath).read();
    const SubjectEntry entry = subjectEntry(settings, FOptions.Subject);
    if (entry.Textfile.isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "The subject \"%1\" has no mail text file.").arg(entry.Subject));
    QTextDocument document;
    const bool rtf = MailTextFile::load(entry.Textfile, document);

    const QString statement = FOptions.Sql.isEmpty() ? lastStatement(settings.SqlHistory) : FOptions.Sql;
    if (statement.trimmed().isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "No SQL statement: give one with --sql."));
    const QString source = FOptions.Source.isEmpty() ? settings.Mail.Datasource : FOptions.Source;
    if (source.isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "No data source is set in %1.").arg(settingsPath));
    if (!dryRun && settings.Mail.Server.trimmed().isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "No mail server is set in %1.").arg(settingsPath));
    // Files of an earlier review beside the new ones would be taken for part of it.
    if (dryRun && !QDir(FOptions.DryRunFolder).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "The folder %1 holds messages already; choose an empty one for --dry-run.")
                              .arg(FOptions.DryRunFolder));
    if (settings.Mail.SenderAddress.isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "No sender address is set in %1 (the window sets it under Configuration, page \"E-mail\").")
                              .arg(settingsPath));
    if (settings.Mail.Dkim.Wanted()) {
        // Without a window nobody sees a warning: a key that others can read is refused.
        const QString exposure = DkimSigner::KeyFileExposure(settings.Mail.Dkim.KeyFile);
        if (!exposure.isEmpty())
            throw ESetupError(exposure + QLatin1Char('.'));
        DkimSigner::Load(settings.Mail.Dkim.Domain, settings.Mail.Dkim.Selector, settings.Mail.Dkim.KeyFile);
    }

    TmsMessage message;
    message.SetContentType(QStringLiteral("text/plain"));
    message.SetReturnReceipt(false);
    TmsSMTP smtp;
    smtp.SetDefaultPort(25);
    smtp.SetMailMessage(&message);
    THdbc database;
    SettingsApplier::apply(settings.Mail, smtp, message, database);
    RecipientStore recipients;
    QStringList columnNames;
    if (CsvDatabase::IsCsvSource(source)) {
        const QString path = QFileInfo(source).absoluteFilePath();
        std::optional<CsvDatabase> csv;
        try {
            csv.emplace(path);
        } catch (const Exception &error) {
            throw ESetupError(error.message());
        }
        if (!csv->Open(statement))
            throw ESetupError(QCoreApplication::translate("CommandLineRun", "The query failed: %1").arg(csv->LastError()));
        recipients = readRecipients(csv->Rows(), settings.Mail);
        columnNames = csv->Rows().ColumnNames();
    } else {
        database.SetDataSource(source);
        try {
            database.Connect();
        } catch (const EODBCError &error) {
            throw ESetupError(QCoreApplication::translate("CommandLineRun", "Could not connect to datasource! %1").arg(error.message()));
        }
        THstmt query(database);
        if (!OpenQuery(query, statement))
            throw ESetupError(QCoreApplication::translate("CommandLineRun", "The query failed: %1").arg(query.LastError()));
        recipients = readRecipients(query, settings.Mail);
        columnNames = query.ColumnNames();
        query.Close();
        database.Disconnect();
    }
    // The user's own opt-out list comes from the ODBC data source; a CSV file has none.
    QHash<QString, QString> suppressed;
    try {
        suppressed = SuppressionGate::Reasons(AppPaths::suppressionFile(), CsvDatabase::IsCsvSource(source) ? nullptr : &database,
                                              settings.Mail.Audience.Suppression.Statement);
    } catch (const EODBCError &error) {
        throw ESetupError(error.message());
    }
    // The write-back runs on the data source after each accepted recipient, as from the window;
    // a dry run accepts nothing, and a CSV file's rows are a read-only copy.
    const bool writesBack = !dryRun && !settings.Mail.WriteBackSql.isEmpty() && !CsvDatabase::IsCsvSource(source);
    if (database.Connected() && !writesBack)
        database.Disconnect();

    MailingJob job;
    job.Recipients = std::move(recipients);
    job.Subject = entry.Subject;
    job.MailText = MailTextFile::plainText(document);
    job.Attachment = entry.Attachment;
    job.Query = statement;
    job.SenderName = settings.Mail.SenderName;
    job.SenderAddress = settings.Mail.SenderAddress;
    job.Server = settings.Mail.Server;
    job.Security = settings.Mail.Security;
    job.Username = settings.Mail.Username;
    job.AttachmentColumn = settings.Mail.FieldAttachment;
    job.AttachmentFolder = settings.Mail.AttachmentFolder;
    job.AttachmentLimit = qint64(settings.Mail.AttachmentMaxMB) * 1024 * 1024;
    job.ListUnsubscribe = settings.Mail.ListUnsubscribe;
    job.Delivery = settings.Mail.Delivery;
    job.BounceAddress = settings.Mail.Audience.BounceAddress;
    job.Dkim = settings.Mail.Dkim;
    job.Servers = settings.Mail.Servers;
    // A formatted letter goes out with its HTML alternative, as from the window.
    if (rtf && settings.Mail.HtmlPart) {
        const HtmlLetter letter = HtmlLetter::FromDocument(document, job.SenderAddress.section(QLatin1Char('@'), -1));
        job.MailHtml = letter.Html;
        job.MailPictures = letter.RelatedParts();
    }

    // The window asks before an empty letter goes; here nobody can be asked.
    if (job.EmptyText() && !FOptions.AllowEmptyText)
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "The mail text of \"%1\" is empty (%2); give --allow-empty-text to send it all the same.")
                              .arg(entry.Subject, entry.Textfile));
    // Nobody gets a letter whose blocks are open or whose names match no column.
    const QStringList faults = TemplateProblems(job.Subject, job.MailText, columnNames, true);
    if (!faults.isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "The letter cannot be sent as it stands:\n") + faults.join(QLatin1Char('\n')));

    // The send journal, as the window keeps it; a dry run sends nothing and records nothing.
    std::optional<SendJournal> journal;
    std::optional<MailingJournal> mailing;
    bool skipSentBefore = false;
    // A missing attachment has no identity; the run's own check reports it below.
    if (!dryRun && (job.Attachment.isEmpty() || QFileInfo::exists(job.Attachment))) {
        journal.emplace(AppPaths::journalFile());
        mailing.emplace(*journal, job);
        const MailingJournal::SentBefore before = mailing->Before(job.Recipients);
        if (before.Any()) {
            // Nobody gets the letter twice by accident: without an answer the run does not start.
            if (FOptions.ResumeAnswer == RunOptions::Resume::Ask)
                throw ESetupError(MailingJournal::ResumeQuestion(before)
                                  + (before.Others() == 0
                                         ? QCoreApplication::translate("CommandLineRun", "\nAnswer with --all to send it to everybody again.")
                                         : QCoreApplication::translate("CommandLineRun", "\nAnswer with --resume (only the others) or --all (everybody again).")));
            skipSentBefore = FOptions.ResumeAnswer == RunOptions::Resume::Resume;
        }
    }

    if (RecipientMessage::UsesTokens(job)) {
        if (!FStore)
            throw ESetupError(QCoreApplication::translate("CommandLineRun", "The mailing uses recipients' tokens, but no secret store is at hand."));
        job.TokenSecret = RecipientToken::Secret(*FStore);
    }

    TSmtpPasswords passwords(std::move(FStore));
    passwords.OnAskPassword = RunPasswordSource(passwords);
    smtp.OnPassword = [&passwords](const QString &account) { return passwords.Password(account); };

    MailingRunSeams seams;
    seams.Log = [](const QString &line) { AddLogLine(line); };
    seams.PasswordAgain = [&passwords](const QString &account) { return passwords.AskAgain(account); };
    std::optional<WriteBack> writeBack;
    if (writesBack) {
        if (!database.Connected()) {
            try {
                database.Connect();
            } catch (const EODBCError &error) {
                throw ESetupError(QStringLiteral("Could not connect to datasource! %1").arg(error.message()));
            }
        }
        writeBack.emplace(database, settings.Mail.WriteBackSql);
        seams.WriteBack = [&writeBack](const QDateTime &when, const QString &address) { writeBack->Record(when, address); };
    }
    std::optional<MessageFileWriter> files;
    if (dryRun) {
        files.emplace(FOptions.DryRunFolder, int(job.Recipients.size()));
        // Nothing is sent: the lines of the review go with its files, not into the program's log.
        ActivityLog::program().open(QDir(files->Folder()).filePath(QFileInfo(AppPaths::logFile()).fileName()));
        seams.Deliver = [&files](TmsMessage &mail) { files->Write(mail); };
    }

    // Moved: the rows that suppression and resume leave out are freed, not kept by a second copy.
    MailingRun run(std::move(job), smtp, message, std::move(seams));
    if (mailing)
        run.SetJournal(&*mailing, skipSentBefore);
    run.SetSuppressed(suppressed);
    QObject::connect(&termination, &TerminationRequest::requested, &run, &MailingRun::Cancel);
    std::optional<TerminalProgress> progress;
    if (!FOptions.Quiet) {
        progress.emplace(stderr, TerminalProgress::isTerminal(stderr), dryRun);
        QObject::connect(&run, &MailingRun::recipientDone, &run,
                         [&progress](const RecipientOutcome &outcome, const MailingStanding &standing) {
                             progress->recipientDone(outcome, standing);
                         });
        QObject::connect(&run, &MailingRun::waiting, &run,
                         [&progress](const MailingStanding &standing) { progress->waiting(standing); });
    }

    if (!run.Prepare()) {
        WriteLogFile(0);
        if (!run.SigningError().isEmpty())
            throw ESetupError(run.SigningError());
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "Attachmentfile not found! %1").arg(entry.Attachment));
    }
    run.Run();
    WriteLogFile(0);
    if (progress)
        progress->finish();

    if (!run.LoginRefusal().isEmpty())
        tell(stderr, QStringLiteral("lettrovia: The mail server refused the login (%1); the mailing was stopped.\n")
                         .arg(run.LoginRefusal()));
    if (run.Canceled())
        tell(stderr, QStringLiteral("lettrovia: Mailing stopped by user.\n"));
    if (run.Standing().Uncertain > 0)
        tell(stderr, QStringLiteral("lettrovia: %1\n").arg(MailingRun::UncertainSummary(run.Uncertain())));
    if (!FOptions.Quiet) {
        if (dryRun)
            tell(stdout, QStringLiteral("%1 written to %2, %3 failed\n")
                             .arg(run.Standing().Sent)
                             .arg(QDir::toNativeSeparators(files->Folder()))
                             .arg(run.Standing().Failed));
        else
            tell(stdout, run.SummaryText() + QLatin1Char('\n'));
    }
    return run.Standing().Failed == 0 && run.Standing().Uncertain == 0 && !run.Canceled() ? AllAccepted : SomeFailed;
}
