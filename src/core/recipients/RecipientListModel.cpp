#include "core/recipients/RecipientListModel.h"

#include "core/recipients/RecipientLine.h"

namespace {

// Beyond this many runs of adjacent rows, one reset is cheaper than removing run by run: each
// removal moves every line below it (measured with bench_recipients: 1,000 runs of a
// 100,000-line list take about as long in place as one reset).
constexpr size_t MaxRunsRemovedInPlace = 1000;

} // namespace

RecipientListModel::RecipientListModel(RecipientList &recipients, QObject *parent)
    : QAbstractListModel(parent), m_recipients(recipients), m_shown(recipients.Count())
{
}

int RecipientListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant RecipientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown || index.row() >= m_recipients.Count() || role != Qt::DisplayRole)
        return {};
    const RecipientStore &rows = m_recipients.Rows();
    const qsizetype row = index.row();
    // A line keeps the number of its row in the result, whatever was deleted above it.
    return RecipientLine(rows.id(row) + 1, rows.firstname(row), rows.lastname(row), rows.email(row), rows.info(row));
}

void RecipientListModel::Clear()
{
    beginResetModel();
    m_recipients.Clear();
    m_shown = 0;
    endResetModel();
}

void RecipientListModel::ShowNewRows()
{
    const int count = m_recipients.Count();
    if (count <= m_shown)
        return;
    beginInsertRows({}, m_shown, count - 1);
    m_shown = count;
    endInsertRows();
}

void RecipientListModel::RemoveRows(const std::vector<qsizetype> &rows)
{
    if (rows.empty())
        return;
    std::vector<std::pair<qsizetype, qsizetype>> runs; // first, last
    for (const qsizetype row : rows) {
        if (!runs.empty() && row == runs.back().second + 1)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (runs.size() > MaxRunsRemovedInPlace) {
        beginResetModel();
        m_recipients.RemoveRows(rows);
        m_shown = m_recipients.Count();
        endResetModel();
        return;
    }
    // From the bottom up, so that the rows of the runs above stay where they are.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows({}, int(run->first), int(run->second));
        m_recipients.RemoveRun(run->first, run->second - run->first + 1);
        m_shown = m_recipients.Count();
        endRemoveRows();
    }
}

void RecipientListModel::RowChanged(int row)
{
    if (row < 0 || row >= m_shown)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}
