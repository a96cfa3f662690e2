#pragma once

#include <QDialog>

// The configuration dialog: mail server, sender, data source and the four column names.
class TfrmConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmConfig(QWidget *parent = nullptr);
};

extern TfrmConfig *frmConfig;
