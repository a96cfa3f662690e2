/*
 * Lists the ODBC data sources followed by an entry that opens a file dialog, marked by ChoiceRole
 * rather than by its text. CSV files join the list just before that entry. m_previous remembers
 * the last real selection, so that a cancelled dialog can go back to it; code that changes the
 * selection has to update it as well.
 */
#include "gui/platform/odbc/DataSourceBox.h"

#include "core/platform/csv/CsvDatabase.h"
#include "core/platform/odbc/OdbcDataSources.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// Marks the entry that asks for a file rather than naming a data source.
constexpr int ChoiceRole = Qt::UserRole + 1;

} // namespace

DataSourceBox::DataSourceBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &DataSourceBox::chosen);
}

void DataSourceBox::Refresh()
{
    clear();
    addItems(OdbcDataSources());
    addItem(tr("CSV file …"));
    setItemData(count() - 1, true, ChoiceRole);
    // The file entry alone makes count() 1, which means there is no data source to select.
    m_previous = count() > 1 ? 0 : -1;
    setCurrentIndex(m_previous);
}

int DataSourceBox::csvChoice() const
{
    for (int i = count() - 1; i >= 0; --i)
        if (itemData(i, ChoiceRole).toBool())
            return i;
    return -1;
}

int DataSourceBox::csvEntry(const QString &path)
{
    // MatchFixedString ignores case, so a path that differs only in case counts as the same entry.
    const int found = findText(path, Qt::MatchFixedString);
    if (found >= 0 && !itemData(found, ChoiceRole).toBool())
        return found;
    // With two sources and the file entry at 2, a new path goes in at 2 and the file entry moves
    // to 3; the indexes before it, m_previous included, stay valid.
    const int at = csvChoice() < 0 ? count() : csvChoice();
    insertItem(at, path);
    return at;
}

void DataSourceBox::SelectByName(const QString &name)
{
    for (int i = 0; i < count(); ++i) {
        if (!itemData(i, ChoiceRole).toBool() && itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            m_previous = i;
            return;
        }
    }
    m_previous = CsvDatabase::IsCsvSource(name) ? csvEntry(name) : -1;
    setCurrentIndex(m_previous);
}

QString DataSourceBox::DataSource() const
{
    return currentIndex() >= 0 && !itemData(currentIndex(), ChoiceRole).toBool() ? currentText() : QString();
}

// Connected to activated, which Qt emits for a user's choice only, so the setCurrentIndex calls
// here do not lead back into it.
void DataSourceBox::chosen(int index)
{
    if (!itemData(index, ChoiceRole).toBool()) {
        m_previous = index;
        return;
    }
    const QString path = AskCsvFile ? AskCsvFile()
                                    : QFileDialog::getOpenFileName(this, tr("CSV file as data source"), QString(),
                                                                   tr("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty() || !CsvDatabase::IsCsvSource(path)) {
        // By now the box shows the file entry itself, which must not remain selected.
        setCurrentIndex(m_previous);
        return;
    }
    m_previous = csvEntry(QFileInfo(path).absoluteFilePath());
    setCurrentIndex(m_previous);
}
