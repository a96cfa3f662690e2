#pragma once

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>

// The progress dialog of a mailing run: a progress bar and Cancel.
class TfrmProgressDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmProgressDlg(QWidget *parent = nullptr);

    QProgressBar *pb;
    QPushButton *btnCancel;
};

class TfrmProgress : public TfrmProgressDlg
{
    Q_OBJECT

public:
    explicit TfrmProgress(QWidget *parent = nullptr);
};

extern TfrmProgress *frmProgress;
