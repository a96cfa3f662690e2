/*
 * Checks the permission bits that the log and the settings writer leave on real files. The tests
 * share one temporary directory, so they use different file names. They also share a umask of 022,
 * set before the first test and put back after the last. Where a file exists beforehand, chmod()
 * fixes its mode before the class under test opens it.
 */
#include "core/log/ActivityLog.h"
#include "core/platform/IniFile.h"
#include "TestSupport.h"

#include <QtTest>

#include <sys/stat.h>

// The log (recipients' names and addresses, the SQL) and the settings are the user's only.
class TestFileModes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    mode_t m_umask = 0;

    // Gives mode_t(-1) when stat() fails, so a missing file cannot match an expected mode such as
    // 0600.
    static mode_t modeOf(const QString &path)
    {
        struct stat info{};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return mode_t(-1);
        // Drops the file type: 0100600 of a regular file becomes 0600.
        return info.st_mode & 07777;
    }

private slots:
    // The usual umask, under which a file made with the default mode is world-readable.
    void initTestCase() { m_umask = ::umask(022); }
    void cleanupTestCase() { ::umask(m_umask); }

    void logAndRotatedFilesAreOwnerOnly()
    {
        const QString path = m_dir.filePath(QStringLiteral("lettrovia.log"));
        ActivityLog log;
        log.setRotationSize(64);
        log.open(path);
        // With CR LF a line takes at least 36 bytes, so two exceed the limit of 64 and a file
        // holds one. Twenty lines are enough to fill the rotated files checked below.
        for (int i = 0; i < 20; ++i)
            log.add(QStringLiteral("     Sent to: \"R%1: r%1@example.com\"").arg(i));
        log.closeFile();
        QCOMPARE(modeOf(path), mode_t(0600));
        for (int n = 1; n <= LogFileWriter::KeptRotations; ++n)
            QCOMPARE(modeOf(path + QLatin1Char('.') + QString::number(n)), mode_t(0600));
    }

    void convertedLegacyLogKeepsItsMode()
    {
        const QString path = m_dir.filePath(QStringLiteral("legacy.log"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("M\xfcller\nlast");
        }
        // Under umask 022 the new file would have 0644; the conversion has to carry over the
        // narrower mode.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        ActivityLog log;
        log.open(path);
        QCOMPARE(TestSupport::readFile(path), QByteArray("M\xc3\xbcller\r\nlast\r\n"));
        QCOMPARE(modeOf(path), mode_t(0600));
    }

    void settingsFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("modeBefore");
        QTest::addColumn<int>("modeAfter");
        // The 0 is not applied: settingsFile() calls chmod() for existing files only.
        QTest::newRow("new file") << false << 0 << 0600;
        QTest::newRow("existing private") << true << 0600 << 0600;
        // The user's own choice for an existing file stays.
        QTest::newRow("existing shared") << true << 0644 << 0644;
    }

    void settingsFile()
    {
        QFETCH(bool, existing);
        QFETCH(int, modeBefore);
        QFETCH(int, modeAfter);
        const QString path = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
        if (existing) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Sql]\n1=SELECT 1\n");
            f.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(modeBefore)) == 0);
        }
        IniFile ini(path);
        ini.writeString(QStringLiteral("Sql"), QStringLiteral("2"), QStringLiteral("SELECT EMail FROM mailing"));
        QCOMPARE(modeOf(path), mode_t(modeAfter));
        QCOMPARE(ini.readString(QStringLiteral("Sql"), QStringLiteral("2"), QString()), QStringLiteral("SELECT EMail FROM mailing"));
    }
};

QTEST_GUILESS_MAIN(TestFileModes)
#include "test_filemodes.moc"
