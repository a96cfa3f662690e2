#pragma once

#include "core/settings/Settings.h"

#include <QtGlobal>

class SmtpPasswords;

// The side the configuration dialog edits the settings for. Each showing starts from a
// copy of the values in force; only "Ok" hands the edited copy back.
class ConfigurationOwner
{
public:
    virtual ~ConfigurationOwner() = default;

    // The mail and database settings in force.
    virtual MailSettings settingsInForce() const = 0;
    // Takes the edited copy: applies it and writes it to the settings file. A key that
    // cannot be written raises EIniFileException.
    virtual void takeSettings(const MailSettings &edited) = 0;
    // The session's passwords: a connection test reads them, "Ok" stores a typed one.
    virtual SmtpPasswords &Passwords() = 0;
    // The default port and time-out (seconds) of the SMTP client in force, for a connection test.
    virtual quint16 smtpDefaultPort() const = 0;
    virtual int smtpTimeOut() const = 0;
};
