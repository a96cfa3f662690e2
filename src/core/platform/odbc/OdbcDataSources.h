#pragma once

#include <QStringList>

// The names of every data source (user and system) that the ODBC driver manager
// reports through SQLDataSources, in the order reported; empty when it reports none.
QStringList OdbcDataSources();
