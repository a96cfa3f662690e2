/*
 * Turns settings, recipients and a letter into one mailing run. The setters fill a single
 * MailingJob; Check then puts its questions to the front end, works out who is left out, and keeps
 * the answers and the token secret in the setup. MakeRun copies that state into a Run, which owns
 * the client, the message and the MailingRun, and Execute sends with them. The letter, database
 * and files therefore have to be set before Check, and Check has to return true before MakeRun.
 * Check may hand its open journal on to the Run.
 */
#include "core/run/MailingSetup.h"

#include "core/run/MailingJournal.h"
#include "core/letter/Placeholders.h"
#include "core/run/RecipientMessage.h"
#include "core/audience/RecipientToken.h"
#include "core/journal/SendJournal.h"
#include "core/run/SenderChecklist.h"
#include "core/audience/SuppressionGate.h"
#include "core/recipients/WriteBack.h"
#include "core/rtf/HtmlLetter.h"
#include "core/rtf/MailTextFile.h"
#include "core/mail/MailMessage.h"
#include "core/platform/PasswordStore.h"
#include "core/smtp/SmtpClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextDocument>

// The body reads m_settings because the parameter has already been moved from. Subject, text and
// attachment stay empty until SetLetter.
MailingSetup::MailingSetup(MailSettings settings, RecipientStore recipients, QString query) : m_settings(std::move(settings))
{
    m_job.Recipients = std::move(recipients);
    m_job.Query = std::move(query);
    m_job.SenderName = m_settings.SenderName;
    m_job.SenderAddress = m_settings.SenderAddress;
    m_job.Server = m_settings.Server;
    m_job.Security = m_settings.Security;
    m_job.Username = m_settings.Username;
    m_job.AttachmentColumn = m_settings.FieldAttachment;
    m_job.AttachmentFolder = m_settings.AttachmentFolder;
    // Widened before multiplying: 2048 MB is 2,147,483,648 bytes, one more than a 32-bit int
    // holds.
    m_job.AttachmentLimit = qint64(m_settings.AttachmentMaxMB) * 1024 * 1024;
    m_job.ListUnsubscribe = m_settings.ListUnsubscribe;
    m_job.Delivery = m_settings.Delivery.Bounded();
    m_job.BounceAddress = m_settings.Audience.BounceAddress;
    m_job.Dkim = m_settings.Dkim;
    m_job.Servers = m_settings.Servers;
}

MailingSetup::~MailingSetup() = default;
MailingSetup::MailingSetup(const MailingSetup &other) = default;
MailingSetup &MailingSetup::operator=(const MailingSetup &other) = default;

void MailingSetup::SetLetter(const QString &subject, const QTextDocument &document, bool formatted, const QString &attachment)
{
    m_job.Subject = subject;
    m_job.MailText = MailTextFile::plainText(document);
    // Cleared first, so that a plain letter set after a formatted one does not keep the old HTML
    // and pictures.
    m_job.MailHtml.clear();
    m_job.MailPictures.clear();
    if (formatted && m_settings.HtmlPart) {
        // Made once per run; the placeholders are filled in per recipient.
        const HtmlLetter letter = HtmlLetter::FromDocument(document, m_job.SenderAddress.section(QLatin1Char('@'), -1));
        m_job.MailHtml = letter.Html;
        m_job.MailPictures = letter.RelatedParts();
    }
    m_job.Attachment = attachment;
}

void MailingSetup::SetColumns(const QStringList &columns)
{
    m_columns = columns;
}

void MailingSetup::SetDatabase(OdbcConnection *database, bool writeBack)
{
    m_database = database;
    // True only with a database at hand, so Run may dereference m_database when this is set. The
    // database itself is kept even without write-back, because Check passes it to SuppressionGate.
    m_writeBack = database && writeBack && !m_settings.WriteBackSql.isEmpty();
}

