#pragma once

#include <QComboBox>

// A drop-down list (no typing) of the ODBC data sources the driver manager knows.
class TDSComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TDSComboBox(QWidget *parent = nullptr);

    // Refills the list from SQLDataSources, in the order reported, and selects the
    // first entry if there is one.
    void Refresh();
    // Selects the entry equal to name without regard to case; selects nothing (an
    // empty box) when there is none.
    void SelectByName(const QString &name);
    // The selected data source name, empty when nothing is selected.
    QString DataSource() const;
};
