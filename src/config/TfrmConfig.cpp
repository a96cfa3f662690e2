#include "TfrmConfig.h"

#include <QApplication>

TfrmConfig *frmConfig = nullptr;

TfrmConfig::TfrmConfig(QWidget *parent) : QDialog(parent)
{
    frmConfig = this;
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QApplication::applicationDisplayName() + QStringLiteral(" Configuration"));
}
