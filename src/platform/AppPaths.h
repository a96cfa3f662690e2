#pragma once

#include <QString>

// Where the program keeps its files.
namespace AppPaths {

// The settings file: the executable's path with ".ini", or the user's configuration
// folder when the executable's folder cannot be written.
QString settingsFile();
// The log file: as the settings file, with ".log".
QString logFile();
// The send journal: as the log file, with ".journal" (an SQLite database).
QString journalFile();
// The placement store: "<exe base name>.INI" in the generic configuration folder.
QString placementStore();

// Tests point the program's files into a folder of their own; empty restores the default.
void setDataDirectoryOverride(const QString &directory);

} // namespace AppPaths