void MailingSetup::SetFiles(const QString &journalPath, const QString &suppressionPath)
{
    m_journalPath = journalPath;
    m_suppressionPath = suppressionPath;
}

void MailingSetup::SetSecretStore(PasswordStore *store)
{
    m_store = store;
}

// Works on a copy and leaves this setup unchanged. Only server, security and user name come from
// now; letter, sender, files and delivery options stay as they were. Call Check on the result: it
// fetches the token secret cleared here, and m_retry makes it skip the resume question, so
// recipients the journal already knows are not left out on that account.
MailingSetup MailingSetup::ForRetry(const QList<Recipient> &recipients, const MailSettings &now) const
{
    MailingSetup retry = *this;
    retry.m_job.Recipients = recipients;
    retry.m_job.TokenSecret.clear();
    retry.m_job.Server = now.Server;
    retry.m_job.Security = now.Security;
    retry.m_job.Username = now.Username;
    // Job and settings hold the same three values and are changed together, so that they do not
    // drift apart.
    retry.m_settings.Server = now.Server;
    retry.m_settings.Security = now.Security;
    retry.m_settings.Username = now.Username;
    retry.m_retry = true;
    return retry;
}

// Columns that were set win, even an empty list; otherwise the first recipient's names stand for
// all rows. No value means the columns are unknown, which Check treats differently from an empty
// list: it then skips the search for template faults.
std::optional<QStringList> MailingSetup::Columns() const
{
    if (m_columns)
        return m_columns;
    if (m_job.Recipients.isEmpty())
        return std::nullopt;
    return m_job.Recipients.first().ColumnNames;
}

// Unlike Check, this tests the letter even when the columns are unknown, against an empty list.
QStringList MailingSetup::LetterProblems() const
{
    return TemplateProblems(m_job.Subject, m_job.MailText, Columns().value_or(QStringList()), true);
}

QString MailingSetup::FaultsText(const QStringList &faults)
{
    return QCoreApplication::translate("MailingSetup", "The letter cannot be sent as it stands:\n") + faults.join(QLatin1Char('\n'));
}

QString MailingSetup::EmptyTextQuestion()
{
    return QCoreApplication::translate("MailingSetup", "The mail text is empty.\nSend the mailing with an empty text?");
}

