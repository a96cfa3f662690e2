/*
 * Keeps mail addresses as individually allocated objects owned by the list, and copies, saves and
 * loads them. WriteItems and ReadItems must agree on the format: a list start, name and address
 * for each entry, and a list end.
 */
#include "mail/TmsAddressList.h"

#include "mail/ComponentStream.h"

TmsMailAddress &TmsAddressList::Item(int index)
{
    if (index < 0 || index >= Count())
        throw EListError::indexOutOfBounds(index);
    // The entry has its own allocation, so this reference survives later additions, but not Clear,
    // ReadItems or Assign from another list.
    return *m_items[size_t(index)];
}

const TmsMailAddress &TmsAddressList::Item(int index) const
{
    return const_cast<TmsAddressList *>(this)->Item(index);
}

int TmsAddressList::Add(TmsMailAddress *address)
{
    m_items.emplace_back(address);
    return Count() - 1;
}

void TmsAddressList::AddAddress(const QString &address, const QString &name)
{
    m_items.push_back(std::make_unique<TmsMailAddress>(address, name));
}

void TmsAddressList::Assign(const TPersistent &source)
{
    const auto *other = dynamic_cast<const TmsAddressList *>(&source);
    if (!other)
        AssignError(source);
    // Without this check, Clear would destroy the very entries about to be copied.
    if (other == this)
        return;
    Clear();
    for (const auto &entry : other->m_items) {
        auto copy = std::make_unique<TmsMailAddress>();
        copy->Assign(*entry);
        m_items.push_back(std::move(copy));
    }
}

void TmsAddressList::WriteItems(QDataStream &out) const
{
    ComponentStream::writeListBegin(out);
    for (const auto &entry : m_items) {
        ComponentStream::writeString(out, entry->Name());
        ComponentStream::writeString(out, entry->Address());
    }
    ComponentStream::writeListEnd(out);
}

void TmsAddressList::ReadItems(QDataStream &in)
{
    ComponentStream::readListBegin(in);
    std::vector<std::unique_ptr<TmsMailAddress>> items;
    while (!ComponentStream::atListEnd(in)) {
        // The name is stored first, although the constructor takes the address first.
        const QString name = ComponentStream::readString(in);
        const QString address = ComponentStream::readString(in);
        items.push_back(std::make_unique<TmsMailAddress>(address, name));
    }
    // Replaced only after the whole list was read, so an exception on the way leaves the old
    // entries untouched.
    m_items = std::move(items);
}
