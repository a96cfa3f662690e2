#pragma once

#include "core/recipients/RecipientList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class OdbcConnection;

namespace TestSupport {

// Folder of the mail-text fixtures (LETTROVIA_FIXTURES, set by CTest).
QString fixturesDir();
// The source tree's root (LETTROVIA_SOURCE_DIR, set by CTest).
QString sourceDir();

// A recipient with these names and address (no other columns).
Recipient person(const QString &first, const QString &last, const QString &email);

// A loopback port nothing listens on right now (bound and let go).
quint16 freePort();

// The whole content of a file, or an empty array when it cannot be read.
QByteArray readFile(const QString &path);
// Writes data as the whole content of the file at path; false when that fails.
bool writeFile(const QString &path, const QByteArray &data);

// Runs sql with values on db; each row's first two columns as "first|second".
QStringList firstTwoColumns(OdbcConnection &db, const QString &sql, const QStringList &values = {});

// A temporary folder that holds the program's settings, log and placement files while it lives.
class ScratchFolder : public QTemporaryDir
{
public:
    ScratchFolder();
    ~ScratchFolder();
};

} // namespace TestSupport
