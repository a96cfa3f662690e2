/*
 * Collects everything a mailing needs into one job, puts the open questions to the front end, and
 * builds the object that sends it. The setters fill in the letter, columns, database, files and
 * secret store; Check then decides whether the mailing may start and leaves its results in the
 * setup. MakeRun hands these to a Run, so it belongs after a Check that returned true. The Run
 * owns its own message and client, and its Execute opens the journal anew and drives the sending.
 */
#include "app/MailingSetup.h"

#include "app/MailingJournal.h"
#include "app/Placeholders.h"
#include "app/RecipientMessage.h"
#include "app/RecipientToken.h"
#include "app/SendJournal.h"
#include "app/SenderChecklist.h"
#include "app/SuppressionGate.h"
#include "app/WriteBack.h"
#include "editor/HtmlLetter.h"
#include "editor/MailTextFile.h"
#include "mail/TmsMessage.h"
#include "platform/TPasswordStore.h"
#include "smtp/TmsSMTP.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextDocument>

// The job is filled from FSettings, not from the parameter, which has already been moved from by
// the time the body runs. FSettings is still needed afterwards for what the job does not carry,
// such as HtmlPart, WriteBackSql and the suppression statement.
MailingSetup::MailingSetup(MailSettings settings, RecipientStore recipients, QString query) : FSettings(std::move(settings))
{
    FJob.Recipients = std::move(recipients);
    FJob.Query = std::move(query);
    FJob.SenderName = FSettings.SenderName;
    FJob.SenderAddress = FSettings.SenderAddress;
    FJob.Server = FSettings.Server;
    FJob.Security = FSettings.Security;
    FJob.Username = FSettings.Username;
    FJob.AttachmentColumn = FSettings.FieldAttachment;
    FJob.AttachmentFolder = FSettings.AttachmentFolder;
    // Widened before multiplying: 2048 MB makes 2,147,483,648 bytes, one more than a 32-bit int
    // can hold.
    FJob.AttachmentLimit = qint64(FSettings.AttachmentMaxMB) * 1024 * 1024;
    FJob.ListUnsubscribe = FSettings.ListUnsubscribe;
    FJob.Delivery = FSettings.Delivery.Bounded();
    FJob.BounceAddress = FSettings.Audience.BounceAddress;
    FJob.Dkim = FSettings.Dkim;
    FJob.Servers = FSettings.Servers;
}

MailingSetup::~MailingSetup() = default;
// A copy takes over the pointers to the database and the secret store, not the objects behind
// them, so both setups work with the same ones.
MailingSetup::MailingSetup(const MailingSetup &other) = default;
MailingSetup &MailingSetup::operator=(const MailingSetup &other) = default;

void MailingSetup::SetLetter(const QString &subject, const QTextDocument &document, bool formatted, const QString &attachment)
{
    FJob.Subject = subject;
    FJob.MailText = MailTextFile::plainText(document);
    // Cleared first, so that a formatted letter set earlier leaves no HTML or pictures behind when
    // the new one goes out as plain text only.
    FJob.MailHtml.clear();
    FJob.MailPictures.clear();
    if (formatted && FSettings.HtmlPart) {
        // Made once per run; the placeholders are filled in per recipient.
        const HtmlLetter letter = HtmlLetter::FromDocument(document, FJob.SenderAddress.section(QLatin1Char('@'), -1));
        FJob.MailHtml = letter.Html;
        FJob.MailPictures = letter.RelatedParts();
    }
    FJob.Attachment = attachment;
}

void MailingSetup::SetColumns(const QStringList &columns)
{
    FColumns = columns;
}

void MailingSetup::SetDatabase(THdbc *database, bool writeBack)
{
    FDatabase = database;
    // FDatabase is kept even when write-back is off, because Check also hands it to the
    // suppression query. FWriteBack being true guarantees a database, which the Run constructor
    // relies on when it dereferences the pointer.
    FWriteBack = database && writeBack && !FSettings.WriteBackSql.isEmpty();
}

void MailingSetup::SetFiles(const QString &journalPath, const QString &suppressionPath)
{
    FJournalPath = journalPath;
    FSuppressionPath = suppressionPath;
}

void MailingSetup::SetSecretStore(TPasswordStore *store)
{
    FStore = store;
}

// Keeps the letter, database, files and secret store, but takes the connection from the current
// settings. Server, security and user name exist in both FJob and FSettings, so both are changed.
// The token secret is dropped and fetched again by Check, which has to run on the new setup too;
// FRetry makes it leave out the question about earlier sendings.
MailingSetup MailingSetup::ForRetry(const QList<TPerson> &recipients, const MailSettings &now) const
{
    MailingSetup retry = *this;
    retry.FJob.Recipients = recipients;
    retry.FJob.TokenSecret.clear();
    retry.FJob.Server = now.Server;
    retry.FJob.Security = now.Security;
    retry.FJob.Username = now.Username;
    retry.FSettings.Server = now.Server;
    retry.FSettings.Security = now.Security;
    retry.FSettings.Username = now.Username;
    retry.FRetry = true;
    return retry;
}

