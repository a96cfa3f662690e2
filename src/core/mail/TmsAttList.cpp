/*
 * Adds attachments to the list and streams their descriptions. Only name, content type and
 * encoding are written, not the content, so items read back carry no bytes from the stream.
 */
#include "mail/TmsAttList.h"

#include "mail/ComponentStream.h"

void TmsAttList::AddFile(const QString &fileName)
{
    auto item = std::make_unique<TmsAttItem>();
    item->SetFileName(fileName);
    // Raises when the file cannot be read; the item is not in the list yet, so nothing is added.
    item->LoadFromFile(fileName);
    m_items.push_back(std::move(item));
}

void TmsAttList::AddOpenedFile(const QString &fileName, std::shared_ptr<const AttachmentFile> file)
{
    auto item = std::make_unique<TmsAttItem>();
    item->SetFileName(fileName);
    item->SetFile(std::move(file));
    m_items.push_back(std::move(item));
}

void TmsAttList::WriteItems(QDataStream &out) const
{
    ComponentStream::writeListBegin(out);
    for (const auto &item : m_items) {
        ComponentStream::writeString(out, item->FileName());
        ComponentStream::writeString(out, item->ContentType());
        ComponentStream::writeInt(out, item->Encoding());
    }
    ComponentStream::writeListEnd(out);
}

void TmsAttList::ReadItems(QDataStream &in)
{
    ComponentStream::readListBegin(in);
    std::vector<std::unique_ptr<TmsAttItem>> items;
    while (!ComponentStream::atListEnd(in)) {
        auto item = std::make_unique<TmsAttItem>();
        // The name must come first, since it sets type and encoding itself. For a name of type
        // text/plain it picks quoted-printable, and a stored Base64 then replaces that.
        item->SetFileName(ComponentStream::readString(in));
        item->SetContentType(ComponentStream::readString(in));
        const qint32 encoding = ComponentStream::readInt(in);
        // Checked before the cast; a bad value raises and leaves m_items as it was.
        if (encoding < et7Bit || encoding > etQuotedPrintable)
            throw Exception(QStringLiteral("Invalid property value"));
        item->SetEncoding(TmsEncoding(encoding));
        items.push_back(std::move(item));
    }
    m_items = std::move(items);
}
