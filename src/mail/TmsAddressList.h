#pragma once

#include "mail/TmsMailAddress.h"

#include <QDataStream>

#include <memory>
#include <vector>

// An ordered list of mail addresses that it owns.
class TmsAddressList : public TPersistent
{
public:
    TmsAddressList() = default;
    TmsAddressList(const TmsAddressList &) = delete;
    TmsAddressList &operator=(const TmsAddressList &) = delete;

    int Count() const { return int(m_items.size()); }
    // The entry at index (0-based); EListError outside 0..Count()-1.
    TmsMailAddress &Item(int index);
    const TmsMailAddress &Item(int index) const;
    // Appends an entry the list then owns; returns its index.
    int Add(TmsMailAddress *address);
    // Appends a new entry with this address and display name (each cut to 255 characters).
    void AddAddress(const QString &address, const QString &name);
    // Frees every entry.
    void Clear() { m_items.clear(); }

    // Deep copy from another TmsAddressList; the assignment error for any other source.
    void Assign(const TPersistent &source) override;
    QString ClassName() const override { return QStringLiteral("TmsAddressList"); }

    // The stored "Items" value: a list of (Name, Address) string pairs.
    void WriteItems(QDataStream &out) const;
    // Replaces the entries by those of a stored "Items" value.
    void ReadItems(QDataStream &in);

private:
    std::vector<std::unique_ptr<TmsMailAddress>> m_items;
};
