#pragma once

class QToolBar;

// Shows every button's text beside its icon on bar, or (withText false) the icons alone, at
// the tool bar's small fixed size. The texts stay for screen readers either way.
void showToolBarText(QToolBar *bar, bool withText);
