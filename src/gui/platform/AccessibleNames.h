#pragma once

class QApplication;
class QWidget;

// Names for the controls a screen reader would otherwise meet without one, taken from what a
// sighted user reads beside them: the label whose buddy the control is, the control it is a
// part of (a combo box's or a file-name box's line edit), its tool tip (a button that shows
// only an icon), the tab it fills. A control with a name of its own keeps it.
namespace AccessibleNames {

// Names the unnamed controls of window and of everything in it.
void complete(QWidget *window);

// From now on every widget app shows is completed as it is shown.
void completeOnShow(QApplication &app);

} // namespace AccessibleNames
