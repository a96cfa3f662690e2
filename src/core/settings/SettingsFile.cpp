/*
 * Translates the program's settings between their structs and the sections of an INI file. Reading
 * fills in defaults and brings numbers into range; writing falls into separate parts, so that the
 * histories can be saved without touching the mail settings. Lists are stored under the keys 1, 2,
 * 3 and so on, and the first empty entry ends them. Optional keys follow one rule throughout: they
 * are written when their value is in use or when the file already has them, because an old value
 * left in place would be read again.
 */
#include "core/settings/SettingsFile.h"

#include "core/settings/AudienceSettingsFile.h"

#include <utility>

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kSubjects = QStringLiteral("Subjects");
const QString kTextfiles = QStringLiteral("Textfiles");
const QString kAttachments = QStringLiteral("Attachments");
const QString kSql = QStringLiteral("Sql");
const QString kLogwindow = QStringLiteral("Logwindow");
const QString kDelivery = QStringLiteral("Delivery");
const QString kDkim = QStringLiteral("DKIM");
const QString kServers = QStringLiteral("Servers");

// The section of server n's own values.
QString serverSection(int n)
{
    // Server 2, for example, has its address under key "2" of "Servers" and its other values in
    // the section "Server 2".
    return QStringLiteral("Server %1").arg(n);
}

} // namespace

const QString SettingsFile::DefaultServer = QStringLiteral("localhost");

SettingsFile::SettingsFile(const QString &path) : m_ini(path) {}

Settings SettingsFile::read() const
{
    Settings s;
    s.Mail = readSettings();
    s.Subjects = readSubjects();
    s.SqlHistory = readSqlHistory();
    s.LastTextFile = m_ini.readString(kSettings, QStringLiteral("LastTextFile"), QString());
    s.LastAttachmentFile = m_ini.readString(kSettings, QStringLiteral("LastAttachmentFile"), QString());
    return s;
}

// Stores everything in Settings except its Mail part, which goes through writeSettings.
void SettingsFile::writeHistories(const Settings &s)
{
    writeSubjects(s.Subjects);
    writeSqlHistory(s.SqlHistory);
    writeLastFiles(s.LastTextFile, s.LastAttachmentFile);
}

MailSettings SettingsFile::readSettings() const
{
    MailSettings s;
    s.Server = m_ini.readString(kSettings, QStringLiteral("Server"), DefaultServer);
    // Name and address are cut to MaxShortText characters here, so saving the settings after
    // reading them stores the shortened text.
    s.SenderName = m_ini.readString(kSettings, QStringLiteral("Sendername"), QString()).left(MaxShortText);
    s.SenderAddress = m_ini.readString(kSettings, QStringLiteral("Senderaddress"), QString()).left(MaxShortText);
    s.Datasource = m_ini.readString(kSettings, QStringLiteral("Datasource"), QStringLiteral("Mailing"));
    s.FieldFirstname = m_ini.readString(kSettings, QStringLiteral("FieldFirstname"), QStringLiteral("Firstname"));
    s.FieldLastname = m_ini.readString(kSettings, QStringLiteral("FieldLastname"), QStringLiteral("Lastname"));
    s.FieldEmail = m_ini.readString(kSettings, QStringLiteral("FieldEmail"), QStringLiteral("EMail"));
    s.FieldInfo = m_ini.readString(kSettings, QStringLiteral("FieldInfo"), QStringLiteral("Info"));
    // A missing key and a word that fromText does not know both end as None, whereas the mailbox's
    // security falls back to TLS.
    s.Security = SmtpSecurityRules::fromText(m_ini.readString(kSettings, QStringLiteral("Security"), QStringLiteral("none")))
                     .value_or(SmtpSecurity::None);
    s.Username = m_ini.readString(kSettings, QStringLiteral("Username"), QString());
    s.WriteBackSql = m_ini.readString(kSettings, QStringLiteral("WriteBack"), QString());
    s.FieldAttachment = m_ini.readString(kSettings, QStringLiteral("FieldAttachment"), QString());
    s.AttachmentFolder = m_ini.readString(kSettings, QStringLiteral("AttachmentFolder"), QString());
    // Up to 2 GB in the number a megabyte count can hold; a value below 1 is taken as 1.
    s.AttachmentMaxMB = qBound(1, m_ini.readInteger(kSettings, QStringLiteral("AttachmentMaxMB"), MailSettings::DefaultAttachmentMaxMB), 1 << 20);
    s.ListUnsubscribe = m_ini.readString(kSettings, QStringLiteral("ListUnsubscribe"), QString());
    // Any number other than 0 switches the part on, and so does a missing key.
    s.HtmlPart = m_ini.readInteger(kSettings, QStringLiteral("HtmlPart"), 1) != 0;
    s.Delivery = readDelivery();
    // AudienceSettingsFile takes a writable IniFile because it can also write, while this method
    // is const. The cast bridges the two, and only read() may be called on this object, since it
    // does nothing but look keys up.
    s.Audience = AudienceSettingsFile(const_cast<IniFile &>(m_ini)).read();
    s.Dkim.Domain = m_ini.readString(kDkim, QStringLiteral("Domain"), QString());
    s.Dkim.Selector = m_ini.readString(kDkim, QStringLiteral("Selector"), QString());
    s.Dkim.KeyFile = m_ini.readString(kDkim, QStringLiteral("KeyFile"), QString());
    s.Servers = readServers();
    return s;
}

