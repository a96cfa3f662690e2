#pragma once

#include <QByteArray>
#include <QString>

// A part the HTML body refers to by "cid:" (an inline picture): its Content-ID, MIME type and
// bytes. The Base64 lines are made once, so that every message of a run shares them.
class RelatedPart
{
public:
    // contentId without the angle brackets.
    RelatedPart(const QString &contentId, const QString &mimeType, const QByteArray &data);

    const QString &ContentId() const { return m_contentId; }
    const QString &MimeType() const { return m_mimeType; }
    const QByteArray &Data() const { return m_data; }
    // The content as finished Base64 mail lines.
    const QByteArray &EncodedContent() const { return m_encoded; }

private:
    QString m_contentId;
    QString m_mimeType;
    QByteArray m_data;
    QByteArray m_encoded;
};
