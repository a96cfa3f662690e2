#pragma once

#include <QString>

class OdbcStatement;

// Gives sql to the statement, prepares and executes it. True when all three steps
// succeeded; any failure is swallowed and gives false (the statement's LastError()
// then says why).
bool OpenQuery(OdbcStatement &statement, const QString &sql);
