/*
 * Holds one attachment's content, either as bytes in memory or as a shared open file, with its
 * name, content type and transfer encoding. Setting one kind of content gives up the other. Facts
 * about the content are worked out on first request and remembered as -1 for unknown, 0 for no and
 * 1 for yes. These and the stored encoded form must be dropped whenever the content changes, which
 * dropCache does for the setters.
 */
#include "core/mail/Attachment.h"

#include "core/mail/AttachmentFile.h"
#include "core/mail/ContentTypeOfFile.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

void Attachment::SetData(const QByteArray &data)
{
    m_data = data;
    m_file.reset();
    dropCache();
}

void Attachment::SetFile(std::shared_ptr<const AttachmentFile> file)
{
    // The two sources exclude each other: Size and the content checks go by m_file first. A null
    // file leaves an empty attachment in memory.
    m_data.clear();
    m_file = std::move(file);
    dropCache();
}

void Attachment::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(fileName);
    // Read into a local first, so that a failed read leaves the old content in place. Name, type
    // and encoding are not touched here.
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file %1: %2").arg(fileName, file.errorString()));
    m_data = std::move(content);
    m_file.reset();
    dropCache();
}

qint64 Attachment::Size() const
{
    return m_file ? m_file->Size() : m_data.size();
}

void Attachment::SetFileName(const QString &name)
{
    m_fileName = ShortText::cut(name);
    // An empty name is stored, but the type and encoding chosen earlier stay.
    if (m_fileName.isEmpty())
        return;
    // A new name overrides a type or encoding set before it, so SetContentType and SetEncoding
    // have to follow SetFileName to last.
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

void Attachment::SetContentType(const QString &type)
{
    m_contentType = ShortText::cut(type);
}

void Attachment::SetEncoding(TransferEncoding encoding)
{
    // The stored encoded bytes are worthless under another encoding; setting the same one again
    // keeps them.
    if (encoding != m_encoding)
        dropCache();
    m_encoding = encoding;
}

void Attachment::Assign(const Assignable &source)
{
    const auto *other = dynamic_cast<const Attachment *>(&source);
    if (!other)
        AssignError(source);
    if (other == this)
        return;
    m_data = other->m_data;
    // Both attachments then share the one open file; its content is not copied.
    m_file = other->m_file;
    m_contentType = other->m_contentType;
    m_encoding = other->m_encoding;
    m_fileName = other->m_fileName;
    // The cache and the remembered answers stay valid, since content and encoding are copied with
    // them.
    m_cache = other->m_cache;
    m_cacheKey = other->m_cacheKey;
    m_utf8Text = other->m_utf8Text;
    m_sevenBitMail = other->m_sevenBitMail;
    m_overlongLine = other->m_overlongLine;
}

// True only for valid UTF-8 with at least one byte above 127; plain ASCII and empty content give
// false.
bool Attachment::HoldsUtf8Text() const
{
    if (m_utf8Text < 0 && m_file) {
        // Piece by piece, as the file is sent.
        constexpr qint64 Piece = 1 << 16;
        QByteArray buffer(Piece, Qt::Uninitialized);
        // The decoder keeps its state between pieces, so a character split at a 65536-byte
        // boundary is not taken for an error.
        QStringDecoder utf8(QStringDecoder::Utf8);
        bool ascii = true;
        bool readable = true;
        for (qint64 at = 0; at < m_file->Size() && readable; at += Piece) {
            // The last piece may be shorter: 150000 bytes are read as 65536, 65536 and 18928.
            const qint64 n = std::min(Piece, m_file->Size() - at);
            readable = m_file->ReadAt(at, buffer.data(), n);
            const QByteArrayView piece(buffer.constData(), n);
            ascii = ascii && std::all_of(piece.begin(), piece.end(), [](char c) { return (c & 0x80) == 0; });
            [[maybe_unused]] const QString text = utf8.decode(piece);
        }
        // A read that fails here fails again, with its error, when the message is written.
        [[maybe_unused]] const QString rest = utf8(QByteArrayView());
        m_utf8Text = readable && !ascii && !utf8.hasError() ? 1 : 0;
    }
    // Reached undecided only for content in memory, as the file branch above has set 0 or 1.
    if (m_utf8Text < 0) {
        const bool ascii = std::all_of(m_data.begin(), m_data.end(), [](char c) { return (c & 0x80) == 0; });
        m_utf8Text = !ascii && m_data.isValidUtf8() ? 1 : 0;
    }
    return m_utf8Text == 1;
}

bool Attachment::HoldsSevenBitMail() const
{
    // An open file is sent in Base64 and never looked at as mail.
    if (m_file)
        return false;
    // Fits means no NUL, no byte above 127 and no line longer than 998 bytes, not counting its
    // line end. CR and LF each start a new line.
    if (m_sevenBitMail < 0) {
        bool fits = true;
        qsizetype length = 0;
        for (const char c : m_data) {
            if (c == '\0' || (c & 0x80) != 0) {
                fits = false;
                break;
            }
            if (c == '\r' || c == '\n') {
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

bool Attachment::HoldsOverlongLine() const
{
    // A line of exactly 998 bytes already counts here, while HoldsSevenBitMail still accepts it.
    // Only content in memory is scanned, so an attachment with an open file gives false.
    if (m_overlongLine < 0) {
        qsizetype length = 0;
        bool found = false;
        for (const char c : m_data) {
            if (c == '\r' || c == '\n') {
                length = 0;
            } else if (++length >= 998) {
                found = true;
                break;
            }
        }
        m_overlongLine = found ? 1 : 0;
    }
    return m_overlongLine == 1;
}

void Attachment::StoreCachedContent(int key, const QByteArray &encoded) const
{
    m_cache = encoded;
    m_cacheKey = key;
}

// Const because the cache is filled and dropped without changing the attachment's content.
void Attachment::dropCache() const
{
    m_cache.clear();
    m_cacheKey = -1;
    m_utf8Text = -1;
    m_sevenBitMail = -1;
    m_overlongLine = -1;
}
