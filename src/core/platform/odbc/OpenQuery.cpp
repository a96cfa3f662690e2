#include "platform/odbc/OpenQuery.h"

#include "platform/odbc/THstmt.h"

bool OpenQuery(THstmt &statement, const QString &sql)
{
    try {
        statement.SetSQL(sql);
        statement.Prepare();
        statement.Execute();
        return true;
    } catch (const Exception &) {
        return false;
    }
}