// Returns true when the run may start, and false once a problem was reported or a question
// declined. A missing secret store is thrown as ETokenSecretError instead.
bool MailingSetup::Check(MailingQuestions &questions)
{
    // Results of an earlier Check are dropped before the first early return, so a refused start
    // leaves no old skip choice, suppression list or secret behind.
    m_skipSentBefore = false;
    m_suppressed.clear();
    m_job.TokenSecret.clear();
    // Every message would be refused for want of a sender: the run does not start.
    if (m_job.SenderAddress.trimmed().isEmpty()) {
        questions.noSender(MailingRun::NoSenderText());
        return false;
    }
    if (m_job.EmptyText() && !questions.sendEmptyLetter(EmptyTextQuestion()))
        return false;
    const std::optional<QStringList> columns = Columns();
    // An open block or a condition on no column has no sure meaning: nobody gets such a letter.
    const QStringList faults = columns ? TemplateProblems(m_job.Subject, m_job.MailText, *columns, false) : QStringList();
    if (!faults.isEmpty()) {
        questions.letterFaults(FaultsText(faults));
        return false;
    }
    // No recipient gets a literal "%%FOO%%" unless the front end says so.
    const QStringList unknown = UnknownPlaceholders({m_job.Subject, m_job.MailText, m_job.ListUnsubscribe}, columns.value_or(QStringList()));
    if (!unknown.isEmpty() && !questions.sendUnknownPlaceholders(UnknownPlaceholderWarning(unknown)))
        return false;

    // A missing attachment has no identity; the run's own check reports it.
    const bool journaled = !m_journalPath.isEmpty() && (m_job.Attachment.isEmpty() || QFileInfo::exists(m_job.Attachment));
    std::shared_ptr<SendJournal> journal;
    std::shared_ptr<MailingJournal> mailing;
    m_toSend = int(m_job.Recipients.size());
    m_openMailing.reset();
    m_openJournal.reset();
    if (journaled) {
        journal = std::make_shared<SendJournal>(m_journalPath);
        // Built while TokenSecret is still empty, so it sees the job as Run's m_journalJob has it,
        // where the secret is cleared too.
        mailing = std::make_shared<MailingJournal>(*journal, m_job);
    }
    if (mailing && !m_retry) {
        const MailingJournal::SentBefore before = mailing->Before(m_job.Recipients);
        if (before.Any()) {
            // The second argument is true when nobody is left to continue with; OnlyTheOthers
            // would then bring m_toSend to 0.
            const MailingQuestions::Resume answer = questions.resume(MailingJournal::ResumeQuestion(before), before.Others() == 0);
            if (answer == MailingQuestions::Resume::Cancel)
                return false;
            m_skipSentBefore = answer == MailingQuestions::Resume::OnlyTheOthers;
            if (m_skipSentBefore)
                m_toSend = before.Others();
        }
    }
    // Nobody who asked to be left out, or whose address bounced for good, gets it: in any run.
    m_suppressed = SuppressionGate::Reasons(m_suppressionPath, m_database, m_settings.Audience.Suppression.Statement);
    m_suppressedCount = 0;
    // Someone both suppressed and already served is missing from Others() and must not be
    // subtracted twice. With 100 recipients, 60 others and OnlyTheOthers, 5 suppressed of whom 2
    // were already served count as 3, and m_toSend becomes 57. mailing is not null here when
    // m_skipSentBefore is set, since only the branch with a mailing sets it.
    for (const Recipient &p : std::as_const(m_job.Recipients))
        if (m_suppressed.contains(SendJournal::AddressKey(p.Email)) && !(m_skipSentBefore && mailing->HasHad(p)))
            ++m_suppressedCount;
    m_toSend -= m_suppressedCount;
    // Kept open only for a run in this thread; otherwise the journal closes just below and Execute
    // opens its own.
    if (m_runsHere) {
        m_openJournal = journal;
        m_openMailing = mailing;
    }
    // The mailing was built on *journal, so it is released first.
    mailing.reset();
    journal.reset();

    // The checklist goes with the confirmation; only a signature that cannot be made stops here.
    const QList<SenderCheck> checks = SenderChecklist::check(m_job, SenderChecklist::sampleSize(m_job), m_job.BounceAddress);
    if (SenderChecklist::blocks(checks)) {
        questions.cannotStart(QCoreApplication::translate("MailingSetup", "The mailing cannot start:\n") + SenderChecklist::text(checks));
        return false;
    }
    if (!questions.start(MailingRun::ConfirmationText(m_toSend, m_job.Server, m_job.Security, m_suppressedCount)
                         + QStringLiteral("\n\n") + SenderChecklist::text(checks)))
        return false;
    // The secret is fetched last, so a start that is declined never touches the store.
    if (RecipientMessage::UsesTokens(m_job)) {
        if (!m_store)
            throw ETokenSecretError(QCoreApplication::translate("MailingSetup", "The mailing uses recipients' tokens, but no secret store is at hand."));
        m_job.TokenSecret = RecipientToken::Secret(*m_store);
    }
    return true;
}

std::unique_ptr<MailingSetup::Run> MailingSetup::MakeRun(MailingRunSeams seams, CallIn writeBackCall) const
{
    return std::make_unique<Run>(*this, std::move(seams), std::move(writeBackCall));
}

