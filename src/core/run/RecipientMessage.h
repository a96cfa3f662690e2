#pragma once

#include "core/run/MailingRun.h"
#include "core/platform/Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

class AttachmentFile;
class MessageSigner;
class MailMessage;
class PreparedText;

// One recipient's message cannot be built (its personal attachment is missing, refused, ...).
class ERecipientError : public Exception
{
public:
    using Exception::Exception;
};

// Builds the message of one recipient of a job: the single place where the mailing run, the
// preview and the test send get what goes on the wire, so that all three send the same bytes.
class RecipientMessage
{
public:
    // job outlives the builder.
    explicit RecipientMessage(const MailingJob &job);
    ~RecipientMessage();

    // The parts common to every recipient: the sender, the common attachment, read once, and
    // the DKIM signer. The file error when the attachment cannot be read, EDkimError when the
    // messages are to be signed and cannot be.
    void Prepare(MailMessage &message) const;
    // A message set up like prepared, for building on another thread: what Prepare put there
    // is copied, the common attachment's encoded bytes shared (never changed once prepared).
    static std::unique_ptr<MailMessage> Draft(const MailMessage &prepared);
    // Reads the mail text and the HTML part once for a run whose recipients have sample's
    // columns: from then on Build puts them in already encoded (the message's Body and HtmlBody
    // stay empty) wherever the prepared texts can make them.
    void PrepareText(const Recipient &sample);
    // The job's DKIM signer, its key read on the first call; null when the job signs nothing.
    // Throws EDkimError when no signature can be made.
    std::shared_ptr<const MessageSigner> Signer() const;
    // The recipient's address, subject and text with their placeholders filled, the Date and
    // Message-ID lines, List-Unsubscribe, and the personal attachment in place of the previous
    // recipient's. message was prepared with Prepare. Throws ERecipientError (or EMessageError
    // for a List-Unsubscribe setting of the wrong form); the message is unusable then.
    void Build(MailMessage &message, const Recipient &person, const QDateTime &when, const QString &messageIdLine) const;

    // person's own attachment, opened; null when there is none. Throws ERecipientError when no
    // attachment folder is set, or the file is missing, outside the folder, a symbolic link or
    // no regular file, or larger than the job's limit.
    std::shared_ptr<const AttachmentFile> PersonalAttachment(const Recipient &person) const;
    // "25 MB" (or "1000 bytes" for a limit of no whole megabytes).
    static QString LimitText(qint64 bytes);
    // The header lines of List-Unsubscribe for person, values percent-encoded.
    QStringList ListUnsubscribeLines(const Recipient &person, const QDateTime &when) const;

    // True when the job's subject, texts or List-Unsubscribe hold %%TOKEN%% or a bounce address
    // is set: its messages need the token secret.
    static bool UsesTokens(const MailingJob &job);

    // The message as it goes on the wire (CR LF, dot-stuffed), without the final "." line.
    static QByteArray WireBytes(MailMessage &message);

private:
    int CommonAttachments() const { return m_job.Attachment.isEmpty() ? 0 : 1; }

    const MailingJob &m_job;
    mutable std::shared_ptr<const MessageSigner> m_signer;
    std::unique_ptr<const PreparedText> m_text;
    std::unique_ptr<const PreparedText> m_html;
};
