/*
 * Runs the program's main window through start-up, use and exit, and checks both what the controls
 * show and what is left on disk. A typical test writes a settings file, constructs the window,
 * inspects its controls, and reads the file back with IniFile after the window's scope has ended,
 * because the exit writes happen during destruction. Answers to message boxes are queued before
 * the step that asks, and the texts shown are compared afterwards. Two tests build the whole set
 * of program windows instead of a single main window. A fresh GuiTestScope surrounds each test and
 * each data row.
 */
#include "gui/app/AppWindows.h"
#include "core/settings/SettingsFile.h"
#include "gui/app/AboutDialog.h"
#include "gui/app/ProgressDialog.h"
#include "gui/app/DatabaseWindow.h"
#include "gui/config/ConfigDialog.h"
#include "gui/editor/MailTextEditor.h"
#include "gui/log/LogWindow.h"
#include "gui/app/MainWindow.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/FileNameBox.h"
#include "core/platform/IniFile.h"
#include "gui/platform/MessageBox.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "ProgramWindows.h"
#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

// Start-up and exit of the main window with its settings file.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;

    // Asked anew on each call, so the path is the one in force for the current test and not a copy
    // kept from an earlier one.
    QString settingsPath() const { return AppPaths::settingsFile(); }

    // Replaces the whole file, since WriteOnly truncates. Call it before the window is
    // constructed, because that is when the settings are read. The QFile destructor closes and
    // flushes, so the content is on disk on return. A failed QVERIFY leaves only this helper; the
    // calling test carries on with the failure recorded.
    void writeSettings(const QByteArray &content)
    {
        QFile f(settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    // Qt Test calls this before every test function and again before every data row.
    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
    }

    // Also runs after a failed test. Windows that are local to the test function are already
    // destroyed by then, so their exit writes happen while the scope still exists.
    void cleanup()
    {
        m_dir.reset();
    }

    // The window lives in an inner block because the file appears only when it is destroyed; the
    // checks after the block see the result of the exit.
    void firstStartWithoutSettingsFile()
    {
        {
            MainWindow w;
            QCOMPARE(w.windowTitle(), QStringLiteral("Lettrovia"));
            QCOMPARE(w.smtpServer(), SettingsFile::DefaultServer);
            QCOMPARE(w.senderName(), QString());
            QCOMPARE(w.senderAddress(), QString());
            QCOMPARE(w.datasource(), QStringLiteral("Mailing"));
            QCOMPARE(w.settingsInForce().FieldFirstname, QStringLiteral("Firstname"));
            QCOMPARE(w.settingsInForce().FieldLastname, QStringLiteral("Lastname"));
            QCOMPARE(w.settingsInForce().FieldEmail, QStringLiteral("EMail"));
            QCOMPARE(w.settingsInForce().FieldInfo, QStringLiteral("Info"));
            QCOMPARE(controls(w).cbSql->count(), 0);
            QCOMPARE(controls(w).cbSql->currentText(), QString());
            QCOMPARE(controls(w).cbSubject->currentText(), QString());
            QCOMPARE(controls(w).lbxResult->model()->rowCount(), 0);
            QVERIFY(controls(w).memMail->toPlainText().isEmpty());
            QVERIFY(controls(w).edTextname->text().isEmpty());
            QVERIFY(controls(w).edAttachmentName->text().isEmpty());
            QVERIFY(!controls(w).btnSend->isEnabled());
            QVERIFY(!controls(w).btnEdit->isEnabled());
            QVERIFY(controls(w).StatusBar->currentMessage().isEmpty());
            // Starting up must not create the file by itself. Without this check, the ones after
            // the block could not tell a write at start from a write at exit.
            QVERIFY(!QFile::exists(settingsPath()));
        }
        // Exit creates the file with the two last file names.
        const IniFile ini(settingsPath());
        QVERIFY(ini.hasKey(QStringLiteral("Settings"), QStringLiteral("LastTextFile")));
        QVERIFY(ini.hasKey(QStringLiteral("Settings"), QStringLiteral("LastAttachmentFile")));
        // The default server is used in memory but not stored, so the absence of the key still
        // means "not configured" at the next start.
        QVERIFY(!ini.hasKey(QStringLiteral("Settings"), QStringLiteral("Server")));
        // Covers start and exit together: a missing settings file is a normal case and raises no
        // message.
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    void settingsAreReadIntoTheWindow()
    {
        // Longer than the 255 characters a sender name may have, to show that the excess is cut
        // and the value is not rejected.
        const QByteArray longName(300, 'n');
        // The address carries blanks and single quotes around it, and Datasource has a key without
        // a value. Both are read differently from a plain entry, as the checks below show.
        writeSettings("[Settings]\nServer=mx.example.org:2525\nSendername=" + longName
                      + "\nSenderaddress= 'me@example.org' \nDatasource=\nFieldFirstname=Vorname\n"
                        "FieldLastname=Nachname\nFieldEmail=Mail\nFieldInfo=Notiz\n");
        MainWindow w;
        QCOMPARE(w.smtpServer(), QStringLiteral("mx.example.org:2525"));
        // Of the 300 characters written, the first 255 remain.
        QCOMPARE(w.senderName(), QString(255, QLatin1Char('n')));
        QCOMPARE(w.senderAddress(), QStringLiteral("me@example.org"));
        QCOMPARE(w.datasource(), QString()); // present but empty: not the default
        QCOMPARE(w.settingsInForce().FieldFirstname, QStringLiteral("Vorname"));
        QCOMPARE(w.settingsInForce().FieldLastname, QStringLiteral("Nachname"));
        QCOMPARE(w.settingsInForce().FieldEmail, QStringLiteral("Mail"));
        QCOMPARE(w.settingsInForce().FieldInfo, QStringLiteral("Notiz"));
    }

    // The statements are stored out of order so that sorting, preselection and writing back can
    // each be told from the order in the file.
    void sqlHistoryOfTenAndKeysAboveTen()
    {
        QByteArray sql = "[Sql]\n";
        const char *statements[] = {"SELECT * FROM M WHERE A=1", "select * from mailing", "SELECT 3", "DELETE",
                                    "SELECT 5", "SELECT 6", "ZETA", "SELECT 8", "SELECT 9", "ALPHA"};
        // The keys count from 1: i = 0 gives "1=SELECT * FROM M WHERE A=1" and i = 9 gives
        // "10=ALPHA".
        for (int i = 0; i < 10; ++i)
            sql += QByteArray::number(i + 1) + "=" + statements[i] + "\n";
        // Two entries past the limit of ten. They would sort last, so if they were read they would
        // take the place of ZETA in the checks below.
        sql += "11=ZZZ ELEVEN\n12=ZZZ TWELVE\n";
        writeSettings(sql);
        {
            MainWindow w;
            QCOMPARE(controls(w).cbSql->count(), 10);
            QStringList sorted = w.sqlHistory();
            QCOMPARE(sorted.first(), QStringLiteral("ALPHA"));
            QCOMPARE(sorted.last(), QStringLiteral("ZETA"));
            QVERIFY(!sorted.contains(QStringLiteral("ZZZ ELEVEN")));
            // ZETA is key 7 in the file but last after sorting, so the preselected statement
            // follows the sorted list and not the first or last key.
            QCOMPARE(controls(w).cbSql->currentText(), QStringLiteral("ZETA"));
            // A statement is preselected but not run: there are no result rows, and sending stays
            // disabled.
            QVERIFY(!controls(w).btnSend->isEnabled());
            QCOMPARE(controls(w).lbxResult->model()->rowCount(), 0);
        }
        // Written back in alphabetical order; keys above ten stay untouched.
        const IniFile ini(settingsPath());
        QCOMPARE(ini.readString(QStringLiteral("Sql"), QStringLiteral("1"), QString()), QStringLiteral("ALPHA"));
        QCOMPARE(ini.readString(QStringLiteral("Sql"), QStringLiteral("2"), QString()), QStringLiteral("DELETE"));
        // Compared by character code, the lower-case "select * from mailing" would come after ZETA
        // and take key 10. ZETA in that place shows that the order does not go by character code.
        QCOMPARE(ini.readString(QStringLiteral("Sql"), QStringLiteral("10"), QString()), QStringLiteral("ZETA"));
        QCOMPARE(ini.readString(QStringLiteral("Sql"), QStringLiteral("11"), QString()), QStringLiteral("ZZZ ELEVEN"));
    }

    // Reading starts at key 1 and ends at the first missing number, so a lone key 2 is not reached
    // in either list.
    void historyStopsAtFirstGap()
    {
        writeSettings("[Sql]\n2=SELECT 2\n[Subjects]\n2=Hello\n");
        MainWindow w;
        QCOMPARE(controls(w).cbSql->count(), 0);
        QCOMPARE(controls(w).cbSubject->count(), 0);
    }

    void quitQuestion_data()
    {
        // The answer travels as an int and is cast back to the enum in the test, so the enum needs
        // no metatype declaration.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Yes") << int(MessageBox::Answer::Yes) << true;
        QTest::newRow("No") << int(MessageBox::Answer::No) << false;
        QTest::newRow("Cancel") << int(MessageBox::Answer::Cancel) << false;
    }

    void quitQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        MainWindow w;
        // The spy has to be connected before close(), or the signal would be missed.
        QSignalSpy closed(&w, &MainWindow::closed);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Queued first, because close() asks its question before it returns.
        MessageBox::queueAnswer(MessageBox::Answer(answer));
        w.close();
        // The list has exactly one entry, so the question is asked once whatever the answer is.
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Do you really want to quit?")});
        // Only Yes lets the window go. No and Cancel both leave it visible and send no signal.
        QCOMPARE(closed.count(), closes ? 1 : 0);
        QCOMPARE(w.isVisible(), !closes);
    }

    void statusTextStaysWhileThePointerPassesTheToolBar_data()
    {
        QTest::addColumn<QString>("text");
        // Chooses the route by which the text reaches the status bar: through showQueryStatus() or
        // straight through showMessage(). Both must hold against the tips.
        QTest::addColumn<bool>("fromQuery");
        QTest::newRow("mail progress") << "Mail 2 of 5: Erika Muster: erika@example.org   Errors: 0" << false;
        QTest::newRow("run failed") << "Sending mail ... ERROR" << false;
        QTest::newRow("driver diagnostic") << "[unixODBC][Driver Manager]Data source name not found" << true;
    }

    // Goes through four states in turn: no program text, program text before the pointer arrives,
    // program text arriving while a tip is up, and program text cleared again. Each state starts
    // from what the one before left behind, so the order of the steps matters.
    void statusTextStaysWhileThePointerPassesTheToolBar()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromQuery);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto showText = [&] {
            if (fromQuery)
                w.showQueryStatus(text);
            else
                controls(w).StatusBar->showMessage(text);
        };
        // A resting place off the tool bar. Going back to it makes the next move onto a button a
        // real entry.
        QWidget *away = controls(w).gbMail;
        QTest::mouseMove(away);

        // With no text of the program's, a button's tip shows while the pointer is on it.
        QTest::mouseMove(controls(w).btnSend);
        // Waits with a timeout, since the tip need not be there as soon as the pointer has been
        // moved.
        QTRY_COMPARE(controls(w).StatusBar->currentMessage(), QStringLiteral("Start Mailing"));
        QTest::mouseMove(away);
        QTRY_VERIFY(controls(w).StatusBar->currentMessage().isEmpty());

        // The program's text stays over every button and after the pointer left them.
        showText();
        for (QToolButton *button : {controls(w).btnSend, controls(w).btnLog, controls(w).btnConfig, controls(w).btnHelp}) {
            QTest::mouseMove(button);
            QCOMPARE(controls(w).StatusBar->currentMessage(), text);
        }
        QTest::mouseMove(away);
        QCOMPARE(controls(w).StatusBar->currentMessage(), text);

        // A text the program shows while a tip is up replaces the tip and stays.
        controls(w).StatusBar->clearMessage();
        // The program's text was cleared just before; otherwise it would hold the tip back and
        // this state could not be reached.
        QTest::mouseMove(controls(w).btnHelp);
        QTRY_COMPARE(controls(w).StatusBar->currentMessage(), QStringLiteral("Help"));
        showText();
        // Leaving the button would normally clear its tip. Here the tip has been replaced, so
        // leaving must not clear the text that took its place.
        QTest::mouseMove(away);
        QCOMPARE(controls(w).StatusBar->currentMessage(), text);
        QTest::mouseMove(controls(w).btnConfig);
        QCOMPARE(controls(w).StatusBar->currentMessage(), text);

        // Once the program takes its text away, the tips show again.
        controls(w).StatusBar->clearMessage();
        // The pointer still rests on the configuration button from the step before, so it is moved
        // off before it enters another one.
        QTest::mouseMove(away);
        QTest::mouseMove(controls(w).btnLog);
        QTRY_COMPARE(controls(w).StatusBar->currentMessage(), QStringLiteral("View Logfile"));
        w.hide();
    }

    // Every button of the tool bar has its tip; the short texts show beside the icons unless
    // the file says otherwise, and the tool bar's menu switches.
    void toolBarTextsAndTips_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("text");
        // True in every row: the key is written at exit even when the file did not have it at the
        // start.
        QTest::addColumn<bool>("keyAtExit");  // "ToolbarText" is in the file after the session
        QTest::newRow("first start") << QByteArray() << true << true;
        QTest::newRow("histories, no key") << QByteArray("[Sql]\n1=SELECT 1\n") << true << true;
        QTest::newRow("histories, switched on") << QByteArray("[Settings]\nToolbarText=1\n[Sql]\n1=SELECT 1\n") << true << true;
        QTest::newRow("first start, switched off") << QByteArray("[Settings]\nToolbarText=0\n") << false << true;
    }
    void toolBarTextsAndTips()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, text);
        QFETCH(bool, keyAtExit);
        // The empty row writes no file at all, so the window meets a true first start and not an
        // empty settings file.
        if (!settings.isEmpty())
            writeSettings(settings);
        int iconOnlyWidth = 0;
        {
            MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.toolBarText(), text);
            QCOMPARE(controls(w).actToolbarText->isChecked(), text);
            int buttons = 0;
            for (QToolButton *button : controls(w).ToolBar->findChildren<QToolButton *>()) {
                // QToolBar has an internal tool button of its own for items that do not fit. The
                // name prefix keeps it out of the checks and the count.
                if (!button->objectName().startsWith(QLatin1String("btn")))
                    continue;
                ++buttons;
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
                QVERIFY2(!button->text().isEmpty(), qPrintable(button->objectName()));
                QCOMPARE(button->toolButtonStyle(), text ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
                // A text shown is shown whole.
                if (text)
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
            }
            // Guards the loop above: if the names changed and nothing matched, its checks would
            // pass without testing a button.
            QCOMPARE(buttons, 8);
            // The menu switches both ways; the window keeps the size its buttons need.
            controls(w).actToolbarText->trigger();
            QCOMPARE(w.toolBarText(), !text);
            QCOMPARE(controls(w).btnSend->toolButtonStyle(), text ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
            // At this point the switch has been flipped once, so a row that starts with texts now
            // shows icons only and this is its narrow width. The other row has no use for the
            // value.
            iconOnlyWidth = text ? w.width() : 0;
            // The second switch returns to the row's starting state, which is also the value
            // expected in the file after exit.
            controls(w).actToolbarText->trigger();
            QCOMPARE(w.toolBarText(), text);
            if (text)
                QVERIFY(w.width() >= iconOnlyWidth);
            QVERIFY(w.width() >= controls(w).ToolBar->sizeHint().width());
        }
        const IniFile ini(settingsPath());
        QCOMPARE(ini.hasKey(QStringLiteral("Settings"), QStringLiteral("ToolbarText")), keyAtExit);
        // The fallback -1 is neither 0 nor 1, so a value that cannot be read does not pass as a
        // switch setting.
        if (keyAtExit)
            QCOMPARE(ini.readInteger(QStringLiteral("Settings"), QStringLiteral("ToolbarText"), -1), text ? 1 : 0);
    }

    // The picture that opens the editor lies outside the letter's view, beside the label of
    // the text file, so no text and no scroll bar is under it.
    void editPictureLeavesTheLetterFree()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The widgets may have different parents, so their corners are mapped to the window first;
        // only then can the rectangles be compared.
        const QRect picture(controls(w).paImage->mapTo(&w, QPoint(0, 0)), controls(w).paImage->size());
        const QRect letter(controls(w).memMail->mapTo(&w, QPoint(0, 0)), controls(w).memMail->size());
        const QRect label(controls(w).lblTextname->mapTo(&w, QPoint(0, 0)), controls(w).lblTextname->size());
        QVERIFY(controls(w).paImage->isVisible());
        QVERIFY2(!picture.intersects(letter), qPrintable(QStringLiteral("picture %1,%2 %3x%4 over the letter")
                                                              .arg(picture.x()).arg(picture.y())
                                                              .arg(picture.width()).arg(picture.height())));
        // QRect::bottom() is the last row inside the rectangle, y + height - 1. With the letter
        // starting at row 100, a picture ending at row 99 passes and one ending at 100 does not.
        QVERIFY(picture.bottom() < letter.top());
        QVERIFY(picture.right() <= letter.right());
        QVERIFY(!picture.intersects(QRect(controls(w).edTextname->mapTo(&w, QPoint(0, 0)), controls(w).edTextname->size())));
        // Measures to the end of the label's text by its size hint, because the label widget
        // itself may be laid out wider. A label at 10 with a hint of 60 needs the picture to start
        // beyond 70.
        QVERIFY(picture.left() > label.left() + controls(w).lblTextname->sizeHint().width());
    }

    // Two windows follow each other in one test scope, so the second finds the placement that the
    // first one stored.
    void placementIsStoredAndRestored()
    {
        {
            MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.move(123, 77);
            // The window system may apply a move late. The position has to be reached before
            // closing, or an older one could be stored.
            QTRY_COMPARE(w.pos(), QPoint(123, 77));
            MessageBox::queueAnswer(MessageBox::Answer::Yes);
            w.close();
        }
        const IniFile store(AppPaths::placementStore());
        QCOMPARE(store.readInteger(QStringLiteral("Window"), QStringLiteral("Left"), -1), 123);
        QCOMPARE(store.readInteger(QStringLiteral("Window"), QStringLiteral("Top"), -1), 77);
        MainWindow again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.pos(), QPoint(123, 77));
    }

    void windowsAreCreatedHiddenAndDestroyedInReverse()
    {
        AppWindows::createAll();
        const QStringList names{QStringLiteral("frmMain"), QStringLiteral("frmEditor"), QStringLiteral("frmdbedit"), QStringLiteral("frmConfig"),
                                QStringLiteral("AboutBox"), QStringLiteral("frmLog"), QStringLiteral("frmProgress")};
        for (const QString &name : names) {
            // Hidden windows have to be found by name as well, since none of them has been shown
            // yet.
            const QWidget *w = ProgramWindows::find<QWidget>(name);
            QVERIFY(w);
            QVERIFY(!w->isVisible());
        }
        QCOMPARE(ProgramWindows::find<QWidget>(QStringLiteral("frmConfig"))->windowTitle(), QStringLiteral("Configuration"));
        QCOMPARE(ProgramWindows::find<QWidget>(QStringLiteral("frmLog"))->windowTitle(), QStringLiteral("Lettrovia Log File"));
        QCOMPARE(ProgramWindows::find<QWidget>(QStringLiteral("frmdbedit"))->windowTitle(), QStringLiteral("View/Edit Database"));
        AppWindows::destroyAll();
        // Looks each window up again by name; pointers kept from before destroyAll() would dangle
        // here.
        for (const QString &name : names)
            QVERIFY(!ProgramWindows::find<QWidget>(name));
        // The log window wrote its file, then the main window its settings.
        QVERIFY(QFile::exists(AppPaths::logFile()));
        QVERIFY(IniFile(settingsPath()).hasKey(QStringLiteral("Settings"), QStringLiteral("LastTextFile")));
    }

    void placementOfUnshownWindowsSurvivesAStart_data()
    {
        QTest::addColumn<QString>("shown");  // objectName of the one window shown, or none
        QTest::newRow("none shown") << "";
        QTest::newRow("editor shown") << "frmEditor";
        QTest::newRow("log window shown") << "frmLog";
    }

    // Stored placements must outlive a session in which their windows were never shown, while the
    // one window that is shown may replace its own. The store is filled first, then one full
    // session is run, and the file is compared with what was put in.
    void placementOfUnshownWindowsSurvivesAStart()
    {
        QFETCH(QString, shown);
        struct Stored
        {
            const char *window;
            const char *section;
            QPoint place;
        };
        // Every window gets a different place, so a section read or written for the wrong window
        // shows up as a wrong number.
        const Stored stored[] = {{"frmMain", "Window", {61, 52}},
                                 {"frmEditor", "EditorWindow", {43, 34}},
                                 {"frmLog", "LogWindow", {25, 16}}};
        const QStringList keys{QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"),
                               QStringLiteral("Height"), QStringLiteral("State")};
        {
            IniFile store(AppPaths::placementStore());
            for (const Stored &s : stored) {
                const QString section = QString::fromLatin1(s.section);
                // Runs parallel to the key list above: index 0 is Left and index 4 is State. Both
                // must keep the same order and length.
                const int values[] = {s.place.x(), s.place.y(), 501, 402, 0};
                for (int k = 0; k < keys.size(); ++k)
                    store.writeInteger(section, keys[k], values[k]);
            }
        }
        // Taken as raw bytes before any window exists, so that even a rewrite with equal values
        // but another layout would be noticed.
        const QByteArray before = TestSupport::readFile(AppPaths::placementStore());

        AppWindows::createAll();
        // Must be in the same order as the stored array, because the loop below pairs the two by
        // index.
        const QList<QWidget *> windows{ProgramWindows::find<QWidget>(QStringLiteral("frmMain")), ProgramWindows::find<QWidget>(QStringLiteral("frmEditor")),
                                       ProgramWindows::find<QWidget>(QStringLiteral("frmLog"))};
        for (const Stored &s : stored) {
            // The pointer difference gives the index, for example 2 for the log window. This works
            // only because the loop takes its element by reference; a copy would not lie inside
            // the array.
            QWidget *window = windows.at(int(&s - stored));
            QCOMPARE(window->objectName(), QString::fromLatin1(s.window));
            if (shown != QLatin1String(s.window))
                continue;
            // A window shown goes to its stored place, and stores where it was moved.
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // The stored place has to be reached before the window is moved; otherwise the move
            // could hide a failed restore.
            QTRY_COMPARE(window->pos(), s.place);
            window->move(70, 80);
            QTRY_COMPARE(window->pos(), QPoint(70, 80));
            window->hide();
        }
        AppWindows::destroyAll();

        const IniFile after(AppPaths::placementStore());
        // With no window shown, the file has to be identical byte for byte, not just equal in its
        // values.
        if (shown.isEmpty())
            QCOMPARE(TestSupport::readFile(AppPaths::placementStore()), before);
        for (const Stored &s : stored) {
            const QString section = QString::fromLatin1(s.section);
            if (shown == QLatin1String(s.window)) {
                // For the window that was shown, only the new position is compared. Its size and
                // state are left open.
                QCOMPARE(after.readInteger(section, QStringLiteral("Left"), -1), 70);
                QCOMPARE(after.readInteger(section, QStringLiteral("Top"), -1), 80);
                continue;
            }
            // The same five values as were written before the session, in the order of the key
            // list.
            const int values[] = {s.place.x(), s.place.y(), 501, 402, 0};
            for (int k = 0; k < keys.size(); ++k)
                QCOMPARE(after.readInteger(section, keys[k], -1), values[k]);
        }
    }

    void unwritableSettingsAtExitIsReportedAndKeepsFile()
    {
        const QByteArray before = "[Sql]\n1=SELECT 1\n";
        writeSettings(before);
        // The file stays readable, so start-up loads it as usual and only the write at exit fails.
        chmod(QFile::encodeName(settingsPath()).constData(), 0444);
        {
            MainWindow w;
        }
        // A single message for the whole exit, not one for each value that could not be stored.
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Unable to write to %1").arg(settingsPath())});
        // A failed write must leave the old content whole, neither emptied nor partly replaced.
        QCOMPARE(TestSupport::readFile(AppPaths::settingsFile()), before);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
