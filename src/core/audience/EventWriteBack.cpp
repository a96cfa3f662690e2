/*
 * Binds an event's address, reason and time to a statement that is prepared at the first Record
 * and reused afterwards. The time format comes from WriteBack, so both write-backs hand the
 * database the same form.
 */
#include "core/audience/EventWriteBack.h"

#include "core/recipients/WriteBack.h"
#include "core/platform/odbc/OdbcCall.h"

EventWriteBack::EventWriteBack(OdbcConnection &connection, const QString &sql) : m_statement(connection)
{
    m_statement.SetSQL(sql);
}

void EventWriteBack::Record(const QString &address, const QString &reason, const QDateTime &when)
{
    if (!m_prepared) {
        m_statement.Prepare();
        m_prepared = true;
    }
    const int parameters = m_statement.ParameterCount();
    if (parameters > 3)
        throw EODBCError(QStringLiteral("The suppression write-back statement has %1 parameters; it may have three: "
                                        "address, reason and time")
                             .arg(parameters),
                         QString());
    // The list is cut to the statement's parameter count: with two, address and reason are bound
    // and the time is dropped.
    const QStringList values{address, reason, WriteBack::TimeText(when)};
    m_statement.SetParameters(values.mid(0, parameters));
    m_statement.Execute();
    m_statement.Close();
}
