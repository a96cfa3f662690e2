#pragma once

#include <QString>
#include <QStringList>

// The rows of an executed query, read forward: what turning rows into recipients needs of
// any data source (an ODBC statement, a CSV file's table). Failures throw an Exception.
class ResultRows
{
public:
    virtual ~ResultRows() = default;
    // Moves to the next row: true if one came, false at the end of the result.
    virtual bool Fetch() = 0;
    // The result's column names, in column order.
    virtual QStringList ColumnNames() const = 0;
    // The column's index for a name compared without regard to case, or -1.
    virtual int ColumnIndex(const QString &name) const = 0;
    // The current row's value by index from 0 as text; NULL gives an empty text.
    virtual QString ColValue(int index) = 0;
};
