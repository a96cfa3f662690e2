#pragma once

#include "core/settings/AudienceSettings.h"
#include "core/smtp/SmtpSecurity.h"

#include <QList>
#include <QtGlobal>
#include <QString>
#include <QStringList>

#include <optional>

// How a run delivers its messages (section "Delivery"). The defaults are one message per
// connection over one connection, no rate limit, no retries and no pause: the classic run.
struct DeliveryOptions
{
    static constexpr int MaxConnections = 16;
    static constexpr int MaxRetries = 10;

    // Messages sent over one connection before a new one; 0 is no limit.
    int MessagesPerConnection = 1;
    // Connections at once, 1 to MaxConnections.
    int Connections = 1;
    // Messages per minute and per hour over any window of that length; 0 is no limit.
    int PerMinute = 0;
    int PerHour = 0;
    // Tries again after a temporary failure (4xx, no connection, a time-out) this many times.
    int Retries = 0;
    // Seconds before the first retry; each further one waits twice as long as the one before.
    int RetryDelay = 60;
    // Failures in a row after which the run asks whether to go on; 0 is never.
    int PauseAfterFailures = 0;

    // True for the classic run: one connection per message, nothing held back or repeated.
    bool Classic() const
    {
        return MessagesPerConnection == 1 && Connections == 1 && PerMinute == 0 && PerHour == 0 && Retries == 0
            && PauseAfterFailures == 0;
    }
    // The same values, each brought into its range.
    DeliveryOptions Bounded() const;

    friend bool operator==(const DeliveryOptions &a, const DeliveryOptions &b)
    {
        return a.MessagesPerConnection == b.MessagesPerConnection && a.Connections == b.Connections
            && a.PerMinute == b.PerMinute && a.PerHour == b.PerHour && a.Retries == b.Retries
            && a.RetryDelay == b.RetryDelay && a.PauseAfterFailures == b.PauseAfterFailures;
    }
};

inline DeliveryOptions DeliveryOptions::Bounded() const
{
    DeliveryOptions d = *this;
    d.MessagesPerConnection = qMax(0, d.MessagesPerConnection);
    d.Connections = qBound(1, d.Connections, MaxConnections);
    d.PerMinute = qMax(0, d.PerMinute);
    d.PerHour = qMax(0, d.PerHour);
    d.Retries = qBound(0, d.Retries, MaxRetries);
    d.RetryDelay = qMax(1, d.RetryDelay);
    d.PauseAfterFailures = qMax(0, d.PauseAfterFailures);
    return d;
}

// DKIM signing (section "DKIM"): the signing domain, the selector its public key is published
// under, and the private key file. All empty: messages go unsigned.
struct DkimSettings
{
    QString Domain;
    QString Selector;
    QString KeyFile;

    // True when any of the three is set: the messages are to be signed.
    bool Wanted() const { return !Domain.isEmpty() || !Selector.isEmpty() || !KeyFile.isEmpty(); }
    friend bool operator==(const DkimSettings &a, const DkimSettings &b)
    {
        return a.Domain == b.Domain && a.Selector == b.Selector && a.KeyFile == b.KeyFile;
    }
};

// One more submission server (sections "Servers" and "Server N"): its "host:port" and what it
// does not share with the main server. An empty Username or a Connections of 0 take the main
// server's values; so does Security when unset.
struct SubmissionServer
{
    QString Server;
    std::optional<SmtpSecurity> Security;
    QString Username;
    int Weight = 1;
    int Connections = 0;

    friend bool operator==(const SubmissionServer &a, const SubmissionServer &b)
    {
        return a.Server == b.Server && a.Security == b.Security && a.Username == b.Username && a.Weight == b.Weight
            && a.Connections == b.Connections;
    }
};

// The values of section "Settings" that the program reads at start-up.
struct MailSettings
{
    QString Server;
    QString SenderName;
    QString SenderAddress;
    QString Datasource;
    QString FieldFirstname;
    QString FieldLastname;
    QString FieldEmail;
    QString FieldInfo;
    // Secure submission: "Security" ("none", "starttls", "tls") and "Username". The password is
    // never kept in the settings file.
    SmtpSecurity Security = SmtpSecurity::None;
    QString Username;
    // "WriteBack": a statement run on the data source after each accepted recipient, with two
    // bound parameters: "?" 1 the time of sending, "?" 2 the address. Empty: none.
    QString WriteBackSql;
    // Personal attachments: "FieldAttachment" names the column with each recipient's file,
    // "AttachmentFolder" the folder relative paths start from and no file may leave.
    QString FieldAttachment;
    QString AttachmentFolder;
    // "AttachmentMaxMB": the largest personal attachment, in megabytes (MiB); 1 or more.
    static constexpr int DefaultAttachmentMaxMB = 25;
    int AttachmentMaxMB = DefaultAttachmentMaxMB;
    // "ListUnsubscribe": mailto: and https: addresses with placeholders; empty: no header.
    QString ListUnsubscribe;
    // "HtmlPart" (1 or 0): a formatted mail text goes out with an HTML alternative to its plain text.
    bool HtmlPart = true;
    // Section "Delivery".
    DeliveryOptions Delivery;
    // "BounceAddress", sections "Mailbox" and "Suppression".
    AudienceSettings Audience;
    // Section "DKIM".
    DkimSettings Dkim;
    // Sections "Servers" and "Server N": the servers a run spreads its messages over. Empty:
    // the one server of "Server".
    QList<SubmissionServer> Servers;

    friend bool operator==(const MailSettings &a, const MailSettings &b)
    {
        return a.Server == b.Server && a.SenderName == b.SenderName && a.SenderAddress == b.SenderAddress
            && a.Datasource == b.Datasource && a.FieldFirstname == b.FieldFirstname
            && a.FieldLastname == b.FieldLastname && a.FieldEmail == b.FieldEmail && a.FieldInfo == b.FieldInfo
            && a.Security == b.Security && a.Username == b.Username && a.WriteBackSql == b.WriteBackSql
            && a.FieldAttachment == b.FieldAttachment && a.AttachmentFolder == b.AttachmentFolder
            && a.AttachmentMaxMB == b.AttachmentMaxMB
            && a.ListUnsubscribe == b.ListUnsubscribe && a.HtmlPart == b.HtmlPart && a.Delivery == b.Delivery
            && a.Audience == b.Audience && a.Dkim == b.Dkim && a.Servers == b.Servers;
    }
    friend bool operator!=(const MailSettings &a, const MailSettings &b) { return !(a == b); }
};

// One remembered subject with its text file and attachment.
struct SubjectEntry
{
    QString Subject;
    QString Textfile;
    QString Attachment;

    friend bool operator==(const SubjectEntry &a, const SubjectEntry &b)
    {
        return a.Subject == b.Subject && a.Textfile == b.Textfile && a.Attachment == b.Attachment;
    }
};

// Everything the settings file keeps for the program: the mail and database settings,
// the subject and SQL histories and the two files of the last session. The settings file
// reads it whole; the configuration dialog edits a copy of its Mail part.
struct Settings
{
    MailSettings Mail;
    QList<SubjectEntry> Subjects;
    QStringList SqlHistory;
    QString LastTextFile;
    QString LastAttachmentFile;

    friend bool operator==(const Settings &a, const Settings &b)
    {
        return a.Mail == b.Mail && a.Subjects == b.Subjects && a.SqlHistory == b.SqlHistory
            && a.LastTextFile == b.LastTextFile && a.LastAttachmentFile == b.LastAttachmentFile;
    }
};
