#pragma once

#include "platform/TPasswordStore.h"

// Passwords in the desktop's secret store (the freedesktop Secret Service or KWallet) through
// QtKeychain. Never falls back to a plain-text file.
class TKeychainPasswordStore : public TPasswordStore
{
public:
    // service: the name the entries are filed under in the secret store.
    explicit TKeychainPasswordStore(const QString &service);

    Result Read(const QString &account, QString &password) override;
    bool Write(const QString &account, const QString &password) override;
    bool Remove(const QString &account) override;

private:
    QString FService;
};
