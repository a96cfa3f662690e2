/*
 * Event handlers of the main window that change no state; the two key-press handlers return false
 * for every key.
 */
#include "TfrmMain.h"

#include <QKeyEvent>

void TfrmMain::cbSubjectClick()
{
}

void TfrmMain::cbSubjectExit()
{
}

bool TfrmMain::cbSubjectKeyPress(QKeyEvent *)
{
    // As in cbSqlKeyPress, false reports that the key was not taken here.
    return false;
}

void TfrmMain::edTextnameAfterDialog()
{
}

void TfrmMain::edTextnameExit()
{
}

void TfrmMain::edAttachmentNameAfterDialog()
{
}

void TfrmMain::edAttachmentNameExit()
{
}

bool TfrmMain::edAttachmentNameKeyPress(QKeyEvent *)
{
    return false;
}

void TfrmMain::edAttachmentNameKeyUp(QKeyEvent *)
{
}

void TfrmMain::Image1Click()
{
}

void TfrmMain::pmTextPopup()
{
}

void TfrmMain::Save1Click()
{
}

void TfrmMain::Clear1Click()
{
}

void TfrmMain::loadSubjectHistory()
{
}

void TfrmMain::saveSubjectHistory()
{
}
