/*
 * Shows a recipient list as a table and sends an accepted edit to the data source before the list
 * itself changes. A view asks flags() whether a cell may be edited; setData() repeats that test,
 * calls the writer and, on an empty answer, puts the changed row into the list and emits its
 * signals. OdbcCellWriter() makes such a writer, which builds its UPDATE from a TableOrigin. The
 * list is held by reference, so it must outlive the model.
 */
#include "core/recipients/RecipientTableModel.h"

#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"

RecipientTableModel::RecipientTableModel(RecipientList &recipients, const QStringList &columns, TableOrigin origin,
                                         Fields fields, Writer writer, QObject *parent)
    : QAbstractTableModel(parent), m_recipients(recipients), m_columns(columns), m_origin(std::move(origin)),
      m_fields(std::move(fields)), m_writer(std::move(writer))
{
}

int RecipientTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_recipients.Count();
}

int RecipientTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecipientTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The model announces no row removals itself, so an index can outlast its row in the shared
    // list.
    if (index.row() >= m_recipients.Count())
        return {};
    return m_recipients.Rows().value(index.row(), index.column());
}

QVariant RecipientTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_columns.value(section);
}

Qt::ItemFlags RecipientTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // An empty writer makes the whole table read-only, even where the origin would allow a change.
    if (index.isValid() && m_writer && m_origin.ColumnEditable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool RecipientTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // The edits go into a copy, and only after the write: until then the writer needs the old key
    // values, and a failure must leave the list as it was.
    Recipient person = m_recipients.Item(index.row());
    const QString text = value.toString();
    // Unchanged text counts as success without an UPDATE or a signal. A value missing from a short
    // row compares as empty.
    if (person.ColumnValues.value(index.column()) == text)
        return true;
    const QString failure = m_writer(person, index.column(), text);
    if (!failure.isEmpty()) {
        emit writeFailed(failure);
        return false;
    }
    // A row may hold fewer values than the table has columns, so it is filled up before the index
    // is used.
    while (person.ColumnValues.size() <= index.column())
        person.ColumnValues << QString();
    person.ColumnValues[index.column()] = text;
    const QString &name = m_columns.at(index.column());
    // A field that is not configured matches no column. The tests below are separate because one
    // column may serve several fields.
    const auto is = [&name](const QString &field) { return !field.isEmpty() && name.compare(field, Qt::CaseInsensitive) == 0; };
    if (is(m_fields.Firstname))
        person.Firstname = text;
    if (is(m_fields.Lastname))
        person.Lastname = text;
    if (is(m_fields.Email))
        person.Email = text;
    if (is(m_fields.Info))
        person.Info = text;
    // The row is stored before the signals go out, so a listener that reads it gets the new value.
    m_recipients.Rows().replace(index.row(), person);
    emit dataChanged(index, index);
    emit recipientChanged(index.row());
    return true;
}

RecipientTableModel::Writer OdbcCellWriter(OdbcConnection &connection, const TableOrigin &origin)
{
    // The connection is captured by reference and must outlive the writer; the origin is copied.
    return [&connection, origin](const Recipient &person, int column, const QString &value) -> QString {
        try {
            OdbcStatement update(connection);
            update.SetSQL(origin.UpdateStatement(column, connection.IdentifierQuote()));
            update.Prepare();
            // The order follows the statement's markers. When a key cell changes from 7 to 9, the
            // row still holds the old value, so 9 is bound first and 7 finds the row.
            update.SetParameters(QStringList{value} + origin.KeyValues(person.ColumnValues));
            update.Execute();
            // An UPDATE that matches no row raises no error, so the count has to tell.
            if (update.RowCount() == 0)
                return QStringLiteral("The row is no longer in the database (or its key has changed); nothing was written.");
            return QString();
        } catch (const Exception &error) {
            return error.message();
        }
    };
}
