#pragma once

#include "core/smtp/SmtpSecurity.h"

#include <QString>

// The mailbox that bounces, complaints and unsubscribe requests arrive in (section "Mailbox").
// The password is never kept in the settings file.
struct MailboxSettings
{
    QString Host;
    // 0: 993 for TLS, 143 otherwise.
    int Port = 0;
    SmtpSecurity Security = SmtpSecurity::Tls;
    QString Username;
    QString Folder = QStringLiteral("INBOX");
    // Where processed messages are moved; empty: they stay, flagged as processed.
    QString ProcessedFolder;

    // The port a connection uses.
    int PortInUse() const { return Port > 0 ? Port : (Security == SmtpSecurity::Tls ? 993 : 143); }

    friend bool operator==(const MailboxSettings &a, const MailboxSettings &b)
    {
        return a.Host == b.Host && a.Port == b.Port && a.Security == b.Security && a.Username == b.Username
            && a.Folder == b.Folder && a.ProcessedFolder == b.ProcessedFolder;
    }
};

// When an address gets no more mail (section "Suppression").
struct SuppressionSettings
{
    // An SQL statement whose first column holds the database's own opt-out addresses; empty: none.
    QString Statement;
    // Soft bounces within SoftBounceDays that suppress an address.
    int SoftBounces = 3;
    int SoftBounceDays = 30;
    // Run on the data source for each suppressing event, with bound parameters address, reason,
    // time; empty: none.
    QString WriteBack;

    friend bool operator==(const SuppressionSettings &a, const SuppressionSettings &b)
    {
        return a.Statement == b.Statement && a.SoftBounces == b.SoftBounces && a.SoftBounceDays == b.SoftBounceDays
            && a.WriteBack == b.WriteBack;
    }
};

// What the mailings' audience tells back: the bounce address of section "Settings" (its local
// part gets "+TOKEN" for the envelope sender), the mailbox and the suppression rules.
struct AudienceSettings
{
    QString BounceAddress;
    MailboxSettings Mailbox;
    SuppressionSettings Suppression;

    friend bool operator==(const AudienceSettings &a, const AudienceSettings &b)
    {
        return a.BounceAddress == b.BounceAddress && a.Mailbox == b.Mailbox && a.Suppression == b.Suppression;
    }
    friend bool operator!=(const AudienceSettings &a, const AudienceSettings &b) { return !(a == b); }
};
