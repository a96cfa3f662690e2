#pragma once

#include <QDialog>

// The log window: the activity log of the mailing runs.
class TfrmLogDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLogDlg(QWidget *parent = nullptr);
};

class TfrmLog : public TfrmLogDlg
{
    Q_OBJECT

public:
    explicit TfrmLog(QWidget *parent = nullptr);
};

extern TfrmLog *frmLog;