// Columns set explicitly win, even an empty list; otherwise the first recipient speaks for all. No
// value means that the columns are unknown, which Check treats differently from a result without
// columns: it then skips the template check.
std::optional<QStringList> MailingSetup::Columns() const
{
    if (FColumns)
        return FColumns;
    if (FJob.Recipients.isEmpty())
        return std::nullopt;
    return FJob.Recipients.first().ColumnNames;
}

QStringList MailingSetup::LetterProblems() const
{
    return TemplateProblems(FJob.Subject, FJob.MailText, Columns().value_or(QStringList()), true);
}

QString MailingSetup::FaultsText(const QStringList &faults)
{
    return QCoreApplication::translate("MailingSetup", "The letter cannot be sent as it stands:\n") + faults.join(QLatin1Char('\n'));
}

QString MailingSetup::EmptyTextQuestion()
{
    return QCoreApplication::translate("MailingSetup", "The mail text is empty.\nSend the mailing with an empty text?");
}

// Stops at the first refusal. Each false return comes after the front end was asked or told
// something, so the caller need not report it again. Only a true return leaves FSkipSentBefore,
// FSuppressed and the token secret ready for MakeRun. A missing secret store throws instead.
bool MailingSetup::Check(MailingQuestions &questions)
{
    // Answers from an earlier call must not survive an early return below.
    FSkipSentBefore = false;
    FSuppressed.clear();
    FJob.TokenSecret.clear();
    // Every message would be refused for want of a sender: the run does not start.
    if (FJob.SenderAddress.trimmed().isEmpty()) {
        questions.noSender(MailingRun::NoSenderText());
        return false;
    }
    if (FJob.EmptyText() && !questions.sendEmptyLetter(EmptyTextQuestion()))
        return false;
    const std::optional<QStringList> columns = Columns();
    // An open block or a condition on no column has no sure meaning: nobody gets such a letter.
    const QStringList faults = columns ? TemplateProblems(FJob.Subject, FJob.MailText, *columns, false) : QStringList();
    if (!faults.isEmpty()) {
        questions.letterFaults(FaultsText(faults));
        return false;
    }
    // No recipient gets a literal "%%FOO%%" unless the front end says so.
    const QStringList unknown = UnknownPlaceholders({FJob.Subject, FJob.MailText, FJob.ListUnsubscribe}, columns.value_or(QStringList()));
    if (!unknown.isEmpty() && !questions.sendUnknownPlaceholders(UnknownPlaceholderWarning(unknown)))
        return false;

    // A missing attachment has no identity; the run's own check reports it.
    const bool journaled = !FJournalPath.isEmpty() && (FJob.Attachment.isEmpty() || QFileInfo::exists(FJob.Attachment));
    // The mailing journal is built on the send journal, hence declared after it and released
    // before it.
    std::optional<SendJournal> journal;
    std::optional<MailingJournal> mailing;
    FToSend = int(FJob.Recipients.size());
    if (journaled) {
        journal.emplace(FJournalPath);
        // The token secret was cleared above, so the mailing is looked up without it, just as the
        // Run constructor clears it in its own journal job.
        mailing.emplace(*journal, FJob);
    }
    if (mailing && !FRetry) {
        const MailingJournal::SentBefore before = mailing->Before(FJob.Recipients);
        if (before.Any()) {
            const MailingQuestions::Resume answer = questions.resume(MailingJournal::ResumeQuestion(before), before.Others() == 0);
            if (answer == MailingQuestions::Resume::Cancel)
                return false;
            FSkipSentBefore = answer == MailingQuestions::Resume::OnlyTheOthers;
            if (FSkipSentBefore)
                FToSend = before.Others();
        }
    }
    // Nobody who asked to be left out, or whose address bounced for good, gets it: in any run.
    FSuppressed = SuppressionGate::Reasons(FSuppressionPath, FDatabase, FSettings.Audience.Suppression.Statement);
    FSuppressedCount = 0;
    // Counts recipients, not addresses: an address listed twice counts twice. Those left out as
    // already served are not subtracted again. With 1000 recipients, Others() returning 600 and 25
    // suppressed among those, FToSend becomes 600 - 25 = 575. FSkipSentBefore can only be true if
    // the journal was opened, so mailing is never empty where it is dereferenced.
    for (const TPerson &p : std::as_const(FJob.Recipients))
        if (FSuppressed.contains(SendJournal::AddressKey(p.Email)) && !(FSkipSentBefore && mailing->HasHad(p)))
            ++FSuppressedCount;
    FToSend -= FSuppressedCount;
    // Closed before the front end is asked to confirm; Execute opens its own.
    mailing.reset();
    journal.reset();

    // The checklist goes with the confirmation; only a signature that cannot be made stops here.
    const QList<SenderCheck> checks = SenderChecklist::check(FJob, SenderChecklist::sampleSize(FJob), FJob.BounceAddress);
    if (SenderChecklist::blocks(checks)) {
        questions.cannotStart(QCoreApplication::translate("MailingSetup", "The mailing cannot start:\n") + SenderChecklist::text(checks));
        return false;
    }
    if (!questions.start(MailingRun::ConfirmationText(FToSend, FJob.Server, FJob.Security, FSuppressedCount)
                         + QStringLiteral("\n\n") + SenderChecklist::text(checks)))
        return false;
    // Fetched only after the confirmation, so a mailing that is called off never touches the
    // secret store.
    if (RecipientMessage::UsesTokens(FJob)) {
        if (!FStore)
            throw ETokenSecretError(QCoreApplication::translate("MailingSetup", "The mailing uses recipients' tokens, but no secret store is at hand."));
        FJob.TokenSecret = RecipientToken::Secret(*FStore);
    }
    return true;
}

