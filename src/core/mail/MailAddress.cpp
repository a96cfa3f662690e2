/*
 * Keeps a display name and a mailbox address, both cut to the ShortText limit on the way in.
 */
#include "core/mail/MailAddress.h"

#include "core/mail/MailEnums.h"
#include "core/mail/MailboxSyntax.h"

MailAddress::MailAddress(const QString &address, const QString &name)
    : m_name(ShortText::cut(name)), m_address(ShortText::cut(MailboxSyntax::withAsciiDomain(address)))
{
}

void MailAddress::SetName(const QString &name) { m_name = ShortText::cut(name); }

void MailAddress::SetAddress(const QString &address)
{
    // The domain is converted before the cut, so the limit counts the ASCII form.
    m_address = ShortText::cut(MailboxSyntax::withAsciiDomain(address));
}

void MailAddress::Assign(const Assignable &source)
{
    const auto *other = dynamic_cast<const MailAddress *>(&source);
    if (!other)
        AssignError(source);
    // Already converted and cut in the source, so copied unchanged.
    m_name = other->m_name;
    m_address = other->m_address;
}
