/*
 * Holds the one ODBC environment of the process and turns failed return codes into EODBCError. The
 * usual path is check, which lets success pass and otherwise collects the handle's records through
 * diagnostics. Those records last only until the next ordinary ODBC call on the same handle, so
 * check and hasState must follow the call they ask about directly.
 */
#include "core/platform/odbc/OdbcCall.h"

#include <QStringList>
#include <QVarLengthArray>

namespace Odbc {

namespace {

// Frees the environment when the program ends; every connection is gone by then.
struct Environment
{
    SQLHENV handle = SQL_NULL_HENV;

    Environment()
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle))) {
            handle = SQL_NULL_HENV;
            return;
        }
        // The version must be set before a connection handle can be allocated from this
        // environment; the number itself travels in the pointer argument.
        SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Environment()
    {
        if (handle != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, handle);
    }
};

} // namespace

SQLHENV environment()
{
    // Built once, on the first call; if the allocation failed then, later calls throw as well
    // without trying again.
    static Environment env;
    if (env.handle == SQL_NULL_HENV)
        throw EODBCError(QStringLiteral("The ODBC driver manager could not be initialised"), QString());
    return env.handle;
}

QString diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, QString *firstState)
{
    QStringList texts;
    for (SQLSMALLINT record = 1; record <= 20; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        // The first call passes no buffer and learns just the length; the second fetches the text.
        // A message of 42 characters gets a buffer of 43, with room for the terminator.
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &nativeError, nullptr, 0, &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        QVarLengthArray<SQLWCHAR, 512> message(length + 1);
        rc = SQLGetDiagRecW(handleType, handle, record, state, &nativeError, message.data(),
                            SQLSMALLINT(message.size()), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (record == 1 && firstState)
            *firstState = fromWide(state, 5);
        const QString text = fromWide(message.data(), qMin<qsizetype>(length, message.size() - 1)).simplified();
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(QLatin1Char(' '));
}

qsizetype terminatedLength(const SQLWCHAR *text, qsizetype capacity)
{
    qsizetype length = 0;
    while (length < capacity && text[length] != 0)
        ++length;
    return length;
}

bool hasState(SQLSMALLINT handleType, SQLHANDLE handle, const char *state)
{
    const QString wanted = QString::fromLatin1(state);
    for (SQLSMALLINT record = 1; record <= 20; ++record) {
        SQLWCHAR found[6] = {};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, record, found, &nativeError, nullptr, 0, &length)))
            return false;
        if (fromWide(found, 5) == wanted)
            return true;
    }
    return false;
}

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char *fallback)
{
    if (SQL_SUCCEEDED(rc))
        return;
    QString state;
    // Without a handle there are no records to ask for, so the fallback text is used and the state
    // stays empty.
    QString text = handle != SQL_NULL_HANDLE ? diagnostics(handleType, handle, &state) : QString();
    if (text.isEmpty())
        text = QString::fromLatin1(fallback);
    throw EODBCError(text, state);
}

} // namespace Odbc
