#pragma once

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>

#include <functional>

// The progress dialog of a mailing run: a progress bar and Cancel (Escape presses it).
class TfrmProgressDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmProgressDlg(QWidget *parent = nullptr);

    QProgressBar *pb;
    QPushButton *btnCancel;

    // 1 while the dialog is active, 0 after Cancel was clicked.
    int CancelFlag = 1;
    // Called when Cancel is clicked, so that a running send can be interrupted.
    std::function<void()> OnCancel;

    // Centres the dialog on the main window and sets the cancel flag to 1.
    void FormActivate();
    void btnCancelClick();

protected:
    bool event(QEvent *event) override;
    // Escape presses Cancel instead of closing the dialog.
    void reject() override;
};

class TfrmProgress : public TfrmProgressDlg
{
    Q_OBJECT

public:
    explicit TfrmProgress(QWidget *parent = nullptr);
    ~TfrmProgress() override;
};

extern TfrmProgress *frmProgress;
