#pragma once

#include "core/settings/AudienceSettings.h"

class IniFile;

// The keys of AudienceSettings in the settings file: "BounceAddress" in "Settings", section
// "Mailbox" ("Host", "Port", "Security", "Username", "Folder", "ProcessedFolder") and section
// "Suppression" ("Statement", "SoftBounces", "SoftBounceDays", "WriteBack"). A key is written only
// when it differs from its default or is in the file already, so older files keep their layout.
class AudienceSettingsFile
{
public:
    explicit AudienceSettingsFile(IniFile &ini) : m_ini(ini) {}

    // Missing keys give their defaults; a security that is none of its words gives "tls", numbers
    // below 1 give the default.
    AudienceSettings read() const;
    void write(const AudienceSettings &settings);

private:
    IniFile &m_ini;
};
