/*
 * Encodes an inline part's bytes into Base64 mail lines once, in the constructor, from the member
 * copy.
 */
#include "core/mail/RelatedPart.h"

#include "core/mail/EncodeBase64.h"

RelatedPart::RelatedPart(const QString &contentId, const QString &mimeType, const QByteArray &data)
    : m_contentId(contentId), m_mimeType(mimeType), m_data(data)
{
    AppendBase64Lines(m_encoded, m_data.constData(), m_data.size());
}
