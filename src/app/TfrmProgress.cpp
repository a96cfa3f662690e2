/*
 * Builds the progress dialog and leads both the button and Escape to btnCancelClick, which calls
 * OnCancel. Cancelling does not close the dialog; whoever set OnCancel hides it. The constructor
 * of TfrmProgress publishes the instance in frmProgress.
 */
#include "TfrmProgress.h"

#include "TfrmMain.h"

#include <QEvent>
#include <QVBoxLayout>

TfrmProgress *frmProgress = nullptr;

TfrmProgressDlg::TfrmProgressDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Please wait  ...."));
    // With CustomizeWindowHint only the title bar is asked for, without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 14, 7);
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setRange(0, 100);
    pb->setMinimumWidth(233);
    pb->setTextVisible(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    layout->addWidget(pb);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmProgressDlg::FormActivate()
{
    if (frmMain) {
        const QRect main = frmMain->frameGeometry();
        const QSize own = frameGeometry().size();
        // Half the difference in size is added to the main window's edge: left 100, width 800 and
        // an own width of 300 give 350.
        move(main.left() + (main.width() - own.width()) / 2, main.top() + (main.height() - own.height()) / 2);
    }
    CancelFlag = 1;
}

void TfrmProgressDlg::btnCancelClick()
{
    CancelFlag = 0;
    // Empty outside a run, because RunGuard clears it.
    if (OnCancel)
        OnCancel();
}

bool TfrmProgressDlg::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TfrmProgressDlg::reject()
{
    btnCancel->click();
}

TfrmProgress::TfrmProgress(QWidget *parent) : TfrmProgressDlg(parent)
{
    frmProgress = this;
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Sending mail ..."));
}

TfrmProgress::~TfrmProgress()
{
    // A newer instance may have taken over the pointer; then it stays.
    if (frmProgress == this)
        frmProgress = nullptr;
}
