/*
 * Works out where the program's settings, log, journal and placement files live, and where its
 * shipped data is. locationsFor only looks at the disk and decides; the path functions call it
 * afresh through running() and then make the parent folder through created(). An override
 * directory, held in one static string, wins over both the installed and the build-folder layout.
 * adoptEarlierFiles has to run before something else creates the new files, since an existing
 * target makes it do nothing.
 */
#include "core/platform/AppPaths.h"

#include "core/platform/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The folder name under the XDG base directories.
const QString FolderName = QStringLiteral("Lettrovia");

// Returned by reference so that setDataDirectoryOverride can assign to it; empty means no
// override. The static is built on first use, whatever the order of static initialisation.
QString &dataDirectoryOverride()
{
    static QString directory;
    return directory;
}

// An installed tree has the program's data folder at this path relative to the executable.
QString installedDataFolder(const QString &executableFolder)
{
    return QDir(executableFolder).filePath(QStringLiteral(LETTROVIA_BIN_TO_DATA));
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + FolderName;
}

// $XDG_STATE_HOME (QStandardPaths of Qt 6.4 does not know it): only an absolute path counts.
QString stateFolder()
{
    const QString given = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as an empty string, which is not absolute, so it takes the same
    // fallback as a relative path.
    const QString base = QDir::isAbsolutePath(given) ? given : QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base) + QLatin1Char('/') + FolderName;
}

QString created(const QString &filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    return filePath;
}

AppPaths::FileLocations running()
{
    return AppPaths::locationsFor(QCoreApplication::applicationFilePath());
}

void adopt(const QString &earlier, const QString &now, bool move)
{
    // A target that exists is never overwritten, and once a file was taken over this test ends
    // every later call.
    if (QFileInfo::exists(now) || !QFileInfo::exists(earlier))
        return;
    QDir().mkpath(QFileInfo(now).absolutePath());
    QFile file(earlier);
    if (!(move ? file.rename(now) : file.copy(now)))
        throw EInOutError(QStringLiteral("Cannot take over %1 as %2: %3").arg(earlier, now, file.errorString()));
}

} // namespace

namespace AppPaths {

FileLocations locationsFor(const QString &executablePath)
{
    const QFileInfo exe(executablePath);
    // Only the last suffix goes: "lettrovia.exe" gives "lettrovia", and "lettrovia-2.1" gives
    // "lettrovia-2".
    const QString base = exe.completeBaseName();
    FileLocations at;
    const QString shipped = installedDataFolder(exe.absolutePath());
    // Set before the override is looked at, so shipped files are still found when the program's
    // own files are redirected.
    at.shipped = QDir::cleanPath(QFileInfo(shipped).isDir() ? shipped : QStringLiteral(LETTROVIA_BUILD_DATA_DIR));
    if (!dataDirectoryOverride().isEmpty()) {
        const QDir folder(dataDirectoryOverride());
        at.settings = folder.filePath(base + QStringLiteral(".ini"));
        at.log = folder.filePath(base + QStringLiteral(".log"));
        at.journal = folder.filePath(base + QStringLiteral(".journal"));
        // The name differs from the settings file's only in case, so the two are separate files
        // only on a case-sensitive file system. at.installed stays false in this branch.
        at.placement = folder.filePath(base + QStringLiteral(".INI"));
        return at;
    }
    const QString exeFolder = exe.absolutePath();
    at.installed = QFileInfo(installedDataFolder(exeFolder)).isDir() || !QFileInfo(exeFolder).isWritable();
    if (at.installed) {
        const QDir config(configFolder());
        const QDir state(stateFolder());
        at.settings = config.filePath(base + QStringLiteral(".ini"));
        at.log = state.filePath(base + QStringLiteral(".log"));
        at.journal = state.filePath(base + QStringLiteral(".journal"));
        at.placement = state.filePath(base + QStringLiteral(".INI"));
    } else {
        const QDir folder(exeFolder);
        at.settings = folder.filePath(base + QStringLiteral(".ini"));
        at.log = folder.filePath(base + QStringLiteral(".log"));
        at.journal = folder.filePath(base + QStringLiteral(".journal"));
        // This path lies directly in the generic configuration folder, and adoptEarlierFiles reads
        // the same one as its source; that is why it copies the placements instead of moving them.
        at.placement = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                           .filePath(base + QStringLiteral(".INI"));
    }
    return at;
}

void adoptEarlierFiles(const QString &executablePath)
{
    const FileLocations at = locationsFor(executablePath);
    if (!at.installed || !dataDirectoryOverride().isEmpty())
        return;
    const QString base = QFileInfo(executablePath).completeBaseName();
    adopt(configFolder() + QLatin1Char('/') + base + QStringLiteral(".log"), at.log, true);
    adopt(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + base
              + QStringLiteral(".INI"),
          at.placement, false);
}

QString settingsFile()
{
    return created(running().settings);
}

QString logFile()
{
    return created(running().log);
}

QString journalFile()
{
    return created(running().journal);
}

QString placementStore()
{
    return created(running().placement);
}

QString suppressionFile()
{
    const QString journal = journalFile();
    // The last dot is the one of ".journal", so dots in the base name survive: "app.1.journal"
    // becomes "app.1.suppression".
    return journal.left(journal.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".suppression");
}

bool runsInstalled()
{
    return running().installed;
}

QString shippedFile(const QString &name)
{
    return QDir(running().shipped).filePath(name);
}

QString userDataFolder()
{
    // The override is used as it is, without a "lettrovia" folder below it.
    const QString folder = !dataDirectoryOverride().isEmpty()
                               ? dataDirectoryOverride()
                               : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                     + QStringLiteral("/lettrovia");
    QDir().mkpath(folder);
    return folder;
}

void setDataDirectoryOverride(const QString &directory)
{
    dataDirectoryOverride() = directory;
}

} // namespace AppPaths
