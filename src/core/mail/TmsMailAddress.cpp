/*
 * Keeps a display name and an address, both cut to the short text length. The domain is converted
 * to ASCII before the cut, so the limit applies to the converted form.
 */
#include "mail/TmsMailAddress.h"

#include "mail/MailEnums.h"
#include "mail/MailboxSyntax.h"

TmsMailAddress::TmsMailAddress(const QString &address, const QString &name)
    : m_name(ShortText::cut(name)), m_address(ShortText::cut(MailboxSyntax::withAsciiDomain(address)))
{
}

void TmsMailAddress::SetName(const QString &name) { m_name = ShortText::cut(name); }

void TmsMailAddress::SetAddress(const QString &address)
{
    m_address = ShortText::cut(MailboxSyntax::withAsciiDomain(address));
}

void TmsMailAddress::Assign(const TPersistent &source)
{
    const auto *other = dynamic_cast<const TmsMailAddress *>(&source);
    if (!other)
        AssignError(source);
    // Copied as they are, because the source's setters already converted and cut them.
    m_name = other->m_name;
    m_address = other->m_address;
}
