#pragma once

#include <QComboBox>

#include <functional>

// A drop-down list (no typing) of the ODBC data sources the driver manager knows, with a last
// entry "CSV file …" that asks for a CSV file and then lists and selects it.
class DataSourceBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DataSourceBox(QWidget *parent = nullptr);

    // Asks for a CSV file; an empty text when the user cancels (tests answer it in advance).
    std::function<QString()> AskCsvFile;

    // Refills the list from SQLDataSources, in the order reported, and selects the
    // first entry if there is one.
    void Refresh();
    // Selects the entry equal to name without regard to case; selects nothing (an
    // empty box) when there is none. A CSV file's name joins the list.
    void SelectByName(const QString &name);
    // The selected data source name (or CSV file), empty when nothing is selected.
    QString DataSource() const;

private:
    void chosen(int index);
    // The entry of a CSV file, added before "CSV file …" unless it is there already.
    int csvEntry(const QString &path);
    int csvChoice() const;

    int m_previous = -1;
};
