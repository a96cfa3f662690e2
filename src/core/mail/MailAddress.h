#pragma once

#include "core/mail/Assignable.h"

// One person's mail address: a display name and the bare mailbox address.
class MailAddress : public Assignable
{
public:
    MailAddress() = default;
    MailAddress(const QString &address, const QString &name);

    const QString &Name() const { return m_name; }
    // Stores the display name, cut to 255 characters.
    void SetName(const QString &name);
    const QString &Address() const { return m_address; }
    // Stores the mailbox address (no angle brackets), cut to 255 characters, a domain of
    // non-ASCII labels in the ASCII form it travels in (see MailboxSyntax::withAsciiDomain).
    void SetAddress(const QString &address);

    void Assign(const Assignable &source) override;
    QString ClassName() const override { return QStringLiteral("TmsMailAddress"); }

private:
    QString m_name;
    QString m_address;
};
