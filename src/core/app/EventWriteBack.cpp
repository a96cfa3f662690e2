/*
 * Runs a suppression statement once for each event, preparing it at the first event and only
 * binding new values at later ones.
 */
#include "app/EventWriteBack.h"

#include "app/WriteBack.h"
#include "platform/odbc/OdbcCall.h"

EventWriteBack::EventWriteBack(THdbc &connection, const QString &sql) : FStatement(connection)
{
    FStatement.SetSQL(sql);
}

void EventWriteBack::Record(const QString &address, const QString &reason, const QDateTime &when)
{
    if (!FPrepared) {
        FStatement.Prepare();
        FPrepared = true;
    }
    const int parameters = FStatement.ParameterCount();
    if (parameters > 3)
        throw EODBCError(QStringLiteral("The suppression write-back statement has %1 parameters; it may have three: "
                                        "address, reason and time")
                             .arg(parameters),
                         QString());
    const QStringList values{address, reason, WriteBack::TimeText(when)};
    // Only as many values are bound as the statement takes: with two parameters, address and
    // reason go in and the time is dropped.
    FStatement.SetParameters(values.mid(0, parameters));
    FStatement.Execute();
    FStatement.Close();
}
