/*
 * Holds an attachment's bytes, name, content type and transfer encoding, and remembers what was
 * worked out from the bytes. Setting a name also chooses type and encoding, so a caller who wants
 * others sets them afterwards. The encoded form is handed in by a caller under a key; dropCache
 * forgets it together with both content tests.
 */
#include "mail/TmsAttItem.h"

#include "mail/ContentTypeOfFile.h"

#include <QFile>

#include <algorithm>

void TmsAttItem::SetData(const QByteArray &data)
{
    m_data = data;
    dropCache();
}

void TmsAttItem::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(fileName);
    // Read aside first, so a read error leaves the previous data and cache untouched.
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file %1: %2").arg(fileName, file.errorString()));
    m_data = std::move(content);
    dropCache();
}

void TmsAttItem::SetFileName(const QString &name)
{
    m_fileName = ShortText::cut(name);
    // An empty name keeps the present type, encoding and cache.
    if (m_fileName.isEmpty())
        return;
    m_contentType = ContentTypeOfFile(m_fileName);
    const QString upper = m_contentType.toUpper();
    if (upper == QLatin1String("TEXT/PLAIN") || upper == QLatin1String("TEXT/RTF")
        || upper == QLatin1String("TEXT/HTML"))
        m_encoding = etQuotedPrintable;
    else if (upper == QLatin1String("MESSAGE/RFC822"))
        m_encoding = et7Bit;
    else
        m_encoding = etBase64;
    dropCache();
}

void TmsAttItem::SetContentType(const QString &type)
{
    m_contentType = ShortText::cut(type);
}

void TmsAttItem::SetEncoding(TmsEncoding encoding)
{
    // The cached bytes depend on the encoding; setting the same one again keeps them.
    if (encoding != m_encoding)
        dropCache();
    m_encoding = encoding;
}

void TmsAttItem::Assign(const TPersistent &source)
{
    const auto *other = dynamic_cast<const TmsAttItem *>(&source);
    if (!other)
        AssignError(source);
    if (other == this)
        return;
    m_data = other->m_data;
    m_contentType = other->m_contentType;
    m_encoding = other->m_encoding;
    m_fileName = other->m_fileName;
    // The cache and test results stay valid here, because the bytes and encoding they came from
    // are copied too.
    m_cache = other->m_cache;
    m_cacheKey = other->m_cacheKey;
    m_utf8Text = other->m_utf8Text;
    m_sevenBitMail = other->m_sevenBitMail;
}

bool TmsAttItem::HoldsUtf8Text() const
{
    if (m_utf8Text < 0) {
        const bool ascii = std::all_of(m_data.begin(), m_data.end(), [](char c) { return (c & 0x80) == 0; });
        // Pure ASCII, and so empty data, counts as no UTF-8 text, though it would be valid UTF-8.
        m_utf8Text = !ascii && m_data.isValidUtf8() ? 1 : 0;
    }
    return m_utf8Text == 1;
}

bool TmsAttItem::HoldsSevenBitMail() const
{
    if (m_sevenBitMail < 0) {
        bool fits = true;
        qsizetype length = 0;
        for (const char c : m_data) {
            if (c == '\0' || (c & 0x80) != 0) {
                fits = false;
                break;
            }
            if (c == '\r' || c == '\n') {
                // The count covers bytes since the last CR or LF: a line of 998 passes, one of 999
                // fails.
                length = 0;
            } else if (++length > 998) {
                fits = false;
                break;
            }
        }
        m_sevenBitMail = fits ? 1 : 0;
    }
    return m_sevenBitMail == 1;
}

void TmsAttItem::StoreCachedContent(int key, const QByteArray &encoded) const
{
    m_cache = encoded;
    m_cacheKey = key;
}

void TmsAttItem::dropCache() const
{
    m_cache.clear();
    // In all three fields -1 means not known yet, so the next question scans the data again.
    m_cacheKey = -1;
    m_utf8Text = -1;
    m_sevenBitMail = -1;
}
