#include "core/commandline/CommandLineRun.h"

#include "core/recipients/RecipientRow.h"

#include "core/run/MailingRun.h"
#include "core/run/MailingSetup.h"
#include "core/run/MessageFileWriter.h"
#include "core/settings/SettingsFile.h"
#include "core/recipients/RecipientList.h"
#include "core/commandline/TerminalProgress.h"
#include "core/rtf/MailTextFile.h"
#include "core/log/ActivityLog.h"
#include "core/log/LogFile.h"
#include "core/mail/DkimSigner.h"
#include "core/mail/MailMessage.h"
#include "core/platform/AppPaths.h"
#include "core/platform/TerminalPrompt.h"
#include "core/platform/TerminationRequest.h"
#include "core/platform/csv/CsvDatabase.h"
#include "core/platform/odbc/OdbcCall.h"
#include "core/platform/odbc/OpenQuery.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"
#include "core/platform/PasswordStore.h"
#include "core/smtp/SmtpPasswords.h"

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
    explicit RunPasswordSource(const SmtpPasswords &passwords) : m_passwords(&passwords) {}

    std::optional<QString> operator()(const QString &account)
    {
        if (!m_environmentTaken && qEnvironmentVariableIsSet(PasswordVariable)) {
            m_environmentTaken = true;
            return qEnvironmentVariable(PasswordVariable);
        }
        const QString who = SmtpPasswords::AccountText(account);
        return TerminalPrompt::askHidden(m_passwords->AskingAgain()
                                             ? QCoreApplication::translate("CommandLineRun", "The mail server refused the password. Password for %1: ").arg(who)
                                             : QCoreApplication::translate("CommandLineRun", "Password for %1: ").arg(who));
    }

private:
    const SmtpPasswords *m_passwords;
    bool m_environmentTaken = false;
};

// The questions of the mailing's setup, answered by the run's flags; one that no flag answers
// ends the run with the question and the flag that would answer it.
class RunAnswers : public MailingQuestions
{
public:
    RunAnswers(const RunOptions &options, const MailingSetup &setup, const SubjectEntry &entry, const QString &settingsPath)
        : m_options(options), m_setup(setup), m_entry(entry), m_settingsPath(settingsPath)
    {
    }

    void noSender(const QString &) override
    {
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "No sender address is set in %1 (the window sets it under Configuration, page \"E-mail\").")
                              .arg(m_settingsPath));
    }
    bool sendEmptyLetter(const QString &) override
    {
        // The window asks before an empty letter goes; here nobody can be asked.
        if (m_options.AllowEmptyText)
            return true;
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "The mail text of \"%1\" is empty (%2); give --allow-empty-text to send it all the same.")
                              .arg(m_entry.Subject, m_entry.Textfile));
    }
    // Nobody gets a letter whose blocks are open or whose names match no column: all of them are named.
    void letterFaults(const QString &) override { throw ESetupError(MailingSetup::FaultsText(m_setup.LetterProblems())); }
    bool sendUnknownPlaceholders(const QString &) override
    {
        const QStringList problems = m_setup.LetterProblems();
        // Only the List-Unsubscribe addresses name no column: they go as they are.
        if (problems.isEmpty())
            return true;
        throw ESetupError(MailingSetup::FaultsText(problems));
    }
    Resume resume(const QString &question, bool nobodyLeft) override
    {
        switch (m_options.ResumeAnswer) {
        case RunOptions::Resume::Resume:
            return Resume::OnlyTheOthers;
        case RunOptions::Resume::All:
            return Resume::Everybody;
        case RunOptions::Resume::Ask:
            break;
        }
        // Nobody gets the letter twice by accident: without an answer the run does not start.
        throw ESetupError(question
                          + (nobodyLeft ? QCoreApplication::translate("CommandLineRun", "\nAnswer with --all to send it to everybody again.")
                                        : QCoreApplication::translate("CommandLineRun", "\nAnswer with --resume (only the others) or --all (everybody again).")));
    }
    void cannotStart(const QString &text) override { throw ESetupError(text); }
    // Given on the command line: the run goes.
    bool start(const QString &) override { return true; }

private:
    const RunOptions &m_options;
    const MailingSetup &m_setup;
    const SubjectEntry &m_entry;
    QString m_settingsPath;
};

} // namespace

