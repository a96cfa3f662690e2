#pragma once

#include "smtp/SmtpSecurity.h"

#include <QList>
#include <QString>
#include <QStringList>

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
    // "ListUnsubscribe": mailto: and https: addresses with placeholders; empty: no header.
    QString ListUnsubscribe;
    // "HtmlPart" (1 or 0): a formatted mail text goes out with an HTML alternative to its plain text.
    bool HtmlPart = true;

    friend bool operator==(const MailSettings &a, const MailSettings &b)
    {
        return a.Server == b.Server && a.SenderName == b.SenderName && a.SenderAddress == b.SenderAddress
            && a.Datasource == b.Datasource && a.FieldFirstname == b.FieldFirstname
            && a.FieldLastname == b.FieldLastname && a.FieldEmail == b.FieldEmail && a.FieldInfo == b.FieldInfo
            && a.Security == b.Security && a.Username == b.Username && a.WriteBackSql == b.WriteBackSql
            && a.FieldAttachment == b.FieldAttachment && a.AttachmentFolder == b.AttachmentFolder
            && a.ListUnsubscribe == b.ListUnsubscribe && a.HtmlPart == b.HtmlPart;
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
