#include "TfrmMain.h"

void TfrmMain::btnSendClick()
{
}
