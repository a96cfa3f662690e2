/*
 * Folds the throwing set, prepare and execute sequence into one bool; only Exception and its
 * subclasses are caught.
 */
#include "core/platform/odbc/OpenQuery.h"

#include "core/platform/odbc/OdbcStatement.h"

bool OpenQuery(OdbcStatement &statement, const QString &sql)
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