void SettingsFile::writeSettings(const MailSettings &s)
{
    // The keys from here to Username are written on every save, even when empty, so any saved file
    // has them. The keys after them depend on their value or on being in the file already.
    m_ini.writeString(kSettings, QStringLiteral("Server"), s.Server);
    m_ini.writeString(kSettings, QStringLiteral("Sendername"), s.SenderName);
    m_ini.writeString(kSettings, QStringLiteral("Senderaddress"), s.SenderAddress);
    m_ini.writeString(kSettings, QStringLiteral("Datasource"), s.Datasource);
    m_ini.writeString(kSettings, QStringLiteral("FieldFirstname"), s.FieldFirstname);
    m_ini.writeString(kSettings, QStringLiteral("FieldLastname"), s.FieldLastname);
    m_ini.writeString(kSettings, QStringLiteral("FieldEmail"), s.FieldEmail);
    m_ini.writeString(kSettings, QStringLiteral("FieldInfo"), s.FieldInfo);
    m_ini.writeString(kSettings, QStringLiteral("Security"), SmtpSecurityRules::toText(s.Security));
    m_ini.writeString(kSettings, QStringLiteral("Username"), s.Username);
    // Only a file that uses write-back gets its key: every other file keeps its layout.
    if (!s.WriteBackSql.isEmpty() || m_ini.hasKey(kSettings, QStringLiteral("WriteBack")))
        m_ini.writeString(kSettings, QStringLiteral("WriteBack"), s.WriteBackSql);
    // Files of earlier versions gain these keys only once they are used.
    for (const auto &[key, value] : {std::pair{QStringLiteral("FieldAttachment"), s.FieldAttachment},
                                     std::pair{QStringLiteral("AttachmentFolder"), s.AttachmentFolder},
                                     std::pair{QStringLiteral("ListUnsubscribe"), s.ListUnsubscribe}}) {
        // Clearing a value has to reach the file too: once FieldAttachment is stored, an empty
        // text must overwrite it, or the old column name would come back at the next start.
        if (!value.isEmpty() || m_ini.hasKey(kSettings, key))
            m_ini.writeString(kSettings, key, value);
    }
    if (s.AttachmentMaxMB != MailSettings::DefaultAttachmentMaxMB || m_ini.hasKey(kSettings, QStringLiteral("AttachmentMaxMB")))
        m_ini.writeInteger(kSettings, QStringLiteral("AttachmentMaxMB"), s.AttachmentMaxMB);
    // Written once switched off, so that a file that never had it keeps its layout.
    if (!s.HtmlPart || m_ini.hasKey(kSettings, QStringLiteral("HtmlPart")))
        m_ini.writeInteger(kSettings, QStringLiteral("HtmlPart"), s.HtmlPart ? 1 : 0);
    writeDelivery(s.Delivery);
    AudienceSettingsFile(m_ini).write(s.Audience);
    writeServers(s.Servers);
    // The section appears once signing is set up.
    for (const auto &[key, value] : {std::pair{QStringLiteral("Domain"), s.Dkim.Domain},
                                     std::pair{QStringLiteral("Selector"), s.Dkim.Selector},
                                     std::pair{QStringLiteral("KeyFile"), s.Dkim.KeyFile}}) {
        // The three keys go together: a domain alone also writes an empty Selector and KeyFile.
        // When all three are cleared, Wanted() is false, and only the keys already in the file are
        // overwritten with empty text.
        if (s.Dkim.Wanted() || m_ini.hasKey(kDkim, key))
            m_ini.writeString(kDkim, key, value);
    }
}

