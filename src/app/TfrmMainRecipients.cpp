#include "TfrmMain.h"

#include <QKeyEvent>

void TfrmMain::cbSqlClick()
{
}

bool TfrmMain::cbSqlKeyPress(QKeyEvent *)
{
    return false;
}

void TfrmMain::lbxResultKeyUp(QKeyEvent *)
{
}

void TfrmMain::PopupMenu1Popup()
{
    Delete1->setEnabled(!lbxResult->selectedItems().isEmpty());
}

void TfrmMain::Delete1Click()
{
}
