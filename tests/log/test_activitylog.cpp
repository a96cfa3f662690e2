#include "core/log/ActivityLog.h"
#include "core/log/LogFile.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Exceptions.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

// The activity log without any window: its lines, the log file that keeps every line,
// and the rotation of that file.
class TestActivityLog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::ScratchFolder> m_dir;

    static QStringList fileLines(const QString &path) { return LogFile::load(path); }

    static QString sentLine(int i) { return QStringLiteral("     Sent to: \"R%1: r%1@example.com\"").arg(i); }

private slots:
    void init() { m_dir = std::make_unique<TestSupport::ScratchFolder>(); }
    void cleanup() { m_dir.reset(); }

    // A run of 2,900 recipients through the free functions, with no log window at all.
    void runWithoutWindowKeepsEveryLineInTheFile()
    {
        ActivityLog &log = ActivityLog::program();
        log.open(AppPaths::logFile());
        QSignalSpy resets(&log, &ActivityLog::linesReset);
        QSignalSpy added(&log, &ActivityLog::lineAdded);
        QStringList expected;
        for (int i = 1; i <= 2900; ++i) {
            AddLogLine(sentLine(i));
            expected << sentLine(i);
        }
        AddLogLine(QStringLiteral("  OK - Operation successfull"));
        AddLogLine(QString());
        WriteLogFile(0);
        expected << QStringLiteral("  OK - Operation successfull") << QString();
        QCOMPARE(fileLines(AppPaths::logFile()), expected);
        QCOMPARE(added.count(), 2902);
        // The lines a window would show still follow the 1000-line rule.
        QCOMPARE(resets.count(), 2);
        QVERIFY(log.count() <= ActivityLog::MaxLines + 1);
        QVERIFY(log.lines().first().startsWith(QLatin1String("Logg Cleared ")));
        QCOMPARE(log.lines().last(), QString());
        QCOMPARE(log.lines().at(log.count() - 3), sentLine(2900));
        // Lines logged after the end of a run open the file again and are appended.
        AddLogLine(QStringLiteral("next run"));
        QCOMPARE(fileLines(AppPaths::logFile()).size(), 2903);
        QCOMPARE(fileLines(AppPaths::logFile()).last(), QStringLiteral("next run"));
        log.closeFile();
    }

    void largeFileGivesItsLastLinesOnly()
    {
        const QString path = m_dir->filePath(QStringLiteral("large.log"));
        QByteArray content;
        int count = 0;
        while (content.size() < 3 * ActivityLog::MaxLoadedBytes)
            content += (sentLine(++count) + QStringLiteral("\r\n")).toUtf8();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        ActivityLog log;
        log.open(path);
        QVERIFY(log.count() > 1000);
        QVERIFY(log.count() < count / 2);
        // Whole lines, the last of the file last.
        QCOMPARE(log.lines().first(), sentLine(count - log.count() + 1));
        QCOMPARE(log.lines().last(), sentLine(count));
        log.add(QStringLiteral("next"));
        log.closeFile();
        QCOMPARE(TestSupport::readFile(path), content + "next\r\n");
    }

    // A run without a window appends to the file and takes none of its lines; a file in the
    // old form is still written again first, so that the appended lines match it.
    void appendingWithoutTakingTheLines_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray large = QByteArray("first\r\n") + QByteArray(ActivityLog::FormCheckBytes, 'x') + "\r\nlast\r\n";
        QTest::newRow("no file") << QByteArray() << QByteArray("next\r\n");
        QTest::newRow("own form") << QByteArray("M\xc3\xbcller\r\n") << QByteArray("M\xc3\xbcller\r\nnext\r\n");
        QTest::newRow("larger than the part read") << large << large + "next\r\n";
        QTest::newRow("Windows-1252, LF") << QByteArray("M\xfcller\nlast") << QByteArray("M\xc3\xbcller\r\nlast\r\nnext\r\n");
    }

    void appendingWithoutTakingTheLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString path = m_dir->filePath(QStringLiteral("run.log"));
        if (!before.isEmpty())
            QVERIFY(TestSupport::writeFile(path, before));
        ActivityLog log;
        QSignalSpy resets(&log, &ActivityLog::linesReset);
        log.openToAppend(path);
        QCOMPARE(log.count(), 0);
        QCOMPARE(resets.count(), 1);
        log.add(QStringLiteral("next"));
        log.closeFile();
        QCOMPARE(TestSupport::readFile(path), after);
    }

    // A round of outcomes goes to the file in one piece when the log is let go; the lines are
    // the window's at once, and a file closed while held still gets them.
    void heldLinesGoTogether()
    {
        ActivityLog log;
        const QString path = m_dir->filePath(QStringLiteral("held.log"));
        log.open(path);
        log.add(QStringLiteral("before"));
        log.holdFile(true);
        log.add(QStringLiteral("one"));
        log.add(QStringLiteral("two"));
        QCOMPARE(TestSupport::readFile(path), QByteArray("before\r\n"));
        QCOMPARE(log.lines().last(), QStringLiteral("two"));
        log.holdFile(false);
        QCOMPARE(TestSupport::readFile(path), QByteArray("before\r\none\r\ntwo\r\n"));
        log.add(QStringLiteral("three"));
        QCOMPARE(TestSupport::readFile(path), QByteArray("before\r\none\r\ntwo\r\nthree\r\n"));
        log.holdFile(true);
        log.add(QStringLiteral("four"));
        log.closeFile();
        QCOMPARE(TestSupport::readFile(path), QByteArray("before\r\none\r\ntwo\r\nthree\r\nfour\r\n"));
    }

    void lineLimitWithFixedClock()
    {
        ActivityLog log;
        log.open(m_dir->filePath(QStringLiteral("own.log")));
        const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
        for (int i = 0; i <= ActivityLog::MaxLines; ++i)
            QVERIFY(!log.add(QStringLiteral("l%1").arg(i), at));
        QVERIFY(log.add(QStringLiteral("after"), at));
        QCOMPARE(log.lines(), (QStringList{QStringLiteral("Logg Cleared 04.03.2026 05:06:07"), QStringLiteral("after")}));
        // The file has no "Logg Cleared" line: nothing was cleared there.
        const QStringList inFile = fileLines(log.filePath());
        QCOMPARE(inFile.size(), ActivityLog::MaxLines + 2);
        QCOMPARE(inFile.last(), QStringLiteral("after"));
    }

    void rotation_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("rotatedFiles");
        QTest::addColumn<int>("keptLines");
        // Lines of 10 bytes ("line 001" and CR LF) against a 100-byte limit: 10 lines a file.
        QTest::newRow("under the limit") << 9 << 0 << 9;
        QTest::newRow("one rotation") << 15 << 1 << 15;
        QTest::newRow("all kept files in use") << 40 << 3 << 40;
        QTest::newRow("oldest dropped") << 80 << 3 << 40;
    }

    void rotation()
    {
        QFETCH(int, lines);
        QFETCH(int, rotatedFiles);
        QFETCH(int, keptLines);
        const QString path = m_dir->filePath(QStringLiteral("lettrovia.log"));
        ActivityLog log;
        log.setRotationSize(100);
        log.open(path);
        QStringList written;
        for (int i = 1; i <= lines; ++i) {
            written << QStringLiteral("line %1").arg(i, 3, 10, QLatin1Char('0'));
            log.add(written.last());
        }
        log.closeFile();
        // Newest first: the log file, then .1, .2, .3; none cut, none larger than the limit.
        QStringList kept = fileLines(path);
        QVERIFY(QFileInfo(path).size() <= 100);
        for (int n = 1; n <= LogFileWriter::KeptRotations; ++n) {
            const QString rotated = path + QLatin1Char('.') + QString::number(n);
            QCOMPARE(QFileInfo::exists(rotated), n <= rotatedFiles);
            if (!QFileInfo::exists(rotated))
                continue;
            QCOMPARE(QFileInfo(rotated).size(), 100);
            kept = fileLines(rotated) + kept;
        }
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".4")));
        QCOMPARE(kept, written.mid(written.size() - keptLines));
    }

    void clearKeepsTheRecordInTheRotatedFile()
    {
        const QString path = m_dir->filePath(QStringLiteral("lettrovia.log"));
        ActivityLog log;
        log.open(path);
        log.add(QStringLiteral("recorded"));
        QSignalSpy resets(&log, &ActivityLog::linesReset);
        log.clear();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(log.count(), 0);
        QCOMPARE(TestSupport::readFile(path), QByteArray());
        QCOMPARE(TestSupport::readFile(path + QStringLiteral(".1")), QByteArray("recorded\r\n"));
        // Clearing an empty log moves no empty file over the record.
        log.clear();
        QCOMPARE(TestSupport::readFile(path + QStringLiteral(".1")), QByteArray("recorded\r\n"));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".2")));
    }

    void killedProcessLosesNoLine()
    {
        const QString path = m_dir->filePath(QStringLiteral("killed.log"));
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ActivityLog log;
            log.open(path);
            for (int i = 1; i <= 200; ++i)
                log.add(sentLine(i));
            ::raise(SIGKILL);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 200);
        QCOMPARE(lines.last(), sentLine(200));
    }

    void renamedFileIsNotWrittenAfterTheRun()
    {
        // The file stays open during a run only: after the end of a run the next line
        // goes to the file under the log's name again.
        const QString path = m_dir->filePath(QStringLiteral("lettrovia.log"));
        ActivityLog log;
        log.open(path);
        log.add(QStringLiteral("run 1"));
        log.closeFile();
        QVERIFY(QFile::rename(path, path + QStringLiteral(".saved")));
        log.add(QStringLiteral("run 2"));
        QCOMPARE(TestSupport::readFile(path), QByteArray("run 2\r\n"));
        QCOMPARE(TestSupport::readFile(path + QStringLiteral(".saved")), QByteArray("run 1\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestActivityLog)
#include "test_activitylog.moc"