// Reads the numbered servers in order, each with the values of its own section.
QList<SubmissionServer> SettingsFile::readServers() const
{
    QList<SubmissionServer> servers;
    for (int n = 1; n <= MaxServers; ++n) {
        SubmissionServer server;
        server.Server = m_ini.readString(kServers, QString::number(n), QString());
        // A gap ends the list: with entries 1, 2 and 4 in the file, two servers are read.
        // writeServers relies on this to shorten a list.
        if (server.Server.isEmpty())
            break;
        const QString section = serverSection(n);
        const QString security = m_ini.readString(section, QStringLiteral("Security"), QString());
        // Security stays unset when the key is missing or empty, and also when fromText does not
        // know the word; unset means that the main server's security applies.
        if (!security.isEmpty())
            server.Security = SmtpSecurityRules::fromText(security);
        server.Username = m_ini.readString(section, QStringLiteral("Username"), QString());
        // Weight has a floor of 1, so a 0 in the file counts as 1. Connections may stay 0, which
        // stands for the main server's number, and 40 would be cut to 16.
        server.Weight = qBound(1, m_ini.readInteger(section, QStringLiteral("Weight"), 1), MaxServerWeight);
        server.Connections = qBound(0, m_ini.readInteger(section, QStringLiteral("Connections"), 0), DeliveryOptions::MaxConnections);
        servers << server;
    }
    return servers;
}

// Writes the list from key 1 on and closes it behind the last server. Each server needs a
// non-empty address, because readServers would stop at an empty one and drop those after it.
void SettingsFile::writeServers(const QList<SubmissionServer> &servers)
{
    // Keys are never deleted: a list that got shorter ends with an empty entry.
    for (int i = 0; i < servers.size(); ++i) {
        const SubmissionServer &server = servers[i];
        const int n = i + 1;
        m_ini.writeString(kServers, QString::number(n), server.Server);
        const QString section = serverSection(n);
        const auto write = [this, &section](const QString &key, const QString &value, bool wanted) {
            // A section can still hold values of a server that had this number before. Overwriting
            // existing keys even with defaults keeps a new server 2 from taking over the old one's
            // user name or weight.
            if (wanted || m_ini.hasKey(section, key))
                m_ini.writeString(section, key, value);
        };
        // An unset security is written as empty text over an existing key, which readServers takes
        // as unset again.
        write(QStringLiteral("Security"), server.Security ? SmtpSecurityRules::toText(*server.Security) : QString(), server.Security.has_value());
        write(QStringLiteral("Username"), server.Username, !server.Username.isEmpty());
        write(QStringLiteral("Weight"), QString::number(server.Weight), server.Weight != 1);
        write(QStringLiteral("Connections"), QString::number(server.Connections), server.Connections != 0);
    }
    // Emptying this one key is enough. Going from three servers to one empties key 2 and leaves 3
    // behind, out of reach. If the list later grows to two, key 3 is the next one, is found filled
    // and is emptied then.
    const QString next = QString::number(servers.size() + 1);
    if (!m_ini.readString(kServers, next, QString()).isEmpty())
        m_ini.writeString(kServers, next, QString());
}

DeliveryOptions SettingsFile::readDelivery() const
{
    const DeliveryOptions defaults;
    DeliveryOptions d;
    d.MessagesPerConnection = m_ini.readInteger(kDelivery, QStringLiteral("MessagesPerConnection"), defaults.MessagesPerConnection);
    d.Connections = m_ini.readInteger(kDelivery, QStringLiteral("Connections"), defaults.Connections);
    d.PerMinute = m_ini.readInteger(kDelivery, QStringLiteral("PerMinute"), defaults.PerMinute);
    d.PerHour = m_ini.readInteger(kDelivery, QStringLiteral("PerHour"), defaults.PerHour);
    d.Retries = m_ini.readInteger(kDelivery, QStringLiteral("Retries"), defaults.Retries);
    d.RetryDelay = m_ini.readInteger(kDelivery, QStringLiteral("RetryDelay"), defaults.RetryDelay);
    d.PauseAfterFailures = m_ini.readInteger(kDelivery, QStringLiteral("PauseAfterFailures"), defaults.PauseAfterFailures);
    // The numbers are taken from the file unchecked and brought into range together: 40
    // connections become 16, a RetryDelay of 0 becomes 1 second, and a negative limit becomes 0,
    // which is no limit.
    return d.Bounded();
}

