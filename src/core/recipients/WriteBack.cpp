/*
 * Runs one statement again for each recipient, binding as many of time and address as its text has
 * markers for.
 */
#include "core/recipients/WriteBack.h"

WriteBack::WriteBack(OdbcConnection &connection, const QString &sql) : m_statement(connection)
{
    m_statement.SetSQL(sql);
}

QString WriteBack::TimeText(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void WriteBack::Record(const QDateTime &when, const QString &address)
{
    // Prepared at the first recipient and then kept. If Prepare() throws, the flag stays false and
    // the next call tries again.
    if (!m_prepared) {
        m_statement.Prepare();
        m_prepared = true;
    }
    const int parameters = m_statement.ParameterCount();
    if (parameters > 2)
        throw EODBCError(QStringLiteral("The write-back statement has %1 parameters; it may have two: time and address")
                             .arg(parameters),
                         QString());
    QStringList values{TimeText(when), address};
    // With one marker only the time is bound, with none an empty list.
    m_statement.SetParameters(values.mid(0, parameters));
    m_statement.Execute();
    m_statement.Close();
}
