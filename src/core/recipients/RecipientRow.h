#pragma once

#include "core/recipients/RecipientStore.h"

#include <QString>
#include <QStringList>

class ResultRows;

// Turns the rows of a recipient query into recipients: the four configured columns (looked up
// once per result, without regard to case) and every column of the row for the placeholders.
// A column the result does not have, or a value that cannot be read, gives an empty text and
// the row is taken all the same; only a failing fetch raises.
class RecipientRow
{
public:
    RecipientRow(ResultRows &query, const QString &firstname, const QString &lastname, const QString &email,
                 const QString &info);

    // Appends the current row to list with this ID.
    void AppendTo(RecipientStore &list, qint32 id) const;
    const QStringList &ColumnNames() const { return m_columnNames; }

private:
    QString Value(int column) const;

    ResultRows &m_query;
    RecipientStore::Fields m_fields;
    QStringList m_columnNames;
    // The current row's values, kept between rows so that its storage is reused.
    mutable QStringList m_values;
};
