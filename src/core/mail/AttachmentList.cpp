/*
 * Builds attachments and appends them to the owned list, and stores or restores the list's
 * descriptive values through ComponentStream. Each item is completed in a local pointer before it
 * joins the list, so an exception on the way frees it and leaves the list as it was.
 */
#include "core/mail/AttachmentList.h"

#include "core/mail/ComponentStream.h"

void AttachmentList::AddFile(const QString &fileName)
{
    auto item = std::make_unique<Attachment>();
    item->SetFileName(fileName);
    item->LoadFromFile(fileName);
    m_items.push_back(std::move(item));
}

void AttachmentList::AddOpenedFile(const QString &fileName, std::shared_ptr<const AttachmentFile> file)
{
    auto item = std::make_unique<Attachment>();
    item->SetFileName(fileName);
    item->SetFile(std::move(file));
    m_items.push_back(std::move(item));
}

void AttachmentList::WriteItems(QDataStream &out) const
{
    ComponentStream::writeListBegin(out);
    for (const auto &item : m_items) {
        ComponentStream::writeString(out, item->FileName());
        ComponentStream::writeString(out, item->ContentType());
        ComponentStream::writeInt(out, item->Encoding());
    }
    ComponentStream::writeListEnd(out);
}

void AttachmentList::ReadItems(QDataStream &in)
{
    ComponentStream::readListBegin(in);
    // Collected apart and moved in at the end: a read error halfway keeps the old items.
    std::vector<std::unique_ptr<Attachment>> items;
    while (!ComponentStream::atListEnd(in)) {
        auto item = std::make_unique<Attachment>();
        item->SetFileName(ComponentStream::readString(in));
        // Must follow SetFileName, which derives type and encoding from the extension and would
        // overwrite the stored ones.
        item->SetContentType(ComponentStream::readString(in));
        const qint32 encoding = ComponentStream::readInt(in);
        // Checked while still a number, before the cast to the enum.
        if (encoding < et7Bit || encoding > etQuotedPrintable)
            throw Exception(QStringLiteral("Invalid property value"));
        item->SetEncoding(TransferEncoding(encoding));
        items.push_back(std::move(item));
    }
    m_items = std::move(items);
}
