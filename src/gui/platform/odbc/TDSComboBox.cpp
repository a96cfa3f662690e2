/*
 * Fills a drop-down list with the ODBC data source names and selects among them; the first match
 * regardless of case wins, and index -1 stands for no selection, which DataSource reports as an
 * empty string.
 */
#include "platform/odbc/TDSComboBox.h"

#include "platform/odbc/OdbcDataSources.h"

TDSComboBox::TDSComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
}

void TDSComboBox::Refresh()
{
    clear();
    addItems(OdbcDataSources());
    setCurrentIndex(count() > 0 ? 0 : -1);
}

void TDSComboBox::SelectByName(const QString &name)
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            return;
        }
    }
    setCurrentIndex(-1);
}

QString TDSComboBox::DataSource() const
{
    return currentIndex() >= 0 ? currentText() : QString();
}
