#include "GuiTestScope.h"

#include "gui/platform/MessageBox.h"

GuiTestScope::GuiTestScope()
{
    MessageBox::setTestMode(true);
    MessageBox::clearShownTexts();
}

// The scratch folder lets go of the program's files itself (unless a newer scope took them over).
GuiTestScope::~GuiTestScope() = default;
