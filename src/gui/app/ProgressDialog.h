#pragma once

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

struct MailingStanding;

// The progress dialog of a mailing run: where the run stands (recipient n of N, sent and failed
// so far, time left), a progress bar and Cancel (Escape presses it).
class ProgressView : public QDialog
{
    Q_OBJECT

public:
    explicit ProgressView(QWidget *parent = nullptr);

    QLabel *lblRecipient;
    QLabel *lblCounts;
    QLabel *lblTimeLeft;
    // What the run waits for (the rate limit, a retry); empty while messages go.
    QLabel *lblWait;
    // The recipients done.
    QProgressBar *pb;
    // The share of the current message sent.
    QProgressBar *pbMessage;
    QPushButton *btnCancel;

    // Shows the recipient, the counts, the time left and the wait.
    void ShowStanding(const MailingStanding &standing);

    // A run of total recipients begins: both bars at their start.
    void begin(int total);
    // The share of the current message sent, in percent.
    void showMessageProgress(int percent);
    // One more recipient is done.
    void recipientDone();

    // 1 while the dialog is active, 0 after Cancel was clicked.
    int CancelFlag = 1;

    // The window the dialog shows over (the main window).
    void centreOn(const QWidget *window) { m_centreOn = window; }
    // Centres the dialog on that window and sets the cancel flag to 1.
    void FormActivate();
    void btnCancelClick();

signals:
    // Cancel was clicked, so that a running send can be interrupted.
    void cancelClicked();
    // A bar moves (and repaints itself at once when it moves visibly).
    void barMoved();

protected:
    bool event(QEvent *event) override;
    // Escape presses Cancel instead of closing the dialog.
    void reject() override;

private:
    // Sizes the labels once for the longest texts a run of standing.Total recipients shows.
    void FitLabels(const MailingStanding &standing);
    int m_fittedTotal = -1;
    QPointer<const QWidget> m_centreOn;
};

class ProgressDialog : public ProgressView
{
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget *parent = nullptr);
};
