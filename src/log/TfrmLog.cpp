/*
 * Titles the log dialog after the application and makes each newly constructed TfrmLog reachable
 * through the global frmLog.
 */
#include "TfrmLog.h"

#include <QApplication>

TfrmLog *frmLog = nullptr;

TfrmLogDlg::TfrmLogDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QApplication::applicationDisplayName() + QStringLiteral(" Loggfile"));
}

TfrmLog::TfrmLog(QWidget *parent) : TfrmLogDlg(parent)
{
    frmLog = this;
    setObjectName(QStringLiteral("frmLog"));
}
