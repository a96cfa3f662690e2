/*
 * Puts invented executables below a temporary root, asks AppPaths where the files of such a
 * program belong, and compares the answers with literal paths. The installed cases first create
 * share/lettrovia next to the bin folder; the build-folder case has none and expects the other
 * layout. The cases share one root and the process environment, so a case that changes a variable,
 * sets the override or leaves files behind has to undo that before the next one runs.
 */
#include "core/platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Where the program's files go: beside a build-folder executable, in the XDG folders when installed.
class TestAppPaths : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Expected XDG folders below m_root, set once in initTestCase; the expected paths of the cases
    // are built on them.
    QString m_config;
    QString m_state;

    // Creates an empty file with its parent folders and returns its full path. Nothing runs it;
    // only its place in the tree matters.
    QString makeExecutable(const QString &relative)
    {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile exe(path);
        exe.open(QIODevice::WriteOnly);
        return path;
    }

private slots:
    // Qt Test calls this before the first case, so the environment is in place before a location
    // is asked for.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_config = m_root.filePath(QStringLiteral("xdg-config"));
        m_state = m_root.filePath(QStringLiteral("xdg-state"));
        qputenv("XDG_CONFIG_HOME", m_config.toLocal8Bit());
        qputenv("XDG_STATE_HOME", m_state.toLocal8Bit());
        // In test mode QStandardPaths answers with its own test folders and would ignore the
        // XDG_CONFIG_HOME set above.
        QStandardPaths::setTestModeEnabled(false);
    }

    void buildFolder()
    {
        const QString exe = makeExecutable(QStringLiteral("build/src/lettrovia"));
        const AppPaths::FileLocations at = AppPaths::locationsFor(exe);
        QVERIFY(!at.installed);
        QCOMPARE(at.settings, m_root.filePath(QStringLiteral("build/src/lettrovia.ini")));
        QCOMPARE(at.log, m_root.filePath(QStringLiteral("build/src/lettrovia.log")));
        QCOMPARE(at.journal, m_root.filePath(QStringLiteral("build/src/lettrovia.journal")));
        // The placement file is the exception here: it lies in the XDG config folder itself,
        // without a Lettrovia subfolder.
        QCOMPARE(at.placement, m_config + QStringLiteral("/lettrovia.INI"));
        // Shipped files come from the build tree's data folder (the demo letter is copied there).
        QVERIFY2(QFileInfo(QDir(at.shipped).filePath(QStringLiteral("demo-letter.rtf"))).isFile(), qPrintable(at.shipped));
    }

    // A writable prefix (as a temporary install or a user's ~/.local) still counts as installed.
    void installedTree_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::newRow("prefix") << QStringLiteral("prefix/bin/lettrovia");
        QTest::newRow("deeper prefix") << QStringLiteral("opt/x/usr/bin/lettrovia");
    }

    void installedTree()
    {
        QFETCH(QString, executable);
        const QString exe = makeExecutable(executable);
        // The folder must exist before locationsFor is asked. For prefix/bin/lettrovia the path
        // resolves to prefix/share/lettrovia.
        QVERIFY(QDir().mkpath(QFileInfo(exe).absolutePath() + QStringLiteral("/../share/lettrovia")));
        const AppPaths::FileLocations at = AppPaths::locationsFor(exe);
        QVERIFY(at.installed);
        QCOMPARE(at.settings, m_config + QStringLiteral("/Lettrovia/lettrovia.ini"));
        QCOMPARE(at.log, m_state + QStringLiteral("/Lettrovia/lettrovia.log"));
        QCOMPARE(at.journal, m_state + QStringLiteral("/Lettrovia/lettrovia.journal"));
        // Settings and placement differ only in the case of the extension, but lie in different
        // folders.
        QCOMPARE(at.placement, m_state + QStringLiteral("/Lettrovia/lettrovia.INI"));
        // cleanPath folds "bin/.." away, so the answer has to be the plain path, since the
        // comparison is by text.
        QCOMPARE(at.shipped, QDir::cleanPath(QFileInfo(exe).absolutePath() + QStringLiteral("/../share/lettrovia")));
        // Asking for the paths creates nothing.
        QVERIFY(!QFileInfo::exists(m_state));
    }

    // An update from a version that kept the log and the placements elsewhere loses neither.
    void earlierFilesAreTakenOver()
    {
        const QString exe = makeExecutable(QStringLiteral("up/bin/lettrovia"));
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("up/share/lettrovia"))));
        QVERIFY(QDir().mkpath(m_config + QStringLiteral("/Lettrovia")));
        const auto write = [](const QString &path, const QByteArray &content) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
        const QString oldLog = m_config + QStringLiteral("/Lettrovia/lettrovia.log");
        const QString oldPlacement = m_config + QStringLiteral("/lettrovia.INI");
        write(oldLog, "earlier log\n");
        write(oldPlacement, "[TfrmMain]\nWidth=600\n");
        // The two files are treated differently: the log is moved, so oldLog is gone afterwards,
        // while the placement is copied and oldPlacement stays.
        AppPaths::adoptEarlierFiles(exe);
        const AppPaths::FileLocations at = AppPaths::locationsFor(exe);
        QFile log(at.log), placement(at.placement);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("earlier log\n"));
        QVERIFY(!QFileInfo::exists(oldLog));
        QVERIFY(placement.open(QIODevice::ReadOnly));
        QCOMPARE(placement.readAll(), QByteArray("[TfrmMain]\nWidth=600\n"));
        QVERIFY(QFileInfo::exists(oldPlacement)); // still read by build-folder runs
        // Once taken over, the new files are never replaced.
        write(oldLog, "another\n");
        AppPaths::adoptEarlierFiles(exe);
        // Reopening puts the read position back to the start; after the first readAll it stood at
        // the end.
        log.close();
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("earlier log\n"));
        // The folders are shared with the other cases, so the old files and the whole state folder
        // are cleared away.
        QVERIFY(QFile::remove(oldLog));
        QVERIFY(QFile::remove(oldPlacement));
        QVERIFY(QDir(m_state).removeRecursively());
    }

    // The XDG rule: a relative $XDG_STATE_HOME is ignored, the default taken.
    void relativeStateHomeIsIgnored()
    {
        const QString exe = makeExecutable(QStringLiteral("rel/bin/lettrovia"));
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("rel/share/lettrovia"))));
        qputenv("XDG_STATE_HOME", "relative/state");
        const AppPaths::FileLocations at = AppPaths::locationsFor(exe);
        // Put back before the comparison: a failing QCOMPARE leaves the function at once, and
        // later cases would inherit the relative path.
        qputenv("XDG_STATE_HOME", m_state.toLocal8Bit());
        QCOMPARE(at.log, QDir::homePath() + QStringLiteral("/.local/state/Lettrovia/lettrovia.log"));
    }

    void overrideTakesEveryFile()
    {
        const QString exe = makeExecutable(QStringLiteral("o/bin/lettrovia"));
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("o/share/lettrovia"))));
        const QString folder = m_root.filePath(QStringLiteral("scratch"));
        AppPaths::setDataDirectoryOverride(folder);
        const AppPaths::FileLocations at = AppPaths::locationsFor(exe);
        // Reset before the comparisons for the same reason, as the override would otherwise
        // outlive a failure.
        AppPaths::setDataDirectoryOverride(QString());
        for (const QString &path : {at.settings, at.log, at.journal, at.placement})
            QCOMPARE(QFileInfo(path).absolutePath(), folder);
    }

    // The running test program sits in the build folder: its files go beside it, folders made.
    void runningProgramCreatesTheFolder()
    {
        QCOMPARE(QFileInfo(AppPaths::settingsFile()).absolutePath(), QCoreApplication::applicationDirPath());
        QVERIFY(!AppPaths::runsInstalled());
        // Here the folder must exist after the call, whereas locationsFor only names paths.
        QVERIFY(QFileInfo(QFileInfo(AppPaths::placementStore()).absolutePath()).isDir());
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_apppaths.moc"
