#pragma once

#include "core/platform/odbc/OdbcStatement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Whether the rows of a result can be changed cell by cell, and how: the one table all its
// columns come from and that table's primary key, every key column in the result.
class TableOrigin
{
public:
    // A table's primary key columns (empty: none); throws on a failed look-up.
    using KeyLookup = std::function<QStringList(const QString &schema, const QString &table)>;

    // Read-only for the reason given.
    static TableOrigin ReadOnly(const QString &reason);
    // The origin of a result from its columns' origins as the driver told them.
    static TableOrigin Of(const QVector<OdbcStatement::ColumnOrigin> &origins, const KeyLookup &primaryKey);

    bool Editable() const { return m_reason.isEmpty(); }
    // Why the rows are read-only; empty when they are editable.
    const QString &ReadOnlyReason() const { return m_reason; }
    // True when the column is a column of the table (not computed) and the result is editable.
    bool ColumnEditable(int column) const;

    // "UPDATE t SET c = ? WHERE k1 = ? AND k2 = ?" with every name quoted by quote; the new
    // value is the first parameter, the key values follow.
    QString UpdateStatement(int column, const QString &quote) const;
    // The row's key values in the order of UpdateStatement's key parameters.
    QStringList KeyValues(const QStringList &row) const;

private:
    QString m_reason;
    QString m_schema;
    QString m_table;
    // Per result column the table's column name, empty for a computed column.
    QStringList m_columns;
    // The result columns that hold the key, in key order, and the key's names.
    QList<int> m_keyColumns;
    QStringList m_keyNames;
};
