#pragma once

#include "platform/IniFile.h"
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
};

// One remembered subject with its text file and attachment.
struct SubjectEntry
{
    QString Subject;
    QString Textfile;
    QString Attachment;
};

// The program's settings file: its keys, defaults, histories and the order in which
// they are read and written. Each operation opens and closes the file; writes throw
// EIniFileException ("Unable to write to %s") and stop at the failing key.
class SettingsFile
{
public:
    static const QString DefaultServer;
    static constexpr int MaxHistoryRead = 10;
    static constexpr int MaxShortText = 255;

    explicit SettingsFile(const QString &path);

    const QString &path() const { return m_ini.fileName(); }

    // "Server" to "FieldInfo", in that order, with their defaults; sender cut to 255; then
    // "Security" ("none" when missing or not one of its values) and "Username".
    MailSettings readSettings() const;
    // Writes the eight keys of "Settings" in the order they are read, then "Security" and "Username".
    void writeSettings(const MailSettings &settings);

    // "Subjects" 1..10 with "Textfiles"/"Attachments", up to the first empty subject.
    QList<SubjectEntry> readSubjects() const;
    // "Sql" 1..10, up to the first empty statement.
    QStringList readSqlHistory() const;

    // "Subjects", "Textfiles", "Attachments" n for n = 1..count, in that order per n.
    void writeSubjects(const QList<SubjectEntry> &subjects);
    void writeSqlHistory(const QStringList &statements);
    void writeLastFiles(const QString &textFile, const QString &attachmentFile);

    // "Logwindow" integers.
    int readLogWindowValue(const QString &key, int defaultValue) const;

    IniFile &ini() { return m_ini; }

private:
    IniFile m_ini;
};
