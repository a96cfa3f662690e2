#pragma once

#include "core/mail/Attachment.h"
#include "core/mail/OwningList.h"

#include <QDataStream>

#include <memory>
#include <vector>

// An ordered list of attachments that it owns.
class AttachmentList : public OwningList<Attachment, AttachmentList>
{
public:
    // Appends an attachment read whole from the file; the file error reaches the caller
    // and leaves the list unchanged.
    void AddFile(const QString &fileName);
    // Appends an attachment named fileName whose content is the open file, read while the
    // message is written.
    void AddOpenedFile(const QString &fileName, std::shared_ptr<const AttachmentFile> file);

    QString ClassName() const override { return QStringLiteral("TmsAttList"); }

    // The stored "Items" value: per item FileName, ContentType and Encoding (no content).
    void WriteItems(QDataStream &out) const;
    // Replaces the items by those of a stored "Items" value (content still empty).
    void ReadItems(QDataStream &in);
};
