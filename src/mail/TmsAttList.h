#pragma once

#include "mail/TmsAttItem.h"

#include <QDataStream>

#include <memory>
#include <vector>

// An ordered list of attachments that it owns.
class TmsAttList : public TPersistent
{
public:
    TmsAttList() = default;
    TmsAttList(const TmsAttList &) = delete;
    TmsAttList &operator=(const TmsAttList &) = delete;

    int Count() const { return int(m_items.size()); }
    // The item at index (0-based); EListError outside 0..Count()-1.
    TmsAttItem &Item(int index);
    const TmsAttItem &Item(int index) const;
    // Appends an item the list then owns; returns its index.
    int Add(TmsAttItem *item);
    // Appends an attachment read whole from the file; the file error reaches the caller
    // and leaves the list unchanged.
    void AddFile(const QString &fileName);
    void Clear() { m_items.clear(); }

    // Deep copy from another TmsAttList; the assignment error for any other source.
    void Assign(const TPersistent &source) override;
    QString ClassName() const override { return QStringLiteral("TmsAttList"); }

    // The stored "Items" value: per item FileName, ContentType and Encoding (no content).
    void WriteItems(QDataStream &out) const;
    // Replaces the items by those of a stored "Items" value (content still empty).
    void ReadItems(QDataStream &in);

private:
    std::vector<std::unique_ptr<TmsAttItem>> m_items;
};
