#pragma once

#include "core/recipients/RecipientList.h"
#include "core/recipients/TableOrigin.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

// The recipients of the current result as a table of all their columns. Where the result's
// origin allows it, a cell can be changed: the change is written at once through the writer,
// and only when that succeeds does the recipient take the new value.
class RecipientTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Writes value into column of the row the recipient came from; returns why it failed, or an
    // empty text.
    using Writer = std::function<QString(const Recipient &person, int column, const QString &value)>;
    // The configured first-name, last-name, e-mail and info columns: a change there changes the
    // recipient's own fields too.
    struct Fields
    {
        QString Firstname;
        QString Lastname;
        QString Email;
        QString Info;
    };

    RecipientTableModel(RecipientList &recipients, const QStringList &columns, TableOrigin origin, Fields fields,
                        Writer writer, QObject *parent = nullptr);

    const TableOrigin &Origin() const { return m_origin; }
    Recipient Person(int row) const { return m_recipients.Item(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The recipient at row took a written value.
    void recipientChanged(int row);
    // A write failed; the cell keeps its value.
    void writeFailed(const QString &reason);

private:
    RecipientList &m_recipients;
    QStringList m_columns;
    TableOrigin m_origin;
    Fields m_fields;
    Writer m_writer;
};

// The writer of a result that TableOrigin found editable: a bound UPDATE of one cell on the
// connection, which must change exactly one row.
RecipientTableModel::Writer OdbcCellWriter(OdbcConnection &connection, const TableOrigin &origin);
