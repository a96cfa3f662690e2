#pragma once

#include <QString>

// Window show modes a started program may be given (a hint; X11 programs choose their own).
enum class ShowCommand { Normal, Minimized, Maximized, Hidden };

// Starts the program that commandLine names (found on PATH; arguments split as a shell
// would, with double quotes) as a detached process and returns at once: 0 when it
// started, else an errno-style code (ENOENT when the program is not found).
int StartProgram(const QString &commandLine, ShowCommand showCommand);

// The command line that opens the ODBC data-source administrator: unixODBC's graphical
// administrator when installed, else the user's data-source file in its default editor.
QString OdbcAdministratorCommand();
