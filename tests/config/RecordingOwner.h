#pragma once

#include "core/config/ConfigurationOwner.h"
#include "core/smtp/SmtpPasswords.h"

#include <QList>

// An owner of the configuration dialog that is no window: it records what the dialog hands back.
class RecordingOwner : public ConfigurationOwner
{
public:
    MailSettings InForce;
    QList<MailSettings> Taken;
    SmtpPasswords Store;

    MailSettings settingsInForce() const override { return InForce; }
    void takeSettings(const MailSettings &edited) override { Taken << edited; }
    SmtpPasswords &Passwords() override { return Store; }
    quint16 smtpDefaultPort() const override { return 25; }
    int smtpTimeOut() const override { return 5; }
};
