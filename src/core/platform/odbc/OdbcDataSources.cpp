/*
 * Lists the data source names by stepping the driver manager from the first entry to the last.
 */
#include "core/platform/odbc/OdbcDataSources.h"

#include "core/platform/odbc/OdbcCall.h"

#include <QVarLengthArray>

QStringList OdbcDataSources()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    try {
        env = Odbc::environment();
    } catch (const EODBCError &) {
        // Without an environment the caller gets an empty list, not an exception.
        return names;
    }
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        QVarLengthArray<SQLWCHAR, 256> name(SQL_MAX_DSN_LENGTH * 4 + 1);
        SQLWCHAR description[512];
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        const SQLRETURN rc = SQLDataSourcesW(env, direction, name.data(), SQLSMALLINT(name.size()), &nameLength,
                                             description, SQLSMALLINT(sizeof description / sizeof description[0]),
                                             &descriptionLength);
        // The end of the list and an error both stop here, keeping the names found so far.
        if (!SQL_SUCCEEDED(rc))
            break;
        // The reported length can exceed the buffer for a cut name, so it is capped.
        names << Odbc::fromWide(name.data(), qMin<qsizetype>(nameLength, name.size() - 1));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}
