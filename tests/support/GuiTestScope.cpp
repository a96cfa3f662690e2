#include "GuiTestScope.h"

#include "platform/AppPaths.h"
#include "platform/MessageBox.h"

#include <QStandardPaths>

GuiTestScope::GuiTestScope()
{
    QStandardPaths::setTestModeEnabled(true);
    MessageBox::setTestMode(true);
    MessageBox::clearShownTexts();
}

GuiTestScope::~GuiTestScope()
{
    AppPaths::setDataDirectoryOverride(QString());
}
