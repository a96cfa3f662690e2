#pragma once

#include "core/run/MailingQuestions.h"
#include "core/run/MailingRun.h"
#include "core/settings/Settings.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MailingJournal;
class QTextDocument;
class SendJournal;
class OdbcConnection;
class PasswordStore;
class MailMessage;
class SmtpClient;
class WriteBack;

// What the settings file does not hold about the client of a run: its port without one in the
// server's name, how long it waits, where it traces the dialogue (tests set these).
struct SmtpTuning
{
    quint16 DefaultPort = 25;
    int TimeOut = 60;
    // Empty: no trace.
    QString TraceFile;
};

// One mailing as every front end starts it: built from the settings, the recipients, the
// subject's letter and attachment, with the checks before it goes (sender, empty letter, the
// letter's faults and unknown placeholders, the journal's resume question, suppression, the
// sender checklist and the final confirmation), its questions put through MailingQuestions.
// Then it makes the run: a client and message of its own, configured from the settings.
class MailingSetup
{
public:
    // query: the statement that chose the recipients (logged). The recipients are copied.
    MailingSetup(MailSettings settings, RecipientStore recipients, QString query);
    ~MailingSetup();
    MailingSetup(const MailingSetup &other);
    MailingSetup &operator=(const MailingSetup &other);

    // The subject's letter: the plain text of document, with its HTML alternative and pictures
    // when the text is formatted and the settings want an HTML part. Empty attachment: none.
    void SetLetter(const QString &subject, const QTextDocument &document, bool formatted, const QString &attachment);
    // The result's columns, against which the letter's names are checked. Unset: the first
    // recipient's, and the letter's faults are not looked for without a recipient.
    void SetColumns(const QStringList &columns);
    // The data source of the recipients: the opt-out statement runs there, and the write-back
    // after each accepted recipient when writeBack is true. Null (a CSV file): neither.
    void SetDatabase(OdbcConnection *database, bool writeBack);
    // Where the journal lies and the suppression list; an empty journal path keeps no journal
    // (a dry run), which also leaves out the resume question.
    void SetFiles(const QString &journalPath, const QString &suppressionPath);
    // Where the secret of the recipients' tokens is kept; null: a mailing with tokens cannot start.
    void SetSecretStore(PasswordStore *store);
    // The client's values beside the settings.
    void SetTuning(const SmtpTuning &tuning) { m_tuning = tuning; }
    // A retry sends again to recipients of one run: the journal's resume question is not asked.
    void SetRetry(bool retry) { m_retry = retry; }
    // The run will execute in the thread that checks: the journal Check opened stays open for
    // it instead of being opened and read once more. Off (a window's run executes in a thread
    // of its own): Execute opens it in its thread.
    void SetRunsInThisThread(bool here) { m_runsHere = here; }

    // The same mailing to other recipients (a retry of the failed ones) through the mail server
    // that now holds.
    MailingSetup ForRetry(const QList<Recipient> &recipients, const MailSettings &now) const;

    const MailSettings &Settings() const { return m_settings; }
    // What the run sends; the token secret comes with Check.
    const MailingJob &Job() const { return m_job; }

    // Runs the checks in order and asks what is to be asked; true when the run may start.
    // Raises what reading the journal, the opt-out statement or the secret store raise.
    bool Check(MailingQuestions &questions);
    // After a Check that passed: the recipients the run sends to, and those the suppression leaves out.
    int ToSend() const { return m_toSend; }
    int SuppressedCount() const { return m_suppressedCount; }
    bool SkipsSentBefore() const { return m_skipSentBefore; }
    // The letter's faults with its names of no column among them, as a run that cannot ask
    // reports them ("Line 1: %%TOWN%% names no column of the result.").
    QStringList LetterProblems() const;

    // "The letter cannot be sent as it stands:\n" and the faults.
    static QString FaultsText(const QStringList &faults);
    // Asked before a run whose letter is empty; only Yes sends it.
    static QString EmptyTextQuestion();

    // Hands a piece of work to the thread it must run in, and waits for it.
    using CallIn = std::function<void(const std::function<void()> &work)>;
    // One run of the checked mailing; seams come from the front end (log, password, questions
    // during the run). The write-back goes into its seams, called through writeBackCall where
    // one is given (the data source's connection belongs to the front end's thread).
    class Run;
    std::unique_ptr<Run> MakeRun(MailingRunSeams seams, CallIn writeBackCall = {}) const;

private:
    // The columns the letter is checked against; nullopt: none known.
    std::optional<QStringList> Columns() const;

    MailSettings m_settings;
    MailingJob m_job;
    std::optional<QStringList> m_columns;
    OdbcConnection *m_database = nullptr;
    bool m_writeBack = false;
    QString m_journalPath;
    QString m_suppressionPath;
    PasswordStore *m_store = nullptr;
    SmtpTuning m_tuning;
    bool m_retry = false;
    bool m_runsHere = false;
    // Opened by Check for a run in this thread, handed to it by MakeRun.
    mutable std::shared_ptr<SendJournal> m_openJournal;
    mutable std::shared_ptr<MailingJournal> m_openMailing;

    // Found by Check.
    bool m_skipSentBefore = false;
    int m_toSend = 0;
    int m_suppressedCount = 0;
    QHash<QString, QString> m_suppressed;
};

// A checked mailing's run: the client and message configured once from the settings, the run,
// and the journal and write-back it keeps. Made in one thread, Execute may run in another.
class MailingSetup::Run
{
public:
    Run(const MailingSetup &setup, MailingRunSeams seams, CallIn writeBackCall);
    ~Run();

    MailingRun &Mailing() { return *m_run; }
    // True when the run keeps the journal.
    bool Journaled() const { return !m_journalPath.isEmpty(); }
    const QString &JournalPath() const { return m_journalPath; }
    // The attachment that Prepare found missing.
    const QString &Attachment() const { return m_attachment; }

    // Opens the journal in the calling thread, prepares the run and sends; false (nothing sent)
    // when Prepare refused (a missing attachment, a signature that cannot be made).
    bool Execute();

private:
    std::unique_ptr<MailMessage> m_message;
    std::unique_ptr<SmtpClient> m_client;
    std::unique_ptr<WriteBack> m_writeBack;
    std::unique_ptr<MailingRun> m_run;
    MailingJob m_journalJob;
    QString m_journalPath;
    std::shared_ptr<SendJournal> m_openJournal;
    std::shared_ptr<MailingJournal> m_openMailing;
    QString m_attachment;
    bool m_skipSentBefore = false;
    QHash<QString, QString> m_suppressed;
};
