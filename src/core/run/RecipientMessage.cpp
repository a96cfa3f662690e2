/*
 * Turns a job and one recipient into a finished mail message. Prepare sets up once what all
 * recipients share, then Build runs on that message, or on a Draft copied from it, for one
 * recipient after another and overwrites what the last one left. PrepareText is an optional step
 * before Build: without it, or where a prepared text returns nothing, Build expands the template
 * itself and leaves the encoding to the message. Both ways take their values from valuesOf, so a
 * placeholder means the same in the subject, the texts and the unsubscribe lines.
 */
#include "core/run/RecipientMessage.h"

#include "core/run/MessageStamp.h"
#include "core/run/PreparedText.h"
#include "core/letter/Placeholders.h"
#include "core/audience/RecipientToken.h"
#include "core/mail/AttachmentFile.h"
#include "core/mail/DkimSigner.h"
#include "core/mail/ListUnsubscribe.h"
#include "core/mail/MailMessage.h"
#include "core/mail/MimeWriter.h"
#include "core/smtp/SmtpClient.h"

#include <QUrl>

namespace {

// A job without a secret gets an empty token and no RecipientToken is made; UsesTokens tells a
// caller beforehand whether the job needs the secret.
QString tokenOf(const MailingJob &job, const Recipient &person)
{
    return job.TokenSecret.isEmpty() ? QString() : RecipientToken(job.TokenSecret, job.TokenMailing).Of(person.Email);
}

PlaceholderValues valuesOf(const MailingJob &job, const Recipient &person, const QDateTime &when)
{
    // PrepareText and Build must both get their values here: PreparedText::Fill returns nothing
    // when the names differ from the sample's, and each message would then be expanded the slow
    // way.
    PlaceholderValues values(when, person.Firstname, person.Lastname, person.ColumnNames, person.ColumnValues);
    values.setToken(tokenOf(job, person));
    return values;
}

} // namespace

RecipientMessage::RecipientMessage(const MailingJob &job) : m_job(job) {}

// Defined here and not in the header, where PreparedText is only declared: unique_ptr needs the
// complete type to delete it.
RecipientMessage::~RecipientMessage() = default;

void RecipientMessage::PrepareText(const Recipient &sample)
{
    // PreparedText keeps only the names of these values, so a null date does no harm here.
    const PlaceholderValues values = valuesOf(m_job, sample, QDateTime());
    m_text = std::make_unique<const PreparedText>(m_job.MailText, values);
    m_html = m_job.MailHtml.isEmpty() ? nullptr
                                      : std::make_unique<const PreparedText>(m_job.MailHtml, values, LetterTemplate::Syntax::Html);
}

void RecipientMessage::Prepare(MailMessage &message) const
{
    // The signer is fetched before anything in message changes, so a key that cannot be loaded
    // leaves message as it was.
    message.SetSigner(Signer());
    message.Sender().SetName(m_job.SenderName);
    message.Sender().SetAddress(m_job.SenderAddress);
    // Build takes the first CommonAttachments() entries for the shared ones, so the list must
    // start empty here, also when message is prepared a second time.
    message.Attachments().Clear();
    if (!m_job.Attachment.isEmpty())
        message.Attachments().AddFile(m_job.Attachment);
    // Encoded here once for the whole run: every draft copied from message shares the bytes.
    MimeWriter::EncodeAhead(message.Attachments());
}

std::unique_ptr<MailMessage> RecipientMessage::Draft(const MailMessage &prepared)
{
    // Only what stays the same for the whole run is copied. Envelope sender, recipients, subject,
    // bodies and headers are left out because Build sets them each time; a new setting made in
    // Prepare has to be copied here too.
    auto copy = std::make_unique<MailMessage>();
    copy->Sender().SetName(prepared.Sender().Name());
    copy->Sender().SetAddress(prepared.Sender().Address());
    copy->SetCC(prepared.CC());
    copy->SetBCC(prepared.BCC());
    copy->SetCharSet(prepared.CharSet());
    copy->SetPriority(prepared.Priority());
    copy->SetReturnReceipt(prepared.ReturnReceipt());
    copy->SetAttachments(prepared.Attachments());
    copy->SetSigner(prepared.Signer());
    return copy;
}

