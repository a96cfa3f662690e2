#pragma once

#include "core/mail/EncodedText.h"
#include "core/mail/MailEnums.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>

#include <functional>

class QIODevice;
class AddressList;
class Attachment;
class AttachmentList;
class MailMessage;

// Writes one MailMessage as an RFC 5322 / MIME mail into a stream, already in the form
// the SMTP DATA phase needs (CR LF line ends, leading dots doubled).
class MimeWriter
{
public:
    // Keeps the message (not owned) and notes whether its body has lines of 256 or more characters.
    explicit MimeWriter(MailMessage &message);

    // The stream written by Encode (not owned).
    void SetStream(QIODevice *stream) { m_stream = stream; }
    // Writes the whole message, starting at position 0; a failing write raises EInOutError.
    void Encode();

    bool HasLongLines() const { return m_hasLongLines; }

    // A fresh boundary from the system's random source: 8 digits from "0" to "8"; lets
    // pending events run meanwhile.
    static QByteArray NewBoundary();

    // Encodes each attachment's content now and keeps it with the item, with what its part's
    // headers need to know of it, so that copies of the list made afterwards share the bytes:
    // a run encodes its common attachment once, not once per message draft. The encoder's
    // exception reaches the caller.
    static void EncodeAhead(const AttachmentList &attachments);

private:
    void WriteHeaders();
    void WriteAddressHeader(const QString &label, const AddressList &list);
    void RemoveReservedHeaders();
    void WritePlainText();
    void WriteMultipart(bool alternative);
    // The plain text and the HTML body as multipart/alternative (its pictures in a
    // multipart/related), inside multipart/mixed with the attachments when there are any.
    void WriteWithHtml();
    void WriteSingleAttachment();
    void WriteAttachmentHeaders(const Attachment &item, bool withName);
    // The attachment's content as encoded mail lines, encoded once and kept with the item.
    static QByteArray EncodedContent(const Attachment &item);
    // The attachment's content: its encoded block, or its open file read and encoded in pieces.
    void WriteContent(const Attachment &item, const QByteArray &encoded);
    void EncodeBody();
    void WriteTextPartHeaders();

    void WriteLine(const QByteArray &text);
    void WriteLines(const QByteArrayList &lines);
    void WriteBlock(const QByteArray &block);
    void Flush();

    // A boundary from the message's generator (else NewBoundary), drawn again while a line
    // of the parts begins with "--" and it, or it begins or ends one of taken; EMessageError
    // when no draw will do.
    QByteArray Boundary(const QByteArrayList &taken);
    bool PartsHoldDelimiter(const QByteArray &boundary) const;
    // The attachments' encoded contents; those a delimiter line could hide in, and the
    // preamble, are added to the parts of the boundary check.
    QByteArrayList EncodeAttachmentParts();
    QByteArrayList AddressLines(const QByteArray &prefix, const QString &name, const QString &address,
                                bool cutToShortText, const QByteArray &suffix);
    QByteArray ContentTypeHead(const QString &type) const;
    // The attachment's "Content-Type: ..." line up to its name: with charset="utf-8" for text/* content in UTF-8.
    QByteArray AttachmentTypeHead(const Attachment &item) const;
    static TransferEncoding EffectiveEncoding(const Attachment &item);
    // True for a mail attachment that is no 7-bit mail: it goes as application/octet-stream in Base64.
    static bool GoesAsOctets(const Attachment &item);

    MailMessage &m_message;
    QIODevice *m_stream = nullptr;
    bool m_hasLongLines = false;
    EncodedText m_text;
    // The encoded text of the parts of a multipart message, for the boundary check.
    QByteArrayList m_parts;
    QByteArray m_buffer;
};

// Deletes from list the first header line named name (":" added when missing) and the
// continuation lines that follow it; letter case is ignored.
void RemoveHeader(QStringList &list, const QString &name);
