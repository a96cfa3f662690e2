#pragma once

#include "core/platform/odbc/OdbcStatement.h"

#include <QDateTime>
#include <QString>

class OdbcConnection;

// The optional statement run on the data source for each suppressing event, e.g.
// "UPDATE mailing SET OptOut = ?2 WHERE EMail = ?1". Its parameters are bound, never pasted
// into the text: the first "?" takes the address, the second the reason ("hard bounce",
// "complaint", ...), the third the time ("yyyy-MM-dd hh:mm:ss", local time); it may use fewer.
class EventWriteBack
{
public:
    EventWriteBack(OdbcConnection &connection, const QString &sql);

    // Runs the statement for one event; raises EODBCError with the driver's text.
    void Record(const QString &address, const QString &reason, const QDateTime &when);

private:
    OdbcStatement m_statement;
    bool m_prepared = false;
};
