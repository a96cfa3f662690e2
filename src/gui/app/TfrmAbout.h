#pragma once

#include <QDialog>

// The About box: name, version and what the program does.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);
};
