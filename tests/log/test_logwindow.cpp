/*
 * Drives the log window through AddLogLine and WriteLogFile and compares three things: the
 * window's list of lines, the text of its view and the bytes of the log file. A test that needs
 * earlier content writes the log file first and then creates its LogWindow, which loads it. File
 * and list are checked right after a line is logged, while a shown view may lag behind by a batch
 * interval. Tests of a shown window therefore wait for its exposure and, where batching matters,
 * retry until the text has arrived.
 */
#include "gui/app/AppWindows.h"
#include "gui/app/MainWindow.h"
#include "gui/log/LogWindow.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/MessageBox.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TestSupport.h"

#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

// Counts the paintings of a widget.
class PaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False passes the event on, so the watched widget still paints itself.
        return false;
    }
};

// The log window, AddLogLine and WriteLogFile against the real log file.
class TestLogWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    std::unique_ptr<MainWindow> m_main;

    // Must run before the LogWindow is created, since the window takes its lines from the file at
    // that point.
    static void writeLogFile(const QByteArray &content)
    {
        QFile f(AppPaths::logFile());
        // A QVERIFY would leave just this helper and let the test go on without its file; qFatal
        // ends the program.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write log fixture");
        f.write(content);
    }

    static QByteArray numberedLines(int count)
    {
        QByteArray out;
        for (int i = 1; i <= count; ++i)
            out += "line " + QByteArray::number(i) + "\r\n";
        return out;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
        m_main = std::make_unique<MainWindow>();
    }

    void cleanup()
    {
        // Reverse order of init(): the main window was built inside the scope and has to be gone
        // before the scope ends.
        m_main.reset();
        m_dir.reset();
    }

    void firstStartAndFirstLine()
    {
        {
            LogWindow log;
            QCOMPARE(log.windowTitle(), QStringLiteral("Lettrovia Log File"));
            QCOMPARE(log.log().count(), 0);
            QVERIFY(MessageBox::shownTexts().isEmpty());
            AddLogLine(QStringLiteral("first"));
            QCOMPARE(TestSupport::readFile(AppPaths::logFile()), QByteArray("first\r\n"));
            AddLogLine(QString());
            QCOMPARE(TestSupport::readFile(AppPaths::logFile()), QByteArray("first\r\n\r\n"));
            // Two lines joined by one line feed: "first" and the empty line. The file has a CR LF
            // after both instead.
            QCOMPARE(log.memLog->toPlainText(), QStringLiteral("first\n"));
        }
        // Destroying the window must neither add to the file nor write it again.
        QCOMPARE(TestSupport::readFile(AppPaths::logFile()), QByteArray("first\r\n\r\n"));
    }

    void controlCharactersCannotForgeLines()
    {
        LogWindow log;
        AddLogLine(QStringLiteral("     Sent to: \"Eve\r\n  Trying to send 99 mails\tx\x01y\""));
        // One space replaces each control character. CR and LF give two, which with the two spaces
        // of the forged line make the four after "Eve"; the tab and \x01 give one each.
        QCOMPARE(TestSupport::readFile(AppPaths::logFile()), QByteArray("     Sent to: \"Eve    Trying to send 99 mails x y\"\r\n"));
        QCOMPARE(log.log().count(), 1);
    }

    void lineLimit_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<bool>("cleared");
        // The limit is tested before a line is added. With 1000 lines the new one still fits and
        // makes 1001; with 1001 the list is emptied first and holds the "Logg Cleared" line and
        // the new one. Loading applies no such limit, so 2500 lines come in whole and go at the
        // next line.
        QTest::newRow("1000 takes one more") << 1000 << false;
        QTest::newRow("1001 is emptied") << 1001 << true;
        QTest::newRow("far more loaded whole") << 2500 << true;
    }

    void lineLimit()
    {
        QFETCH(int, loaded);
        QFETCH(bool, cleared);
        writeLogFile(numberedLines(loaded));
        LogWindow log;
        QCOMPARE(log.log().count(), loaded);
        AddLogLine(QStringLiteral("new"));
        // The file always gets just the new line appended.
        QCOMPARE(TestSupport::readFile(AppPaths::logFile()), numberedLines(loaded) + "new\r\n");
        if (cleared) {
            QCOMPARE(log.log().count(), 2);
            QVERIFY(QRegularExpression(QStringLiteral("^Logg Cleared \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                        .match(log.log().lines().first())
                        .hasMatch());
            // The end of a run cuts nothing from the file.
            WriteLogFile(0);
            QCOMPARE(TestSupport::readFile(AppPaths::logFile()), numberedLines(loaded) + "new\r\n");
        } else {
            QCOMPARE(log.log().count(), loaded + 1);
        }
    }

    void clearLogLeavesEmptyFile()
    {
        writeLogFile("a\r\nb\r\n");
        LogWindow log;
        log.actClearLog->trigger();
        QCOMPARE(log.memLog->toPlainText(), QString());
        QCOMPARE(TestSupport::readFile(AppPaths::logFile()), QByteArray());
        // The record moved to the first rotated file.
        QCOMPARE(TestSupport::readFile(AppPaths::logFile() + QStringLiteral(".1")), QByteArray("a\r\nb\r\n"));
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    void legacyFileIsReadAndRewrittenExactly()
    {
        // Mixes an LF, a CR LF and a last line without an ending. The byte \xfc is "ü" in
        // Windows-1252 but not valid UTF-8; the rewritten file has it as \xc3\xbc, and CR LF after
        // all three lines.
        writeLogFile("M\xfcller\nplain LF\r\nlast");
        {
            LogWindow log;
            QCOMPARE(log.log().lines(),
                     (QStringList{QString::fromUtf8("Müller"), QStringLiteral("plain LF"), QStringLiteral("last")}));
        }
        QCOMPARE(TestSupport::readFile(AppPaths::logFile()), QByteArray("M\xc3\xbcller\r\nplain LF\r\nlast\r\n"));
    }

    void unwritableFileRaisesAndKeepsLine()
    {
        writeLogFile("old\r\n");
        // The mode stops writing but not reading, so the window still loads the old line. It does
        // not bind root, under whom the expected exception would not come.
        chmod(QFile::encodeName(AppPaths::logFile()).constData(), 0444);
        LogWindow log;
        QVERIFY_THROWS_EXCEPTION(EInOutError, AddLogLine(QStringLiteral("new")));
        // The line enters the list even though writing it throws, so the user sees it although the
        // file lacks it.
        QCOMPARE(log.log().lines().last(), QStringLiteral("new"));
        QCOMPARE(TestSupport::readFile(AppPaths::logFile()), QByteArray("old\r\n"));
        chmod(QFile::encodeName(AppPaths::logFile()).constData(), 0644);
    }

    // The cursor rectangle at the end of the document is in viewport coordinates, as is rect(). It
    // must lie wholly inside, so a last line that is cut off at the edge does not count.
    static bool lastLineInView(const LogWindow &log)
    {
        QTextCursor end(log.memLog->document());
        end.movePosition(QTextCursor::End);
        return log.memLog->viewport()->rect().contains(log.memLog->cursorRect(end));
    }

    void linesLoggedWhileHiddenAreShownAtTheEnd()
    {
        writeLogFile(numberedLines(995));
        LogWindow log;
        // Past the 1000-line rule while hidden, then more lines while shown.
        for (int i = 1; i <= 40; ++i)
            AddLogLine(QStringLiteral("hidden %1").arg(i));
        QCOMPARE(log.memLog->toPlainText(), log.log().lines().join(QLatin1Char('\n')));
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        // Without something to scroll, the last line would be in view whatever the window did.
        QVERIFY(log.memLog->verticalScrollBar()->maximum() > 0);
        QVERIFY(lastLineInView(log));
        AddLogLine(QStringLiteral("shown"));
        // From 995 lines, "hidden 1" to "hidden 6" lead to 1001. "hidden 7" empties the list,
        // leaving the "Logg Cleared" line and itself; up to "hidden 40" that makes 35, and "shown"
        // is the 36th.
        QCOMPARE(log.log().count(), 36);
        QCOMPARE(log.memLog->toPlainText(), log.log().lines().join(QLatin1Char('\n')));
        QVERIFY(lastLineInView(log));
        log.hide();
        for (int i = 1; i <= 20; ++i)
            AddLogLine(QStringLiteral("hidden again %1").arg(i));
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        QVERIFY(log.memLog->toPlainText().endsWith(QLatin1String("shown\nhidden again 1\nhidden again 2\n"
                                                                "hidden again 3\nhidden again 4\nhidden again 5\n"
                                                                "hidden again 6\nhidden again 7\nhidden again 8\n"
                                                                "hidden again 9\nhidden again 10\nhidden again 11\n"
                                                                "hidden again 12\nhidden again 13\nhidden again 14\n"
                                                                "hidden again 15\nhidden again 16\nhidden again 17\n"
                                                                "hidden again 18\nhidden again 19\nhidden again 20")));
        QVERIFY(lastLineInView(log));
    }

    void shownViewTakesLinesInBatches()
    {
        LogWindow log;
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        PaintCounter paints;
        log.memLog->viewport()->installEventFilter(&paints);
        QStringList lines;
        QElapsedTimer t;
        t.start();
        // As a mailing run logs: a line, then a turn of the event loop.
        for (int i = 1; i <= 400; ++i) {
            lines << QStringLiteral("     Sent to: \"R%1: r%1@example.com\"").arg(i);
            AddLogLine(lines.last());
            // Lets timers and paint events run between the lines. Without it nothing would be
            // painted during the loop and the count below would prove nothing.
            QCoreApplication::processEvents();
        }
        const qint64 elapsed = t.elapsed();
        // Allows one painting per interval plus 3 to spare: a loop lasting ten intervals may paint
        // 13 times, far fewer than its 400 lines.
        QVERIFY2(paints.count <= elapsed / LogView::BatchIntervalMs + 3,
                 qPrintable(QStringLiteral("%1 paintings in %2 ms").arg(paints.count).arg(elapsed)));
        // Held-back lines follow within the interval, none lost, the last one in view.
        QTRY_COMPARE(log.memLog->toPlainText(), lines.join(QLatin1Char('\n')));
        QTRY_VERIFY(lastLineInView(log));
        // Lines held back when the window is hidden are in the view at once.
        AddLogLine(QStringLiteral("a"));
        AddLogLine(QStringLiteral("b"));
        // No event loop runs between the two lines and this call, so hiding itself has to bring
        // the view up to date; the check after it does not retry.
        log.hide();
        QVERIFY(log.memLog->toPlainText().endsWith(QLatin1String("\na\nb")));
        log.memLog->viewport()->removeEventFilter(&paints);
    }

    // Shown for the first time, the window is wide enough for a run's lines without wrapping
    // them, and shows the file's last lines.
    void opensShowingWholeLastLines()
    {
        QByteArray content;
        for (int i = 1; i <= 60; ++i)
            content += "     Error sending: \"Hannelore Huber-Schwarzenberger: hannelore.huber" + QByteArray::number(i)
                       + "@example.org\"\r\n";
        content += "  ERROR - 60 Errors while sending mail!\r\n";
        writeLogFile(content);
        LogWindow log;
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        QVERIFY2(log.width() >= 780 && log.height() >= 480, qPrintable(QStringLiteral("%1 x %2").arg(log.width()).arg(log.height())));
        QTRY_VERIFY(lastLineInView(log));
        QVERIFY(log.memLog->verticalScrollBar()->value() > 0);
        // A text block is one logged line, and its layout counts the rows it takes up on screen. A
        // wrapped line would give 2 or more.
        for (QTextBlock block = log.memLog->document()->firstBlock(); block.isValid(); block = block.next())
            QCOMPARE(block.layout()->lineCount(), 1);
    }

    void escapeHidesAndReleasesLogButton()
    {
        LogWindow log;
        AppWindows::Windows windows;
        windows.main = m_main.get();
        windows.log = &log;
        // Both pointers must be set before this call, which ties the button of the main window to
        // the log window.
        AppWindows::connect(windows);
        m_main->show();
        controls(*m_main).btnLog->click();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        QVERIFY(controls(*m_main).btnLog->isChecked());
        QTest::keyClick(&log, Qt::Key_Escape);
        // Hiding may take a turn of the event loop, so this waits for it before the button is
        // checked.
        QTRY_VERIFY(!log.isVisible());
        QVERIFY(!controls(*m_main).btnLog->isChecked());
    }
};

// Widgets need the QApplication that this macro creates; the guiless variant makes just a
// QCoreApplication.
QTEST_MAIN(TestLogWindow)
#include "test_logwindow.moc"
