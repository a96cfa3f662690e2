#pragma once

#include <QIcon>

class AboutDialog;
class ConfigDialog;
class MailTextEditor;
class HelpWindow;
class LogWindow;
class MainWindow;
class ProgressDialog;
class DatabaseWindow;

// The program's windows: created hidden in a fixed order, destroyed in reverse.
namespace AppWindows {

// The windows that work together; any may be missing (a test makes only those it looks at).
struct Windows
{
    MainWindow *main = nullptr;
    MailTextEditor *editor = nullptr;
    DatabaseWindow *database = nullptr;
    ConfigDialog *configuration = nullptr;
    AboutDialog *about = nullptr;
    LogWindow *log = nullptr;
    ProgressDialog *progress = nullptr;
    HelpWindow *help = nullptr;
};

// Wires the windows to each other: the main window's tool bar opens the log, the database
// window, the configuration dialog and the help; the help opens the About box; the log's
// button follows the log window; the configuration dialog edits the main window's settings;
// the main window edits its text in the editor and shows its runs in the progress dialog.
void connect(const Windows &windows);

// Gives every window the program's icon, then creates the main window, the editor, the
// database window, the configuration dialog, the About box, the log window, the progress
// dialog and the help window, in this order, and connects them. Returns the main window.
MainWindow &createAll();
// Destroys them in the reverse order of their creation.
void destroyAll();

// The program's icon (all sizes, from the SVG in the resources).
QIcon programIcon();

} // namespace AppWindows