std::shared_ptr<const MessageSigner> RecipientMessage::Signer() const
{
    if (!m_job.Dkim.Wanted())
        return nullptr;
    // m_signer is filled without a lock, so the first call belongs before the builder is shared
    // between threads; Prepare makes that call and Build makes none. When Load throws, m_signer
    // stays null and the next call tries again.
    if (!m_signer)
        m_signer = DkimSigner::Load(m_job.Dkim.Domain, m_job.Dkim.Selector, m_job.Dkim.KeyFile);
    return m_signer;
}

void RecipientMessage::Build(MailMessage &message, const Recipient &person, const QDateTime &when,
                             const QString &messageIdLine) const
{
    const PlaceholderValues values = valuesOf(m_job, person, when);
    // A bounce to the tagged envelope sender names its recipient even without a readable report.
    message.SetEnvelopeSender(m_job.BounceAddress.isEmpty() ? QString()
                                                            : RecipientToken::Tagged(m_job.BounceAddress, tokenOf(m_job, person)));
    // The message may still hold the previous recipient, who would otherwise get this mail as
    // well.
    message.Recipients().Clear();
    message.Recipients().AddAddress(person.Email, person.Firstname + QLatin1Char(' ') + person.Lastname);
    message.SetSubject(values.expand(m_job.Subject));
    // Nothing comes back when PrepareText was not called or the prepared text cannot make the
    // part. The plain expansion below then hands the whole text to the writer, which also reports
    // a line too long to encode.
    std::optional<EncodedText> text = m_text ? m_text->Fill(values, message.CharSet()) : std::nullopt;
    if (text)
        message.SetEncodedBody(std::move(*text));
    else
        message.SetBodyText(values.expand(m_job.MailText));
    if (m_job.MailHtml.isEmpty()) {
        message.SetHtmlBody(QString());
        message.SetRelatedParts({});
    } else {
        // A name like "<b>Tom & Co</b>" is text in the HTML too, never markup; the letter holds
        // its placeholders in the text only (see HtmlLetter).
        const LetterTemplate::Encoder escape = [](const QString &value) {
            // toHtmlEscaped leaves the apostrophe alone, which could end an attribute in single
            // quotes. It has to run first: the other way round, the & of &#39; would be escaped
            // again. O'Brien becomes O&#39;Brien.
            return value.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
        };
        std::optional<QByteArray> html = m_html ? m_html->FillHtml(values, escape) : std::nullopt;
        if (html)
            message.SetEncodedHtml(*html);
        else
            message.SetHtmlBody(values.expand(m_job.MailHtml, escape, LetterTemplate::Syntax::Html));
        message.SetRelatedParts(m_job.MailPictures);
    }
    message.Headers().clear();
    message.Headers() << MessageStamp::dateHeader(when) << messageIdLine;
    message.Headers() << ListUnsubscribeLines(person, when);

    // Removes the previous recipient's personal attachment from the end; the common one was added
    // first and stays. With a common attachment and a count of 2, index 1 goes; without one and a
    // count of 1, index 0 goes.
    while (message.Attachments().Count() > CommonAttachments())
        message.Attachments().Delete(message.Attachments().Count() - 1);
    // Opened and checked once; the message reads it from the open file as it is written.
    if (std::shared_ptr<const AttachmentFile> personal = PersonalAttachment(person)) {
        // The name is taken before the call because the order in which arguments are evaluated is
        // not fixed: personal could already be moved from when Path() is read.
        const QString name = personal->Path();
        message.Attachments().AddOpenedFile(name, std::move(personal));
    }
}

