#pragma once

#include "platform/odbc/THstmt.h"

#include <QDateTime>
#include <QString>

class THdbc;

// The optional statement run on the data source for each suppressing event, e.g.
// "UPDATE mailing SET OptOut = ?2 WHERE EMail = ?1". Its parameters are bound, never pasted
// into the text: the first "?" takes the address, the second the reason ("hard bounce",
// "complaint", ...), the third the time ("yyyy-MM-dd hh:mm:ss", local time); it may use fewer.
class EventWriteBack
{
public:
    EventWriteBack(THdbc &connection, const QString &sql);

    // Runs the statement for one event; raises EODBCError with the driver's text.
    void Record(const QString &address, const QString &reason, const QDateTime &when);

private:
    THstmt FStatement;
    bool FPrepared = false;
};