MailingSetup::Run::Run(const MailingSetup &setup, MailingRunSeams seams, CallIn writeBackCall)
    : m_message(std::make_unique<MailMessage>()), m_client(std::make_unique<SmtpClient>()), m_journalJob(setup.m_job),
      m_attachment(setup.m_job.Attachment), m_skipSentBefore(setup.m_skipSentBefore), m_suppressed(setup.m_suppressed)
{
    const MailingJob &job = setup.m_job;
    // The journal knows the mailing by its letter, not by the tokens' secret.
    m_journalJob.TokenSecret.clear();
    if (!setup.m_journalPath.isEmpty() && (job.Attachment.isEmpty() || QFileInfo::exists(job.Attachment)))
        m_journalPath = setup.m_journalPath;
    // Taken out of the setup although it is const: a second Run made from the same setup finds
    // nothing here and opens the journal itself.
    m_openMailing = std::exchange(setup.m_openMailing, nullptr);
    m_openJournal = std::exchange(setup.m_openJournal, nullptr);
    m_message->SetContentType(QStringLiteral("text/plain"));
    m_message->SetReturnReceipt(false);
    m_message->Sender().SetName(job.SenderName);
    m_message->Sender().SetAddress(job.SenderAddress);
    // The one place where a run's client learns its server.
    m_client->SetDefaultPort(setup.m_tuning.DefaultPort);
    m_client->SetTimeOut(setup.m_tuning.TimeOut);
    m_client->SetTraceFile(setup.m_tuning.TraceFile);
    m_client->SetServer(job.Server);
    m_client->SetSecurity(job.Security);
    m_client->SetUsername(job.Username);
    m_client->SetCurrentMessage(m_message.get());
    // The seam holds a bare pointer to m_writeBack, which this Run owns, and replaces any
    // WriteBack the caller supplied. It has to be set before seams is moved into MailingRun.
    if (setup.m_writeBack) {
        m_writeBack = std::make_unique<WriteBack>(*setup.m_database, setup.m_settings.WriteBackSql);
        if (writeBackCall)
            seams.WriteBack = [writeBack = m_writeBack.get(), writeBackCall](const QDateTime &when, const QString &address) {
                // The inner function captures when and address by reference, so writeBackCall must
                // have run it by the time it returns; queued for later, it would read dead
                // references.
                writeBackCall([&] { writeBack->Record(when, address); });
            };
        else
            seams.WriteBack = [writeBack = m_writeBack.get()](const QDateTime &when, const QString &address) {
                writeBack->Record(when, address);
            };
    }
    // Made last, because MailingRun keeps references to the client and the message.
    m_run = std::make_unique<MailingRun>(job, *m_client, *m_message, std::move(seams));
}

MailingSetup::Run::~Run()
{
    // The sessions trace the dialogue; this client never spoke, and its empty trace would
    // replace theirs.
    m_client->SetTraceFile(QString());
}

// The result says whether Prepare let the run begin, not whether the messages were accepted; a
// cancelled run returns true as well.
bool MailingSetup::Run::Execute()
{
    // The journal's connection belongs to the thread that opens it: the one Check opened serves
    // when it was opened for this thread.
    std::shared_ptr<SendJournal> journal = std::exchange(m_openJournal, nullptr);
    std::shared_ptr<MailingJournal> mailing = std::exchange(m_openMailing, nullptr);
    if (Journaled() && !mailing) {
        journal = std::make_shared<SendJournal>(m_journalPath);
        mailing = std::make_shared<MailingJournal>(*journal, m_journalJob);
    }
    // Releases the mailing before its journal, also when a failing log sink throws out of the run.
    const auto closing = qScopeGuard([&mailing, &journal] {
        mailing.reset();
        journal.reset();
    });
    if (Journaled())
        m_run->SetJournal(mailing.get(), m_skipSentBefore);
    m_run->SetSuppressed(m_suppressed);
    const bool prepared = m_run->Prepare();
    if (prepared)
        m_run->Run();
    // m_run outlives the local journal, so it has to let go of the pointer before this returns.
    m_run->SetJournal(nullptr, false);
    return prepared;
}
