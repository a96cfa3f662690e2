#pragma once

#include "config/ConfigurationOwner.h"
#include "smtp/TSmtpPasswords.h"

#include <QList>

// An owner of the configuration dialog that is no window: it records what the dialog hands back.
class RecordingOwner : public ConfigurationOwner
{
public:
    MailSettings InForce;
    QList<MailSettings> Taken;
    TSmtpPasswords Store;

    MailSettings settingsInForce() const override { return InForce; }
    void takeSettings(const MailSettings &edited) override { Taken << edited; }
    TSmtpPasswords &Passwords() override { return Store; }
    quint16 smtpDefaultPort() const override { return 25; }
    int smtpTimeOut() const override { return 5; }
};