void SettingsFile::writeDelivery(const DeliveryOptions &d)
{
    // A key at its default is left out of a file that never had it: the files of users who
    // keep the classic delivery stay as they were.
    const DeliveryOptions defaults;
    const auto write = [this](const QString &key, int value, int defaultValue) {
        // Going back from 4 connections to the default 1 must still be written, since the 4 in the
        // file would otherwise be read again.
        if (value != defaultValue || m_ini.hasKey(kDelivery, key))
            m_ini.writeInteger(kDelivery, key, value);
    };
    write(QStringLiteral("MessagesPerConnection"), d.MessagesPerConnection, defaults.MessagesPerConnection);
    write(QStringLiteral("Connections"), d.Connections, defaults.Connections);
    write(QStringLiteral("PerMinute"), d.PerMinute, defaults.PerMinute);
    write(QStringLiteral("PerHour"), d.PerHour, defaults.PerHour);
    write(QStringLiteral("Retries"), d.Retries, defaults.Retries);
    write(QStringLiteral("RetryDelay"), d.RetryDelay, defaults.RetryDelay);
    write(QStringLiteral("PauseAfterFailures"), d.PauseAfterFailures, defaults.PauseAfterFailures);
}

// Joins three sections by number: key 2 of "Subjects", "Textfiles" and "Attachments" makes the
// second entry.
QList<SubjectEntry> SettingsFile::readSubjects() const
{
    QList<SubjectEntry> subjects;
    for (int n = 1; n <= MaxHistoryRead; ++n) {
        const QString key = QString::number(n);
        const QString subject = m_ini.readString(kSubjects, key, QString());
        // Only the subject decides where the list ends; an entry without a text file or attachment
        // is still read, with that field empty.
        if (subject.isEmpty())
            break;
        subjects.append({subject, m_ini.readString(kTextfiles, key, QString()),
                         m_ini.readString(kAttachments, key, QString())});
    }
    return subjects;
}

// Works like readSubjects with a single section: it stops at the first empty statement or after
// MaxHistoryRead entries.
QStringList SettingsFile::readSqlHistory() const
{
    QStringList statements;
    for (int n = 1; n <= MaxHistoryRead; ++n) {
        const QString statement = m_ini.readString(kSql, QString::number(n), QString());
        if (statement.isEmpty())
            break;
        statements << statement;
    }
    return statements;
}

void SettingsFile::writeSubjects(const QList<SubjectEntry> &subjects)
{
    for (int i = 0; i < subjects.size(); ++i) {
        const QString key = QString::number(i + 1);
        // All three keys are written even when a field is empty. Entries change their numbers as
        // the history moves, and a skipped attachment would leave the one of the entry that had
        // this number before.
        m_ini.writeString(kSubjects, key, subjects[i].Subject);
        m_ini.writeString(kTextfiles, key, subjects[i].Textfile);
        m_ini.writeString(kAttachments, key, subjects[i].Attachment);
    }
}

void SettingsFile::writeSqlHistory(const QStringList &statements)
{
    // The list counts from 0 and the keys from 1, which is where readSqlHistory starts.
    for (int i = 0; i < statements.size(); ++i)
        m_ini.writeString(kSql, QString::number(i + 1), statements[i]);
}

void SettingsFile::writeLastFiles(const QString &textFile, const QString &attachmentFile)
{
    m_ini.writeString(kSettings, QStringLiteral("LastTextFile"), textFile);
    m_ini.writeString(kSettings, QStringLiteral("LastAttachmentFile"), attachmentFile);
}

std::optional<bool> SettingsFile::readToolbarText() const
{
    // Tells "never stored" from "switched off", so that the caller can choose its own default for
    // a file without the key.
    if (!m_ini.hasKey(kSettings, QStringLiteral("ToolbarText")))
        return std::nullopt;
    return m_ini.readInteger(kSettings, QStringLiteral("ToolbarText"), 0) != 0;
}

void SettingsFile::writeToolbarText(bool on)
{
    // Switching the text off in a file without the key writes nothing, and readToolbarText goes on
    // returning nullopt there; with the key present, a 0 is stored.
    if (on || m_ini.hasKey(kSettings, QStringLiteral("ToolbarText")))
        m_ini.writeInteger(kSettings, QStringLiteral("ToolbarText"), on ? 1 : 0);
}

// The caller names the key and its default; this method only ties them to the "Logwindow" section
// and does not check the range of the number.
int SettingsFile::readLogWindowValue(const QString &key, int defaultValue) const
{
    return m_ini.readInteger(kLogwindow, key, defaultValue);
}
