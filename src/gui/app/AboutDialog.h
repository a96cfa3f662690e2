#pragma once

#include <QDialog>

// The About box: name, version and what the program does.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
};
