#pragma once

#include "core/platform/PasswordStore.h"

// Passwords in the desktop's secret store (the freedesktop Secret Service or KWallet) through
// QtKeychain. Never falls back to a plain-text file.
class KeychainPasswordStore : public PasswordStore
{
public:
    // service: the name the entries are filed under in the secret store.
    explicit KeychainPasswordStore(const QString &service);

    Result Read(const QString &account, QString &password) override;
    bool Write(const QString &account, const QString &password) override;
    bool Remove(const QString &account) override;

private:
    QString m_service;
};
