#pragma once

#include <QString>

// Where the program keeps its files.
//
// Run from its build folder (a writable folder that is not an installed tree) the program
// keeps its settings file and log beside the executable, as it always has. Installed
// (the executable sits in <prefix>/bin next to <prefix>/share/lettrovia) or in a folder it
// cannot write, it follows the XDG base directories: the settings file in
// $XDG_CONFIG_HOME/Lettrovia, the log, the journal and the window placements, which are
// state rather than configuration, in $XDG_STATE_HOME/Lettrovia. Folders are created when
// a path is asked for.
namespace AppPaths {

// The settings file: "<exe base name>.ini".
QString settingsFile();
// The log file: "<exe base name>.log".
QString logFile();
// The journal of a mailing run: "<exe base name>.journal", beside the log.
QString journalFile();
// The placement store: "<exe base name>.INI" (build folder: in the generic configuration folder).
QString placementStore();
// The suppression list: "<exe base name>.suppression", beside the journal.
QString suppressionFile();

// True when the running program is an installed one (see above).
bool runsInstalled();

// A file shipped with the program (the demo letter, ...), in FileLocations::shipped. The path
// is given whether the file exists or not.
QString shippedFile(const QString &name);
// The folder of the user's own data ($XDG_DATA_HOME/lettrovia, where the demo database lives
// too); created when asked for.
QString userDataFolder();

// The files of a program whose executable is executablePath; nothing is created.
struct FileLocations
{
    bool installed = false;
    QString settings;
    QString log;
    QString journal;
    QString placement;
    // The folder of the files shipped with the program: <prefix>/share/lettrovia when
    // installed, else the build folder's data folder.
    QString shipped;
};
FileLocations locationsFor(const QString &executablePath);

// Earlier installed versions kept the log beside the settings file and the window placements
// in the generic configuration folder: an installed program takes them over once (the log
// moved, the placements copied, as a build-folder run still reads them), so that an update
// loses neither. Nothing happens when the new file exists already. Throws EInOutError when
// a file cannot be taken over.
void adoptEarlierFiles(const QString &executablePath);

// Tests point the program's files into a folder of their own; empty restores the default.
void setDataDirectoryOverride(const QString &directory);

} // namespace AppPaths
