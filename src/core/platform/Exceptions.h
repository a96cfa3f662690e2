#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Root of the program's exception classes. Carries a user-readable message.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    void setMessage(const QString &message)
    {
        m_message = message;
        m_utf8 = message.toUtf8();
    }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A silent exception: the application's default handler never reports it.
class EAbort : public Exception
{
public:
    using Exception::Exception;
};

// A file could not be opened for reading: "Cannot open file %s".
class EFOpenError : public Exception
{
public:
    explicit EFOpenError(const QString &fileName)
        : Exception(QStringLiteral("Cannot open file %1").arg(fileName)) {}
};

// A file could not be created: "Cannot create file %s".
class EFCreateError : public Exception
{
public:
    explicit EFCreateError(const QString &fileName)
        : Exception(QStringLiteral("Cannot create file %1").arg(fileName)) {}
};

// A profile (INI) write failed: "Unable to write to %s".
class EIniFileException : public Exception
{
public:
    explicit EIniFileException(const QString &fileName)
        : Exception(QStringLiteral("Unable to write to %1").arg(fileName)) {}
};

// Reading or writing a file failed midway.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// An object cannot be assigned from another of a different class: "Cannot assign a %s to a %s".
class EConvertError : public Exception
{
public:
    using Exception::Exception;
    static EConvertError cannotAssign(const QString &sourceClass, const QString &targetClass)
    {
        return EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(sourceClass, targetClass));
    }
};

// A list was indexed outside its bounds: "List index out of bounds (%d)".
class EListError : public Exception
{
public:
    using Exception::Exception;
    static EListError indexOutOfBounds(long long index)
    {
        return EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
};