CommandLineRun::CommandLineRun(RunOptions options, std::unique_ptr<PasswordStore> store)
    : m_options(std::move(options)), m_store(std::move(store))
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
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "Reading row %L1 of the query failed: %2").arg(recipients.size() + 1).arg(error.message()));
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
    const bool dryRun = !m_options.DryRunFolder.isEmpty();

    const QString settingsPath = AppPaths::settingsFile();
    const Settings settings = SettingsFile(settingsPath).read();
    const SubjectEntry entry = subjectEntry(settings, m_options.Subject);
    if (entry.Textfile.isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "The subject \"%1\" has no mail text file.").arg(entry.Subject));
    QTextDocument document;
    const bool rtf = MailTextFile::load(entry.Textfile, document);

    const QString statement = m_options.Sql.isEmpty() ? lastStatement(settings.SqlHistory) : m_options.Sql;
    if (statement.trimmed().isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "No SQL statement: give one with --sql."));
    const QString source = m_options.Source.isEmpty() ? settings.Mail.Datasource : m_options.Source;
    if (source.isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "No data source is set in %1.").arg(settingsPath));
    if (!dryRun && settings.Mail.Server.trimmed().isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "No mail server is set in %1.").arg(settingsPath));
    // Files of an earlier review beside the new ones would be taken for part of it.
    if (dryRun && !QDir(m_options.DryRunFolder).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty())
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "The folder %1 holds messages already; choose an empty one for --dry-run.")
                              .arg(m_options.DryRunFolder));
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

    OdbcConnection database;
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
        OdbcStatement query(database);
        if (!OpenQuery(query, statement))
            throw ESetupError(QCoreApplication::translate("CommandLineRun", "The query failed: %1").arg(query.LastError()));
        recipients = readRecipients(query, settings.Mail);
        columnNames = query.ColumnNames();
        query.Close();
        database.Disconnect();
    }
    // The write-back runs on the data source after each accepted recipient, as from the window;
    // a dry run accepts nothing, and a CSV file's rows are a read-only copy.
    const bool writesBack = !dryRun && !settings.Mail.WriteBackSql.isEmpty() && !CsvDatabase::IsCsvSource(source);

    MailingSetup setup(settings.Mail, std::move(recipients), statement);
    setup.SetLetter(entry.Subject, document, rtf, entry.Attachment);
    setup.SetColumns(columnNames);
    setup.SetDatabase(CsvDatabase::IsCsvSource(source) ? nullptr : &database, writesBack);
    // The send journal, as the window keeps it; a dry run sends nothing and records nothing.
    setup.SetFiles(dryRun ? QString() : AppPaths::journalFile(), AppPaths::suppressionFile());
    setup.SetSecretStore(m_store.get());
    // The run goes in this thread: the journal the checks read stays open for it.
    setup.SetRunsInThisThread(true);
    RunAnswers answers(m_options, setup, entry, settingsPath);
    try {
        if (!setup.Check(answers))
            return SetupFailed;
    } catch (const EODBCError &error) {
        // The user's own opt-out statement failed.
        throw ESetupError(error.message());
    }
    // The opt-out statement may have connected; only the write-back needs the data source further.
    if (database.Connected() && !writesBack)
        database.Disconnect();

    SmtpPasswords passwords(std::move(m_store));
    passwords.OnAskPassword = RunPasswordSource(passwords);

    MailingRunSeams seams;
    seams.Log = [](const QString &line) { AddLogLine(line); };
    seams.HoldLog = [](bool held) { HoldLogFile(held); };
    seams.Password = [&passwords](const QString &account) { return passwords.Password(account); };
    seams.PasswordAgain = [&passwords](const QString &account) { return passwords.AskAgain(account); };
    if (writesBack && !database.Connected()) {
        try {
            database.Connect();
        } catch (const EODBCError &error) {
            throw ESetupError(QStringLiteral("Could not connect to datasource! %1").arg(error.message()));
        }
    }
    std::optional<MessageFileWriter> files;
    if (dryRun) {
        files.emplace(m_options.DryRunFolder, int(setup.Job().Recipients.size()));
        // Nothing is sent: the lines of the review go with its files, not into the program's log.
        ActivityLog::program().open(QDir(files->Folder()).filePath(QFileInfo(AppPaths::logFile()).fileName()));
        seams.Deliver = [&files](MailMessage &mail) { files->Write(mail); };
    } else {
        // No window shows the lines logged before: the run only appends.
        ActivityLog::program().openToAppend(AppPaths::logFile());
    }

    const std::unique_ptr<MailingSetup::Run> setUp = setup.MakeRun(std::move(seams));
    MailingRun &run = setUp->Mailing();
    QObject::connect(&termination, &TerminationRequest::requested, &run, &MailingRun::Cancel);
    std::optional<TerminalProgress> progress;
    if (!m_options.Quiet) {
        progress.emplace(stderr, TerminalProgress::isTerminal(stderr), dryRun);
        QObject::connect(&run, &MailingRun::recipientDone, &run,
                         [&progress](const RecipientOutcome &outcome, const MailingStanding &standing) {
                             progress->recipientDone(outcome, standing);
                         });
        QObject::connect(&run, &MailingRun::waiting, &run,
                         [&progress](const MailingStanding &standing) { progress->waiting(standing); });
    }

    if (!setUp->Execute()) {
        WriteLogFile(0);
        if (!run.SigningError().isEmpty())
            throw ESetupError(run.SigningError());
        throw ESetupError(QCoreApplication::translate("CommandLineRun", "Attachmentfile not found! %1").arg(entry.Attachment));
    }
    WriteLogFile(0);
    if (progress)
        progress->finish();

    if (!run.LoginRefusal().isEmpty())
        tell(stderr, QStringLiteral("lettrovia: %1\n")
                         .arg(QCoreApplication::translate("CommandLineRun", "The mail server refused the login (%1); the mailing was stopped.")
                                  .arg(run.LoginRefusal())));
    if (run.Canceled())
        tell(stderr, QStringLiteral("lettrovia: %1\n").arg(QCoreApplication::translate("CommandLineRun", "Mailing stopped by user.")));
    if (run.Standing().Uncertain > 0)
        tell(stderr, QStringLiteral("lettrovia: %1\n").arg(MailingRun::UncertainSummary(run.Uncertain())));
    if (!m_options.Quiet) {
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
