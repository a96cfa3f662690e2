/*
 * Builds the address entries and streams them as pairs of strings between list marks. Writing and
 * reading must keep the same order, name before address, although the entry's constructor takes
 * the address first.
 */
#include "mail/TmsAddressList.h"

#include "mail/ComponentStream.h"

void TmsAddressList::AddAddress(const QString &address, const QString &name)
{
    m_items.push_back(std::make_unique<TmsMailAddress>(address, name));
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
    // Filled aside and moved in at the end, so an exception midway leaves the old entries.
    std::vector<std::unique_ptr<TmsMailAddress>> items;
    while (!ComponentStream::atListEnd(in)) {
        const QString name = ComponentStream::readString(in);
        const QString address = ComponentStream::readString(in);
        items.push_back(std::make_unique<TmsMailAddress>(address, name));
    }
    m_items = std::move(items);
}