std::shared_ptr<const AttachmentFile> RecipientMessage::PersonalAttachment(const Recipient &person) const
{
    if (m_job.AttachmentColumn.isEmpty())
        return nullptr;
    // A missing column is an error of the whole result, while a blank value further down just
    // means that this person gets no attachment.
    if (!person.HasColumn(m_job.AttachmentColumn))
        throw ERecipientError(QStringLiteral("The result has no column \"%1\" for the personal attachment").arg(m_job.AttachmentColumn));
    const QString value = person.Column(m_job.AttachmentColumn).trimmed();
    if (value.isEmpty())
        return nullptr;
    // A value of the database names a file: only one of the folder the user chose, never any
    // file the program can read (its own environment, a device, another user's key).
    if (m_job.AttachmentFolder.isEmpty())
        throw ERecipientError(QStringLiteral("Personal attachment \"%1\" refused: personal attachments need an attachment "
                                             "folder (Configuration, page \"Mailing\"; AttachmentFolder in the settings file)")
                                  .arg(value));
    const AttachmentFile::Opened opened = AttachmentFile::OpenInFolder(m_job.AttachmentFolder, value, m_job.AttachmentLimit);
    // Each refusal throws with the path that OpenInFolder reports. Unreadable leaves the switch
    // for the last throw, the only one that adds the system's reason.
    switch (opened.Why) {
    case AttachmentFile::Problem::None:
        return opened.File;
    case AttachmentFile::Problem::FolderNotFound:
        throw ERecipientError(QStringLiteral("Attachment folder not found: %1").arg(opened.Path));
    case AttachmentFile::Problem::NotFound:
        throw ERecipientError(QStringLiteral("Personal attachment not found: %1").arg(opened.Path));
    case AttachmentFile::Problem::Outside:
        throw ERecipientError(QStringLiteral("Personal attachment outside the attachment folder: %1").arg(opened.Path));
    case AttachmentFile::Problem::Link:
        throw ERecipientError(QStringLiteral("Personal attachment refused, a symbolic link: %1").arg(opened.Path));
    case AttachmentFile::Problem::NotRegular:
        throw ERecipientError(QStringLiteral("Personal attachment refused, not a regular file: %1").arg(opened.Path));
    case AttachmentFile::Problem::TooLarge:
        throw ERecipientError(QStringLiteral("Personal attachment larger than %1 (AttachmentMaxMB in the settings file): %2")
                                  .arg(LimitText(m_job.AttachmentLimit), opened.Path));
    case AttachmentFile::Problem::Unreadable:
        break;
    }
    throw ERecipientError(QStringLiteral("Personal attachment cannot be read: %1: %2").arg(opened.Path, opened.Reason));
}

QString RecipientMessage::LimitText(qint64 bytes)
{
    constexpr qint64 MB = 1024 * 1024;
    // Whole megabytes only, as integer division would misstate the rest: 1572864 bytes would come
    // out as 1 MB, so they are given in bytes.
    return bytes % MB == 0 ? QStringLiteral("%1 MB").arg(bytes / MB) : QStringLiteral("%1 bytes").arg(bytes);
}

QStringList RecipientMessage::ListUnsubscribeLines(const Recipient &person, const QDateTime &when) const
{
    // A blank setting gives an empty list, so Build adds no header line.
    if (m_job.ListUnsubscribe.trimmed().isEmpty())
        return {};
    // Every value is percent-encoded (RFC 3986 unreserved characters kept), so that no value can
    // end an address, add one, or change a URL's query.
    const QString filled = valuesOf(m_job, person, when).expand(
        m_job.ListUnsubscribe, [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); });
    // In a filled-in value a&b=c has become a%26b%3Dc by now, while the address and punctuation of
    // the setting itself are unchanged.
    return ListUnsubscribe::headerLines(filled);
}

bool RecipientMessage::UsesTokens(const MailingJob &job)
{
    // Build tags the bounce address with the token, so it needs the secret even when no text holds
    // the placeholder.
    if (!job.BounceAddress.isEmpty())
        return true;
    for (const QString *text : {&job.Subject, &job.MailText, &job.MailHtml, &job.ListUnsubscribe})
        if (text->contains(QLatin1String("%%TOKEN%%"), Qt::CaseInsensitive))
            return true;
    return false;
}

QByteArray RecipientMessage::WireBytes(MailMessage &message)
{
    return SmtpClient::DataOf(message);
}
