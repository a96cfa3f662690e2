#pragma once

#include "core/mail/MailEnums.h"
#include "core/mail/Assignable.h"

#include <QByteArray>

#include <memory>

class AttachmentFile;

// One attachment: the whole content of a file held in memory (or an open file that the writer
// reads in pieces), its name, its MIME type and its transfer encoding.
class Attachment : public Assignable
{
public:
    Attachment() = default;
    Attachment(const Attachment &) = delete;
    Attachment &operator=(const Attachment &) = delete;

    // The content (every write reads it from its first byte).
    const QByteArray &Data() const { return m_data; }
    void SetData(const QByteArray &data);
    // Replaces the content by the whole file; EFOpenError / EInOutError on failure
    // (the item is unchanged then).
    void LoadFromFile(const QString &fileName);
    // The content is the open file, read while the message is written (always in Base64);
    // Data stays empty. A later SetData or LoadFromFile drops the file.
    void SetFile(std::shared_ptr<const AttachmentFile> file);
    const std::shared_ptr<const AttachmentFile> &File() const { return m_file; }
    // The content's size in bytes, in memory or in the open file.
    qint64 Size() const;

    const QString &FileName() const { return m_fileName; }
    // Stores the name (cut to 255 characters) and, unless it is empty, derives
    // ContentType and Encoding from its extension.
    void SetFileName(const QString &name);

    const QString &ContentType() const { return m_contentType; }
    void SetContentType(const QString &type);
    TransferEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TransferEncoding encoding);

    // Deep copy from another Attachment; the assignment error for any other source.
    void Assign(const Assignable &source) override;
    QString ClassName() const override { return QStringLiteral("TmsAttItem"); }

    // True when the content is valid UTF-8 with at least one byte outside ASCII: text of
    // that kind must name its character set. Found once per content.
    bool HoldsUtf8Text() const;
    // True when the content may travel as 7bit mail (RFC 2045 2.7): no NUL, no byte above 127,
    // no line beyond 998 octets. Found once per content; false for an open file.
    bool HoldsSevenBitMail() const;
    // True when a line of the content in memory holds 998 octets or more (such 7bit text goes
    // quoted-printable). Found once per content.
    bool HoldsOverlongLine() const;

    // The writer's encoded content, kept until the content changes so that a mailing
    // run encodes its attachment once. Empty QByteArray (isNull) when nothing is kept.
    QByteArray CachedContent(int key) const { return key == m_cacheKey ? m_cache : QByteArray(); }
    void StoreCachedContent(int key, const QByteArray &encoded) const;

private:
    void dropCache() const;

    QByteArray m_data;
    std::shared_ptr<const AttachmentFile> m_file;
    QString m_fileName;
    QString m_contentType;
    TransferEncoding m_encoding = et7Bit;
    mutable QByteArray m_cache;
    mutable int m_cacheKey = -1;
    // HoldsUtf8Text's answer: -1 while not yet asked for the present content.
    mutable int m_utf8Text = -1;
    // HoldsSevenBitMail's answer, the same way.
    mutable int m_sevenBitMail = -1;
    // HoldsOverlongLine's answer, the same way.
    mutable int m_overlongLine = -1;
};
