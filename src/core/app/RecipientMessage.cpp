/*
 * Fills a TmsMessage for one recipient after another from the job's settings. Prepare sets what
 * all recipients share, and Build then replaces everything that depends on the person, so one
 * message object can be used again and again. Prepare has to come first, because Build keeps the
 * attachments at the front of the list and drops the rest. A personal attachment that cannot be
 * used ends Build with an ERecipientError.
 */
#include "app/RecipientMessage.h"

#include "app/MessageStamp.h"
#include "app/Placeholders.h"
#include "mail/DkimSigner.h"
#include "mail/ListUnsubscribe.h"
#include "mail/TmsMessage.h"
#include "smtp/TmsSMTP.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

PlaceholderValues valuesOf(const TPerson &person, const QDateTime &when)
{
    return PlaceholderValues(when, person.Firstname, person.Lastname, person.ColumnNames, person.ColumnValues);
}

} // namespace

void RecipientMessage::Prepare(TmsMessage &message) const
{
    // Without DKIM this passes null, which also takes away a signer set for an earlier job.
    message.SetSigner(Signer());
    message.Sender().SetName(m_job.SenderName);
    message.Sender().SetAddress(m_job.SenderAddress);
    message.Attachments().Clear();
    if (!m_job.Attachment.isEmpty())
        message.Attachments().AddFile(m_job.Attachment);
}

std::shared_ptr<const MessageSigner> RecipientMessage::Signer() const
{
    if (!m_job.Dkim.Wanted())
        return nullptr;
    // The key is loaded at the first call that needs it; later calls hand out the same signer, so
    // the key file is not read for each message.
    if (!m_signer)
        m_signer = DkimSigner::Load(m_job.Dkim.Domain, m_job.Dkim.Selector, m_job.Dkim.KeyFile);
    return m_signer;
}

void RecipientMessage::Build(TmsMessage &message, const TPerson &person, const QDateTime &when,
                             const QString &messageIdLine) const
{
    // The same time feeds the placeholders, the Date header and the unsubscribe lines, so they
    // agree within one message.
    const PlaceholderValues values = valuesOf(person, when);
    message.Recipients().Clear();
    message.Recipients().AddAddress(person.Email, person.Firstname + QLatin1Char(' ') + person.Lastname);
    message.SetSubject(values.expand(m_job.Subject));
    message.SetBodyText(values.expand(m_job.MailText));
    if (m_job.MailHtml.isEmpty()) {
        // Both are emptied explicitly, since a reused message could still carry the HTML and
        // pictures of an earlier build.
        message.SetHtmlBody(QString());
        message.SetRelatedParts({});
    } else {
        // A name like "<b>Tom & Co</b>" is text in the HTML too, never markup.
        message.SetHtmlBody(values.expand(m_job.MailHtml, [](const QString &value) { return value.toHtmlEscaped(); }));
        message.SetRelatedParts(m_job.MailPictures);
    }
    // Without this, a reused message would collect one more Date and message ID line with every
    // recipient.
    message.Headers().clear();
    message.Headers() << MessageStamp::dateHeader(when) << messageIdLine;
    message.Headers() << ListUnsubscribeLines(person, when);

    // Removes the previous recipient's file. Deleting from the end leaves the common attachments
    // at their places: with 1 common and 2 present, index 1 goes and index 0 stays.
    while (message.Attachments().Count() > CommonAttachments())
        message.Attachments().Delete(message.Attachments().Count() - 1);
    // If this throws, the message already holds the new person's address and texts, but no
    // personal file.
    const QString personal = PersonalAttachment(person);
    if (!personal.isEmpty())
        message.Attachments().AddFile(personal);
}

QString RecipientMessage::PersonalAttachment(const TPerson &person) const
{
    if (m_job.AttachmentColumn.isEmpty())
        return QString();
    // A missing column is an error of the job, while a blank value in an existing column just
    // means that this person gets no personal file.
    if (!person.HasColumn(m_job.AttachmentColumn))
        throw ERecipientError(QStringLiteral("The result has no column \"%1\" for the personal attachment").arg(m_job.AttachmentColumn));
    const QString value = person.Column(m_job.AttachmentColumn).trimmed();
    if (value.isEmpty())
        return QString();

    QString path = value;
    if (QDir::isRelativePath(value)) {
        if (m_job.AttachmentFolder.isEmpty())
            throw ERecipientError(QStringLiteral("Personal attachment \"%1\" is a relative path, but no attachment folder is set").arg(value));
        path = QDir(m_job.AttachmentFolder).filePath(value);
    }
    // Symbolic links and ".." resolved: the file as it will be read.
    const QFileInfo file(path);
    // The canonical path is empty when the file does not exist; isFile() turns away directories as
    // well.
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || !file.isFile())
        throw ERecipientError(QStringLiteral("Personal attachment not found: %1").arg(path));
    // With a folder set, absolute paths are held to it too, not just relative ones. Both sides are
    // compared in canonical form, so a folder reached through a symbolic link still matches.
    if (!m_job.AttachmentFolder.isEmpty()) {
        const QString folder = QFileInfo(m_job.AttachmentFolder).canonicalFilePath();
        if (folder.isEmpty())
            throw ERecipientError(QStringLiteral("Attachment folder not found: %1").arg(m_job.AttachmentFolder));
        // The closing slash keeps out siblings with a longer name: for the folder "/data/a", the
        // file "/data/ab/x.pdf" must not pass. A root folder already ends in a slash and gets no
        // second one.
        const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (!canonical.startsWith(inside))
            throw ERecipientError(QStringLiteral("Personal attachment outside the attachment folder: %1").arg(path));
    }
    return canonical;
}

QStringList RecipientMessage::ListUnsubscribeLines(const TPerson &person, const QDateTime &when) const
{
    if (m_job.ListUnsubscribe.trimmed().isEmpty())
        return {};
    // Every value is percent-encoded (RFC 3986 unreserved characters kept), so that no value can
    // end an address, add one, or change a URL's query.
    const QString filled = valuesOf(person, when).expand(
        m_job.ListUnsubscribe, [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); });
    return ListUnsubscribe::headerLines(filled);
}

QByteArray RecipientMessage::WireBytes(TmsMessage &message)
{
    return TmsSMTP::DataOf(message);
}