std::unique_ptr<MailingSetup::Run> MailingSetup::MakeRun(MailingRunSeams seams, CallIn writeBackCall) const
{
    return std::make_unique<Run>(*this, std::move(seams), std::move(writeBackCall));
}

MailingSetup::Run::Run(const MailingSetup &setup, MailingRunSeams seams, CallIn writeBackCall)
    : FMessage(std::make_unique<TmsMessage>()), FClient(std::make_unique<TmsSMTP>()), FJournalJob(setup.FJob),
      FAttachment(setup.FJob.Attachment), FSkipSentBefore(setup.FSkipSentBefore), FSuppressed(setup.FSuppressed)
{
    const MailingJob &job = setup.FJob;
    // The journal knows the mailing by its letter, not by the tokens' secret.
    FJournalJob.TokenSecret.clear();
    // The same condition as in Check, tested again because the attachment may have come or gone
    // since. Otherwise FJournalPath stays empty.
    if (!setup.FJournalPath.isEmpty() && (job.Attachment.isEmpty() || QFileInfo::exists(job.Attachment)))
        FJournalPath = setup.FJournalPath;
    FMessage->SetContentType(QStringLiteral("text/plain"));
    FMessage->SetReturnReceipt(false);
    FMessage->Sender().SetName(job.SenderName);
    FMessage->Sender().SetAddress(job.SenderAddress);
    // The one place where a run's client learns its server.
    FClient->SetDefaultPort(setup.FTuning.DefaultPort);
    FClient->SetTimeOut(setup.FTuning.TimeOut);
    FClient->SetTraceFile(setup.FTuning.TraceFile);
    FClient->SetServer(job.Server);
    FClient->SetSecurity(job.Security);
    FClient->SetUsername(job.Username);
    FClient->SetMailMessage(FMessage.get());
    if (setup.FWriteBack) {
        FWriteBack = std::make_unique<WriteBack>(*setup.FDatabase, setup.FSettings.WriteBackSql);
        if (writeBackCall)
            seams.WriteBack = [writeBack = FWriteBack.get(), writeBackCall](const QDateTime &when, const QString &address) {
                // The inner function holds the time and address by reference, so writeBackCall
                // must have finished running it before it returns; queueing it for later would
                // leave both dangling.
                writeBackCall([&] { writeBack->Record(when, address); });
            };
        else
            seams.WriteBack = [writeBack = FWriteBack.get()](const QDateTime &when, const QString &address) {
                writeBack->Record(when, address);
            };
    }
    // Comes last: the seams must already hold the write-back, and the run works on the client and
    // message configured above.
    FRun = std::make_unique<MailingRun>(job, *FClient, *FMessage, std::move(seams));
}

MailingSetup::Run::~Run()
{
    // The sessions trace the dialogue; this client never spoke, and its empty trace would
    // replace theirs.
    FClient->SetTraceFile(QString());
}

// Returns whether the preparation succeeded, not whether messages were delivered. Journal and
// suppressed addresses are handed over before Prepare.
bool MailingSetup::Run::Execute()
{
    // The journal's connection belongs to the thread that opens it.
    std::optional<SendJournal> journal;
    std::optional<MailingJournal> mailing;
    if (Journaled()) {
        journal.emplace(FJournalPath);
        mailing.emplace(*journal, FJournalJob);
        FRun->SetJournal(&*mailing, FSkipSentBefore);
    }
    FRun->SetSuppressed(FSuppressed);
    const bool prepared = FRun->Prepare();
    if (prepared)
        FRun->Run();
    // The mailing journal is local to this method, so the run, which lives on, must not keep a
    // pointer to it.
    FRun->SetJournal(nullptr, false);
    return prepared;
}
