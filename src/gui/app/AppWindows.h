#pragma once

#include <QIcon>

// The program's windows: created hidden in a fixed order, destroyed in reverse.
namespace AppWindows {

// Gives every window the program's icon, then creates the main window, the editor, the
// database window, the configuration dialog, the About box, the log window, the progress
// dialog and the help window, in this order.
void createAll();
// Destroys them in the reverse order of their creation.
void destroyAll();

// The program's icon (all sizes, from the SVG in the resources).
QIcon programIcon();

} // namespace AppWindows

void showDatabaseWindow();
void showConfigurationDialog();
void showAboutBox();
void showHelpWindow();
void showLogWindow();
