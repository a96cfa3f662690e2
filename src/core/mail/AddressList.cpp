/*
 * Adds mail addresses to the owned list and stores or restores the list as name and address pairs
 * between list marks.
 */
#include "core/mail/AddressList.h"

#include "core/mail/ComponentStream.h"

void AddressList::AddAddress(const QString &address, const QString &name)
{
    m_items.push_back(std::make_unique<MailAddress>(address, name));
}

void AddressList::WriteItems(QDataStream &out) const
{
    ComponentStream::writeListBegin(out);
    for (const auto &entry : m_items) {
        // ReadItems takes the strings in this same order, name first, although MailAddress is
        // built address first.
        ComponentStream::writeString(out, entry->Name());
        ComponentStream::writeString(out, entry->Address());
    }
    ComponentStream::writeListEnd(out);
}

void AddressList::ReadItems(QDataStream &in)
{
    ComponentStream::readListBegin(in);
    // Collected apart, so an exception while reading leaves the present entries untouched.
    std::vector<std::unique_ptr<MailAddress>> items;
    while (!ComponentStream::atListEnd(in)) {
        const QString name = ComponentStream::readString(in);
        const QString address = ComponentStream::readString(in);
        items.push_back(std::make_unique<MailAddress>(address, name));
    }
    m_items = std::move(items);
}
