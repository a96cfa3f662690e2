#include "TfrmProgress.h"

#include <QVBoxLayout>

TfrmProgress *frmProgress = nullptr;

TfrmProgressDlg::TfrmProgressDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Please wait  ...."));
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
    layout->addWidget(pb);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TfrmProgress::TfrmProgress(QWidget *parent) : TfrmProgressDlg(parent)
{
    frmProgress = this;
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Sending mail ..."));
}
