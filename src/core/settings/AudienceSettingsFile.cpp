/*
 * Maps the audience settings to keys of the settings file and back. Reading repairs what it finds:
 * values are trimmed, bounded or replaced by defaults, so the caller gets usable numbers and a
 * folder name even from a file edited by hand. Writing stores the values as they are given and
 * decides key by key whether the file needs the entry. Both directions take their defaults from a
 * default-constructed AudienceSettings, except for a few literals in read() that have to agree
 * with it.
 */
#include "core/settings/AudienceSettingsFile.h"

#include "core/platform/IniFile.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kMailbox = QStringLiteral("Mailbox");
const QString kSuppression = QStringLiteral("Suppression");

} // namespace

AudienceSettings AudienceSettingsFile::read() const
{
    const AudienceSettings defaults;
    AudienceSettings s;
    s.BounceAddress = m_ini.readString(kSettings, QStringLiteral("BounceAddress"), QString()).trimmed();
    MailboxSettings &m = s.Mailbox;
    m.Host = m_ini.readString(kMailbox, QStringLiteral("Host"), QString()).trimmed();
    // A number out of range is moved to the nearest end: 70000 becomes 65535, and -5 becomes 0,
    // which PortInUse() turns into 993 or 143 depending on the security.
    m.Port = qBound(0, m_ini.readInteger(kMailbox, QStringLiteral("Port"), 0), 65535);
    m.Security = SmtpSecurityRules::fromText(m_ini.readString(kMailbox, QStringLiteral("Security"), QStringLiteral("tls")))
                     .value_or(SmtpSecurity::Tls);
    m.Username = m_ini.readString(kMailbox, QStringLiteral("Username"), QString());
    m.Folder = m_ini.readString(kMailbox, QStringLiteral("Folder"), defaults.Mailbox.Folder);
    // A key that is present but blank would otherwise leave the mailbox without a folder to open.
    if (m.Folder.trimmed().isEmpty())
        m.Folder = defaults.Mailbox.Folder;
    m.ProcessedFolder = m_ini.readString(kMailbox, QStringLiteral("ProcessedFolder"), QString());
    SuppressionSettings &p = s.Suppression;
    p.Statement = m_ini.readString(kSuppression, QStringLiteral("Statement"), QString());
    p.SoftBounces = m_ini.readInteger(kSuppression, QStringLiteral("SoftBounces"), defaults.Suppression.SoftBounces);
    // A count below 1 goes back to the default, not to the nearest valid number: 0 gives 3, not 1.
    // The days below follow the same rule, where 0 gives 30.
    if (p.SoftBounces < 1)
        p.SoftBounces = defaults.Suppression.SoftBounces;
    p.SoftBounceDays = m_ini.readInteger(kSuppression, QStringLiteral("SoftBounceDays"), defaults.Suppression.SoftBounceDays);
    if (p.SoftBounceDays < 1)
        p.SoftBounceDays = defaults.Suppression.SoftBounceDays;
    p.WriteBack = m_ini.readString(kSuppression, QStringLiteral("WriteBack"), QString());
    return s;
}

void AudienceSettingsFile::write(const AudienceSettings &s)
{
    const AudienceSettings defaults;
    const auto text = [this](const QString &section, const QString &key, const QString &value, const QString &defaultValue) {
        // The test for an existing key matters when a value returns to its default. With
        // SoftBounces=5 in the file and 3 to be stored, skipping the default would leave the 5 in
        // force; in a file without the key, 3 is not written at all.
        if (value != defaultValue || m_ini.hasKey(section, key))
            m_ini.writeString(section, key, value);
    };
    const auto number = [this](const QString &section, const QString &key, int value, int defaultValue) {
        if (value != defaultValue || m_ini.hasKey(section, key))
            m_ini.writeInteger(section, key, value);
    };
    text(kSettings, QStringLiteral("BounceAddress"), s.BounceAddress, defaults.BounceAddress);
    text(kMailbox, QStringLiteral("Host"), s.Mailbox.Host, defaults.Mailbox.Host);
    number(kMailbox, QStringLiteral("Port"), s.Mailbox.Port, defaults.Mailbox.Port);
    // Security is compared and stored as its word, the form that read() hands to fromText.
    text(kMailbox, QStringLiteral("Security"), SmtpSecurityRules::toText(s.Mailbox.Security),
         SmtpSecurityRules::toText(defaults.Mailbox.Security));
    text(kMailbox, QStringLiteral("Username"), s.Mailbox.Username, defaults.Mailbox.Username);
    text(kMailbox, QStringLiteral("Folder"), s.Mailbox.Folder, defaults.Mailbox.Folder);
    text(kMailbox, QStringLiteral("ProcessedFolder"), s.Mailbox.ProcessedFolder, defaults.Mailbox.ProcessedFolder);
    text(kSuppression, QStringLiteral("Statement"), s.Suppression.Statement, defaults.Suppression.Statement);
    number(kSuppression, QStringLiteral("SoftBounces"), s.Suppression.SoftBounces, defaults.Suppression.SoftBounces);
    number(kSuppression, QStringLiteral("SoftBounceDays"), s.Suppression.SoftBounceDays, defaults.Suppression.SoftBounceDays);
    text(kSuppression, QStringLiteral("WriteBack"), s.Suppression.WriteBack, defaults.Suppression.WriteBack);
}
