#pragma once

#include "core/platform/Exceptions.h"

#include <QString>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

// A failed ODBC call; the message carries the driver's (or driver manager's) own text.
class EODBCError : public Exception
{
public:
    EODBCError(const QString &message, const QString &state) : Exception(message), m_state(state) {}
    // The SQLSTATE of the first diagnostic record ("08001", "42S02", ...), empty when none.
    const QString &state() const { return m_state; }

private:
    QString m_state;
};

// Helpers shared by the ODBC classes: wide-string conversion and diagnostics.
namespace Odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC calls need UTF-16 SQLWCHAR");

// The process's ODBC environment (ODBC 3 behaviour), allocated on first use.
SQLHENV environment();

// A QString's UTF-16 buffer as the wide ODBC calls take it; valid while text lives.
inline SQLWCHAR *wide(const QString &text)
{
    return const_cast<SQLWCHAR *>(reinterpret_cast<const SQLWCHAR *>(text.utf16()));
}

// Copies UTF-16 as it is (QString::fromUtf16 would take a leading U+FEFF for a BOM).
inline QString fromWide(const SQLWCHAR *text, qsizetype length)
{
    return QString(reinterpret_cast<const QChar *>(text), length);
}

// The length of a zero-terminated wide text in a buffer of capacity characters (capacity
// when the buffer holds no terminator).
qsizetype terminatedLength(const SQLWCHAR *text, qsizetype capacity);

// True when one of the handle's diagnostic records has this SQLSTATE ("01004", ...).
bool hasState(SQLSMALLINT handleType, SQLHANDLE handle, const char *state);

// The diagnostic records of a handle as one line (line breaks become blanks).
QString diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, QString *firstState = nullptr);

// Throws EODBCError with the handle's diagnostics unless rc is SQL_SUCCESS(_WITH_INFO).
// fallback is used when the driver left no diagnostic record.
void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char *fallback);

} // namespace Odbc
