#include "core/run/MessageFileWriter.h"

#include "core/mail/AddressList.h"
#include "core/mail/MailAddress.h"
#include "core/mail/MailMessage.h"
#include "core/platform/Exceptions.h"

#include <QDir>
#include <QSaveFile>

namespace {

// Longest address part of a file name: far below the 255 bytes of a name on common file systems.
constexpr int MaxAddressChars = 120;

bool keptInFileName(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('@') || c == QLatin1Char('.')
        || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('_');
}

} // namespace

MessageFileWriter::MessageFileWriter(const QString &folder, int total) : m_folder(QDir::cleanPath(folder)), m_total(total)
{
    if (!QDir().mkpath(m_folder))
        throw EInOutError(QStringLiteral("Cannot create folder %1").arg(m_folder));
}

QString MessageFileWriter::FileName(int number, int total, const QString &address)
{
    const int width = int(QString::number(qMax(total, number)).size());
    QString name = address.left(MaxAddressChars);
    for (QChar &c : name)
        if (!keptInFileName(c))
            c = QLatin1Char('_');
    // A name of dots only ("." or "..") would be a folder of its own.
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return QStringLiteral("%1-%2.eml").arg(number, width, 10, QLatin1Char('0')).arg(name);
}

void MessageFileWriter::Write(MailMessage &message)
{
    // Every message takes its number, one that fails too: file n is always recipient n.
    const int number = ++m_number;
    message.Validate();
    const QString address = message.Recipients().Count() > 0 ? message.Recipients().Item(0).Address() : QString();
    const QString path = QDir(m_folder).filePath(FileName(number, m_total, address));
    QSaveFile file(path);
    // A message holds a recipient's name, address and letter: the owner's only, as the log.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EFCreateError(path);
    message.WriteToStream(file);
    if (!file.commit())
        throw EFCreateError(path);
    m_lastFile = path;
}
