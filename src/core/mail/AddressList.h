#pragma once

#include "core/mail/MailAddress.h"
#include "core/mail/OwningList.h"

#include <QDataStream>

#include <memory>
#include <vector>

// An ordered list of mail addresses that it owns.
class AddressList : public OwningList<MailAddress, AddressList>
{
public:
    // Appends a new entry with this address and display name (each cut to 255 characters).
    void AddAddress(const QString &address, const QString &name);

    QString ClassName() const override { return QStringLiteral("TmsAddressList"); }

    // The stored "Items" value: a list of (Name, Address) string pairs.
    void WriteItems(QDataStream &out) const;
    // Replaces the entries by those of a stored "Items" value.
    void ReadItems(QDataStream &in);
};
