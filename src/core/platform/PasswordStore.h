#pragma once

#include <QString>

// A place that keeps passwords between runs of the program, such as the desktop's secret store.
class PasswordStore
{
public:
    enum class Result { Found, NotFound, Unavailable };

    virtual ~PasswordStore() = default;

    // Reads the password kept for the account; Unavailable when no store answers.
    virtual Result Read(const QString &account, QString &password) = 0;
    // Keeps the password for the account; false when no store answers.
    virtual bool Write(const QString &account, const QString &password) = 0;
    // Forgets the account's password; false when no store answers.
    virtual bool Remove(const QString &account) = 0;
};
