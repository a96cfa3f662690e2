/*
 * Runs one SQL statement per recipient with the time and address as bound parameters. The
 * constructor stores the text; the first Record prepares it, and later calls reuse the prepared
 * statement.
 */
#include "app/WriteBack.h"

WriteBack::WriteBack(THdbc &connection, const QString &sql) : FStatement(connection)
{
    FStatement.SetSQL(sql);
}

QString WriteBack::TimeText(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void WriteBack::Record(const QDateTime &when, const QString &address)
{
    if (!FPrepared) {
        FStatement.Prepare();
        FPrepared = true;
    }
    const int parameters = FStatement.ParameterCount();
    if (parameters > 2)
        throw EODBCError(QStringLiteral("The write-back statement has %1 parameters; it may have two: time and address")
                             .arg(parameters),
                         QString());
    // The order is fixed: a statement with a single parameter gets the time, not the address.
    QStringList values{TimeText(when), address};
    FStatement.SetParameters(values.mid(0, parameters));
    FStatement.Execute();
    FStatement.Close();
}
