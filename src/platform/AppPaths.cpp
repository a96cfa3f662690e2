/*
 * Builds the full paths of the program's files from the executable's base name and a suffix. A
 * folder set through the override wins over the other locations, and it is looked up on every
 * call, so a change affects only paths asked for afterwards. The functions return names and may
 * create the configuration folder, but open no file.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString &dataDirectoryOverride()
{
    static QString directory;
    return directory;
}

// The base name loses only its last suffix: an executable "app-1.2" gives "app-1.ini". The
// override is used as it stands and is not created here.
QString besideExecutable(const QString &suffix)
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    if (!dataDirectoryOverride().isEmpty())
        return QDir(dataDirectoryOverride()).filePath(exe.completeBaseName() + suffix);
    const QFileInfo folder(exe.absolutePath());
    if (folder.isWritable())
        return exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + suffix;
    // An installed program: keep the files in the user's configuration folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return QDir(config).filePath(exe.completeBaseName() + suffix);
}

} // namespace

namespace AppPaths {

QString settingsFile()
{
    return besideExecutable(QStringLiteral(".ini"));
}

QString logFile()
{
    return besideExecutable(QStringLiteral(".log"));
}

QString journalFile()
{
    return besideExecutable(QStringLiteral(".journal"));
}

QString placementStore()
{
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QString folder = dataDirectoryOverride();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDir().mkpath(folder);
    }
    // With an override set, this file shares a folder with the settings file, and only the case of
    // the suffix tells the two names apart.
    return QDir(folder).filePath(base + QStringLiteral(".INI"));
}

void setDataDirectoryOverride(const QString &directory)
{
    dataDirectoryOverride() = directory;
}

} // namespace AppPaths
