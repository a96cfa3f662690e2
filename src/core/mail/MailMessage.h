#pragma once

#include "core/mail/MailEnums.h"
#include "core/mail/AddressList.h"
#include "core/mail/AttachmentList.h"
#include "core/mail/EncodedText.h"
#include "core/mail/ExtraHeaders.h"
#include "core/mail/MailAddress.h"
#include "core/mail/RelatedPart.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MessageSigner;
class QIODevice;

// The mail to send: sender, recipients, CC, BCC, subject, body lines, extra header
// lines, attachments and the priority / character-set / return-receipt switches.
class MailMessage : public QObject
{
    Q_OBJECT
public:
    explicit MailMessage(QObject *owner = nullptr);
    ~MailMessage() override;

    MailAddress &Sender() { return m_sender; }
    const MailAddress &Sender() const { return m_sender; }
    // The envelope sender (MAIL FROM) when it is not the sender's address, e.g. a bounce address.
    const QString &EnvelopeSender() const { return m_envelopeSender; }
    void SetEnvelopeSender(const QString &address) { m_envelopeSender = address; }
    AddressList &Recipients() { return m_recipients; }
    const AddressList &Recipients() const { return m_recipients; }
    void SetRecipients(const AddressList &list) { m_recipients.Assign(list); }
    AddressList &CC() { return m_cc; }
    const AddressList &CC() const { return m_cc; }
    void SetCC(const AddressList &list) { m_cc.Assign(list); }
    AddressList &BCC() { return m_bcc; }
    const AddressList &BCC() const { return m_bcc; }
    void SetBCC(const AddressList &list) { m_bcc.Assign(list); }
    AttachmentList &Attachments() { return m_attachments; }
    const AttachmentList &Attachments() const { return m_attachments; }
    void SetAttachments(const AttachmentList &list) { m_attachments.Assign(list); }

    const QString &Subject() const { return m_subject; }
    // Stores the subject, cut to 255 characters.
    void SetSubject(const QString &subject) { m_subject = ShortText::cut(subject); }

    // The body, one entry per text line without line-end characters.
    QStringList &Body() { return m_body; }
    const QStringList &Body() const { return m_body; }
    void SetBody(const QStringList &lines)
    {
        m_body = lines;
        m_encodedBody.reset();
    }
    // Puts a whole text into Body, split into lines at CR LF, CR or LF.
    void SetBodyText(const QString &text) { SetBody(SplitTextLines(text)); }
    // The body already in its mail form, in place of Body (left empty): what a run's prepared
    // text made of it. The writer sends it as it stands; SetBody and SetBodyText drop it.
    void SetEncodedBody(EncodedText text)
    {
        m_body.clear();
        m_encodedBody = std::move(text);
    }
    const EncodedText *EncodedBody() const { return m_encodedBody ? &*m_encodedBody : nullptr; }
    // True when the message has a text body, as lines or encoded.
    bool HasBody() const { return !m_body.isEmpty() || m_encodedBody; }

    // The body once more as HTML: with a plain body it goes as text/html after the text/plain
    // part of a multipart/alternative, its related parts (pictures) beside it in a
    // multipart/related. Empty: the plain body alone, as always.
    const QString &HtmlBody() const { return m_htmlBody; }
    void SetHtmlBody(const QString &html)
    {
        m_htmlBody = html;
        m_encodedHtml = QByteArray();
    }
    // The HTML body already in its mail form (quoted-printable lines), in place of HtmlBody (left
    // empty): what a run's prepared HTML made of it. SetHtmlBody drops it.
    void SetEncodedHtml(const QByteArray &lines)
    {
        m_htmlBody.clear();
        m_encodedHtml = lines;
    }
    const QByteArray &EncodedHtml() const { return m_encodedHtml; }
    const QList<RelatedPart> &RelatedParts() const { return m_relatedParts; }
    void SetRelatedParts(const QList<RelatedPart> &parts) { m_relatedParts = parts; }
    // True when the message carries the HTML alternative.
    bool HasHtmlAlternative() const { return (!m_htmlBody.isEmpty() || !m_encodedHtml.isEmpty()) && HasBody(); }

    ExtraHeaders &Headers() { return m_headers; }
    const ExtraHeaders &Headers() const { return m_headers; }
    void SetHeaders(const QStringList &lines) { m_headers = lines; }

    BodyCharset CharSet() const { return m_charSet; }
    void SetCharSet(BodyCharset charSet) { m_charSet = charSet; }
    MessagePriority Priority() const { return m_priority; }
    void SetPriority(MessagePriority priority) { m_priority = priority; }
    bool ReturnReceipt() const { return m_returnReceipt; }
    void SetReturnReceipt(bool on) { m_returnReceipt = on; }

    // The message's MIME type, derived anew from body and attachments on every read.
    QString ContentType() const;
    // Stores the value lower-cased; the next read derives the type again.
    void SetContentType(const QString &type) { m_contentType = ShortText::cut(type).toLower(); }

    // Raises EMessageError when the message cannot be sent: no sender address (57100),
    // no recipient or CC address (57101), an address holding a control character, or an
    // address (sender, recipient, CC or BCC, empty entries included) that is not one RFC 5321
    // mailbox, or one with a non-ASCII local part as RFC 6531 has it (see MailboxSyntax). Touches no network: meant to run before connecting.
    void Validate() const;

    // Writes the message in MIME form into stream from position 0 (the caller owns it), with
    // the signer's header lines in front when a signer is set (its exception reaches the caller).
    void WriteToStream(QIODevice &stream);

    // Signs every later write; null: messages go unsigned, byte for byte as without one.
    void SetSigner(std::shared_ptr<const MessageSigner> signer) { m_signer = std::move(signer); }
    const std::shared_ptr<const MessageSigner> &Signer() const { return m_signer; }

    // Draws the multipart boundaries of later writes; an empty function restores the
    // random 8-digit generator. Lets tests compare whole messages byte for byte.
    void SetBoundaryGenerator(std::function<QByteArray()> generator) { m_boundaryGenerator = std::move(generator); }
    const std::function<QByteArray()> &BoundaryGenerator() const { return m_boundaryGenerator; }

    // Stores the message's properties (lists as "Items" values) in the component form.
    void WriteProperties(QDataStream &out) const;
    // Restores properties stored by WriteProperties, then calls Loaded.
    void ReadProperties(QDataStream &in);
    // Called once the stored properties have been read: fills every attachment's content
    // from its file (the file error reaches the caller).
    void Loaded();

    // A text split into lines at CR LF, CR or LF; a final line break adds no empty line.
    static QStringList SplitTextLines(const QString &text);

private:
    MailAddress m_sender;
    QString m_envelopeSender;
    AddressList m_recipients;
    QString m_subject;
    AddressList m_cc;
    AddressList m_bcc;
    BodyCharset m_charSet = csUSASCII;
    QStringList m_body;
    std::optional<EncodedText> m_encodedBody;
    QString m_htmlBody;
    QByteArray m_encodedHtml;
    QList<RelatedPart> m_relatedParts;
    ExtraHeaders m_headers;
    MessagePriority m_priority = ptNormal;
    bool m_returnReceipt = false;
    AttachmentList m_attachments;
    mutable QString m_contentType = QStringLiteral("text/plain");
    std::function<QByteArray()> m_boundaryGenerator;
    std::shared_ptr<const MessageSigner> m_signer;
};
