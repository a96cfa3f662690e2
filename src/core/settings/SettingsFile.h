#pragma once

#include "core/settings/Settings.h"
#include "core/platform/IniFile.h"

#include <optional>

// The program's settings file: its keys, defaults, histories and the order in which
// they are read and written. Each operation opens and closes the file; writes throw
// EIniFileException ("Unable to write to %s") and stop at the failing key.
class SettingsFile
{
public:
    static const QString DefaultServer;
    static constexpr int MaxHistoryRead = 10;
    static constexpr int MaxShortText = 255;
    static constexpr int MaxServers = 32;
    static constexpr int MaxServerWeight = 1000;

    explicit SettingsFile(const QString &path);

    const QString &path() const { return m_ini.fileName(); }

    // The whole value: readSettings, readSubjects, readSqlHistory and the two last files.
    // A missing or unreadable file, section or key gives its default; nothing is changed.
    Settings read() const;
    // The histories and last files, as at the end of a session: writeSubjects,
    // writeSqlHistory, writeLastFiles. The "Settings" keys are written by writeSettings.
    void writeHistories(const Settings &settings);

    // "Server" to "FieldInfo", in that order, with their defaults; sender cut to 255; then
    // "Security" ("none" when missing or not one of its values), "Username", "WriteBack",
    // "FieldAttachment", "AttachmentFolder", "ListUnsubscribe" (empty when missing) and "HtmlPart"
    // (default 1); then section "Delivery".
    MailSettings readSettings() const;
    // Writes the eight keys of "Settings" in the order they are read, then "Security", "Username",
    // "WriteBack", the three of personal attachments and List-Unsubscribe and "HtmlPart" (those
    // five only when set — HtmlPart: when 0 — or already in the file), then section "Delivery".
    void writeSettings(const MailSettings &settings);

    // Section "Servers" 1..MaxServers up to the first empty entry, each with its own section
    // "Server N" (Security, Username, Weight 1..MaxServerWeight, Connections 0..16; a missing key
    // takes the main server's value).
    QList<SubmissionServer> readServers() const;
    // Writes them back; the keys of a server's own section only when set or already there.
    void writeServers(const QList<SubmissionServer> &servers);

    // Section "Delivery": its keys with their defaults, each value brought into its range.
    DeliveryOptions readDelivery() const;
    void writeDelivery(const DeliveryOptions &delivery);

    // "Subjects" 1..10 with "Textfiles"/"Attachments", up to the first empty subject.
    QList<SubjectEntry> readSubjects() const;
    // "Sql" 1..10, up to the first empty statement.
    QStringList readSqlHistory() const;

    // "Subjects", "Textfiles", "Attachments" n for n = 1..count, in that order per n.
    void writeSubjects(const QList<SubjectEntry> &subjects);
    void writeSqlHistory(const QStringList &statements);
    void writeLastFiles(const QString &textFile, const QString &attachmentFile);

    // "ToolbarText" of "Settings" (1 or 0): the tool bar shows text beside its icons. Missing: nullopt.
    std::optional<bool> readToolbarText() const;
    // Written once switched on or when the file has the key, so that other files keep their layout.
    void writeToolbarText(bool on);

    // "Logwindow" integers.
    int readLogWindowValue(const QString &key, int defaultValue) const;

    IniFile &ini() { return m_ini; }

private:
    IniFile m_ini;
};
