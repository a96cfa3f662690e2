#pragma once

#include "core/platform/odbc/OdbcStatement.h"

#include <QDateTime>
#include <QString>

class OdbcConnection;

// The optional statement run on the data source after each accepted recipient, e.g.
// "UPDATE mailing SET sent_at = ? WHERE EMail = ?". Its parameters are bound, never pasted into
// the text: the first "?" takes the time of sending ("yyyy-MM-dd hh:mm:ss", local time), the
// second the recipient's address; a statement may use fewer.
class WriteBack
{
public:
    WriteBack(OdbcConnection &connection, const QString &sql);

    // Runs the statement for one recipient; raises EODBCError with the driver's text.
    void Record(const QDateTime &when, const QString &address);

    static QString TimeText(const QDateTime &when);

private:
    OdbcStatement m_statement;
    bool m_prepared = false;
};
