// The first start: with the demo data source registered and no history yet, the window starts
// with the demo statement run, a demo subject and the demo letter, so that a preview and a
// mailing work at once; otherwise the window starts as it always has.
#include "SmtpSink.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TestSupport.h"
#include "gui/app/AppWindows.h"
#include "core/settings/DemoMailing.h"
#include "core/settings/SettingsFile.h"
#include "gui/app/MainWindow.h"
#include "gui/app/ProgressDialog.h"
#include "gui/log/LogWindow.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/FileNameBox.h"
#include "gui/platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

// A window is built after the settings file and environment it should start from are in place,
// then asked with offerDemoMailing(). Message box texts and queued answers are read and set
// through static MessageBox functions, so no real box has to be answered by hand.
class TestFirstStart : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;

    // The file object closes at the end of this function, so the content is on disk before a
    // window is built. A failing QVERIFY returns from this helper alone; the calling test carries
    // on.
    void writeSettings(const QByteArray &content)
    {
        QFile f(AppPaths::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    // A new scope for each test and each data row, so that the settings and the letter copy of one
    // run do not turn the next into a second start.
    void init() { m_dir = std::make_unique<GuiTestScope>(); }
    void cleanup() { m_dir.reset(); }

    void demoOnlyForANewcomer_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("registered");  // the demo data source is known to ODBC
        QTest::addColumn<bool>("demo");
        QTest::newRow("no settings file") << QByteArray() << true << true;
        // A settings file alone does not make the user known: without a subject, a statement or
        // another data source in it the demo still appears. The next three rows add one of these
        // at a time, and each is enough to suppress it.
        QTest::newRow("settings without history") << QByteArray("[Settings]\nSenderaddress=me@example.org\n") << true << true;
        QTest::newRow("a subject in the history") << QByteArray("[Subjects]\n1=Angebot\n") << true << false;
        QTest::newRow("a statement in the history") << QByteArray("[Sql]\n1=select 1\n") << true << false;
        QTest::newRow("another data source") << QByteArray("[Settings]\nDatasource=TestSQLite\n") << true << false;
        QTest::newRow("demo data source not registered") << QByteArray() << false << false;
    }
    void demoOnlyForANewcomer()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, registered);
        QFETCH(bool, demo);
        // Empty content means that no file is written at all, which is what the first and the last
        // row need.
        if (!settings.isEmpty())
            writeSettings(settings);
        // unixODBC takes the user's data sources from the file named in ODBCINI. Pointing it at a
        // file this test does not create hides the demo source, and the old value is kept to be
        // put back.
        const QByteArray odbcIni = qgetenv("ODBCINI");
        if (!registered)
            qputenv("ODBCINI", QFile::encodeName(m_dir->filePath(QStringLiteral("none.ini"))));
        const QString copy = QDir(AppPaths::userDataFolder()).filePath(DemoMailing::LetterName());
        {
            MainWindow w;
            w.offerDemoMailing();
            // Restored before the first check, because a failing check returns from the test at
            // once and would leave the changed value to the rows after it.
            qputenv("ODBCINI", odbcIni);
            QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'\n')));
            // Without the demo the window must be untouched: no recipients, no letter text, no
            // copy in the user's folder, and nothing that could be sent.
            if (!demo) {
                QCOMPARE(controls(w).lbxResult->model()->rowCount(), 0);
                QVERIFY(controls(w).memMail->toPlainText().isEmpty());
                QVERIFY(!QFile::exists(copy));
                QVERIFY(!controls(w).btnSend->isEnabled());
                return;
            }
            QCOMPARE(controls(w).cbSql->currentText(), DemoMailing::Statement());
            // The whole list is compared, so the statement must stand in the history exactly once.
            QCOMPARE(w.sqlHistory(), QStringList{DemoMailing::Statement()});
            QCOMPARE(controls(w).lbxResult->model()->rowCount(), 12);
            QCOMPARE(controls(w).lblCount->text(), QStringLiteral("12 recipients"));
            QCOMPARE(controls(w).cbSubject->currentText(), DemoMailing::Subject());
            QCOMPARE(controls(w).edTextname->fileName(), copy);
            QVERIFY(controls(w).memMail->toPlainText().startsWith(QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,")));
            QVERIFY(controls(w).btnSend->isEnabled());
        }
        // The user's own copy of the shipped letter, which the subject keeps.
        QCOMPARE(TestSupport::readFile(copy), TestSupport::readFile(AppPaths::shippedFile(DemoMailing::LetterName())));
        // Read after the block above has destroyed the window, so this sees what the first start
        // left on disk.
        const Settings kept = SettingsFile(AppPaths::settingsFile()).read();
        // The parentheses around the entry keep the preprocessor from taking its commas as
        // separators between the macro's arguments.
        QCOMPARE(kept.Subjects, QList<SubjectEntry>{(SubjectEntry{DemoMailing::Subject(), copy, QString()})});
        // Starting again is no first start: the window comes as it was left.
        MainWindow again;
        again.offerDemoMailing();
        QCOMPARE(controls(again).cbSubject->currentText(), DemoMailing::Subject());
        // The subject returns from the settings file, but the statement is not run again: 0 rows
        // here against 12 at the first start.
        QCOMPARE(controls(again).lbxResult->model()->rowCount(), 0);
    }

    // A letter copied before, and perhaps edited, is kept as it is.
    void anEarlierCopyOfTheLetterIsKept()
    {
        const QString copy = QDir(AppPaths::userDataFolder()).filePath(DemoMailing::LetterName());
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Hello %%FIRSTNAME%%, my own words.\n");
        // Closing flushes the buffered text; without it the window could find an empty file.
        file.close();
        MainWindow w;
        w.offerDemoMailing();
        // The editor's text lacks the file's final line break, while the file itself must still
        // have it, byte for byte.
        QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("Hello %%FIRSTNAME%%, my own words."));
        QCOMPARE(TestSupport::readFile(copy), QByteArray("Hello %%FIRSTNAME%%, my own words.\n"));
    }

    // A newcomer who sets only a sender sends the demo letter to every demo recipient at once.
    void theDemoMailingGoesOut()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        LogWindow log;
        ProgressDialog progress;
        MainWindow w;
        AppWindows::Windows windows;
        windows.main = &w;
        windows.log = &log;
        windows.progress = &progress;
        // The windows are made by hand here, so they must be connected to one another before the
        // mailing starts.
        AppWindows::connect(windows);
        w.offerDemoMailing();
        w.setSmtpServer(sink.server());
        w.setSenderAddress(QStringLiteral("me@example.org"));
        // The answer has to be waiting before the click, since the question is asked while the
        // click is handled.
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        controls(w).btnSend->click();
        // One box means the question alone: a second text would be an error or a report of
        // failures, and the message prints whatever was shown.
        QVERIFY2(MessageBox::shownTexts().size() == 1, qPrintable(MessageBox::shownTexts().join(u'\n')));
        QVERIFY(sink.waitForMessages(12));
        QCOMPARE(sink.messages().size(), 12);
        QStringList greetings;
        for (const QByteArray &dump : sink.messages()) {
            const QByteArray message = SmtpSink::parse(dump).message;
            // A placeholder left unreplaced would still carry its percent signs.
            QVERIFY(!message.contains("%%"));
            if (message.contains("Dear Anna Schmidt,"))
                greetings << QStringLiteral("Anna");
        }
        // Comparing the list also checks the count: no letter to Anna gives an empty list, two
        // letters give two entries, and both fail.
        QCOMPARE(greetings, QStringList{QStringLiteral("Anna")});
    }
};

// The macro supplies main() with a QApplication, which the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFirstStart)
#include "test_firststart.moc"
