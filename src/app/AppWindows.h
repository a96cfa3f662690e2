#pragma once

// The program's windows: created hidden in a fixed order, destroyed in reverse.
namespace AppWindows {

// Creates the main window, the editor, the database window, the configuration dialog,
// the About box, the log window and the progress dialog, in this order.
void createAll();
// Destroys them in the reverse order of their creation.
void destroyAll();

} // namespace AppWindows

void showDatabaseWindow();
void showConfigurationDialog();
void showAboutBox();
void showLogWindow();
