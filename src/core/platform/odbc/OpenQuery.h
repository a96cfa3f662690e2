#pragma once

#include <QString>

class THstmt;

// Gives sql to the statement, prepares and executes it. True when all three steps
// succeeded; any failure is swallowed and gives false (the statement's LastError()
// then says why).
bool OpenQuery(THstmt &statement, const QString &sql);
