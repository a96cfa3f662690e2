#include "app/AppWindows.h"
#include "app/SettingsFile.h"
#include "app/TfrmAbout.h"
#include "app/TfrmProgress.h"
#include "app/Tfrmdbedit.h"
#include "config/TfrmConfig.h"
#include "editor/TfrmEditor.h"
#include "log/TfrmLog.h"
#include "app/TfrmMain.h"
#include "platform/AppPaths.h"
#include "platform/FileNameBox.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "GuiTestScope.h"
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

    QString settingsPath() const { return AppPaths::settingsFile(); }

    void writeSettings(const QByteArray &content)
    {
        QFile f(settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
    }

    void cleanup()
    {
        m_dir.reset();
    }

    void firstStartWithoutSettingsFile()
    {
        {
            TfrmMain w;
            QCOMPARE(w.windowTitle(), QStringLiteral("Lettrovia"));
            QCOMPARE(w.smtpServer(), SettingsFile::DefaultServer);
            QCOMPARE(w.senderName(), QString());
            QCOMPARE(w.senderAddress(), QString());
            QCOMPARE(w.datasource(), QStringLiteral("Mailing"));
            QCOMPARE(w.FieldFirstname, QStringLiteral("Firstname"));
            QCOMPARE(w.FieldLastname, QStringLiteral("Lastname"));
            QCOMPARE(w.FieldEmail, QStringLiteral("EMail"));
            QCOMPARE(w.FieldInfo, QStringLiteral("Info"));
            QCOMPARE(w.cbSql->count(), 0);
            QCOMPARE(w.cbSql->currentText(), QString());
            QCOMPARE(w.cbSubject->currentText(), QString());
            QCOMPARE(w.lbxResult->model()->rowCount(), 0);
            QVERIFY(w.memMail->toPlainText().isEmpty());
            QVERIFY(w.edTextname->text().isEmpty());
            QVERIFY(w.edAttachmentName->text().isEmpty());
            QVERIFY(!w.btnSend->isEnabled());
            QVERIFY(!w.btnEdit->isEnabled());
            QVERIFY(w.StatusBar->currentMessage().isEmpty());
            QVERIFY(!QFile::exists(settingsPath()));
        }
        // Exit creates the file with the two last file names.
        const IniFile ini(settingsPath());
        QVERIFY(ini.hasKey(QStringLiteral("Settings"), QStringLiteral("LastTextFile")));
        QVERIFY(ini.hasKey(QStringLiteral("Settings"), QStringLiteral("LastAttachmentFile")));
        QVERIFY(!ini.hasKey(QStringLiteral("Settings"), QStringLiteral("Server")));
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    void settingsAreReadIntoTheWindow()
    {
        const QByteArray longName(300, 'n');
        writeSettings("[Settings]\nServer=mx.example.org:2525\nSendername=" + longName
                      + "\nSenderaddress= 'me@example.org' \nDatasource=\nFieldFirstname=Vorname\n"
                        "FieldLastname=Nachname\nFieldEmail=Mail\nFieldInfo=Notiz\n");
        TfrmMain w;
        QCOMPARE(w.smtpServer(), QStringLiteral("mx.example.org:2525"));
        QCOMPARE(w.senderName(), QString(255, QLatin1Char('n')));
        QCOMPARE(w.senderAddress(), QStringLiteral("me@example.org"));
        QCOMPARE(w.datasource(), QString()); // present but empty: not the default
        QCOMPARE(w.FieldFirstname, QStringLiteral("Vorname"));
        QCOMPARE(w.FieldLastname, QStringLiteral("Nachname"));
        QCOMPARE(w.FieldEmail, QStringLiteral("Mail"));
        QCOMPARE(w.FieldInfo, QStringLiteral("Notiz"));
    }

    void sqlHistoryOfTenAndKeysAboveTen()
    {
        QByteArray sql = "[Sql]\n";
        const char *statements[] = {"SELECT * FROM M WHERE A=1", "select * from mailing", "SELECT 3", "DELETE",
                                    "SELECT 5", "SELECT 6", "ZETA", "SELECT 8", "SELECT 9", "ALPHA"};
        for (int i = 0; i < 10; ++i)
            sql += QByteArray::number(i + 1) + "=" + statements[i] + "\n";
        sql += "11=ZZZ ELEVEN\n12=ZZZ TWELVE\n";
        writeSettings(sql);
        {
            TfrmMain w;
            QCOMPARE(w.cbSql->count(), 10);
            QStringList sorted = w.sqlHistory();
            QCOMPARE(sorted.first(), QStringLiteral("ALPHA"));
            QCOMPARE(sorted.last(), QStringLiteral("ZETA"));
            QVERIFY(!sorted.contains(QStringLiteral("ZZZ ELEVEN")));
            QCOMPARE(w.cbSql->currentText(), QStringLiteral("ZETA"));
            QVERIFY(!w.btnSend->isEnabled());
            QCOMPARE(w.lbxResult->model()->rowCount(), 0);
        }
        // Written back in alphabetical order; keys above ten stay untouched.
        const IniFile ini(settingsPath());
        QCOMPARE(ini.readString(QStringLiteral("Sql"), QStringLiteral("1"), QString()), QStringLiteral("ALPHA"));
        QCOMPARE(ini.readString(QStringLiteral("Sql"), QStringLiteral("2"), QString()), QStringLiteral("DELETE"));
        QCOMPARE(ini.readString(QStringLiteral("Sql"), QStringLiteral("10"), QString()), QStringLiteral("ZETA"));
        QCOMPARE(ini.readString(QStringLiteral("Sql"), QStringLiteral("11"), QString()), QStringLiteral("ZZZ ELEVEN"));
    }

    void historyStopsAtFirstGap()
    {
        writeSettings("[Sql]\n2=SELECT 2\n[Subjects]\n2=Hello\n");
        TfrmMain w;
        QCOMPARE(w.cbSql->count(), 0);
        QCOMPARE(w.cbSubject->count(), 0);
    }

    void quitQuestion_data()
    {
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
        TfrmMain w;
        QSignalSpy closed(&w, &TfrmMain::closed);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        MessageBox::queueAnswer(MessageBox::Answer(answer));
        w.close();
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Do you really want to quit?")});
        QCOMPARE(closed.count(), closes ? 1 : 0);
        QCOMPARE(w.isVisible(), !closes);
    }

    void statusTextStaysWhileThePointerPassesTheToolBar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fromQuery");
        QTest::newRow("mail progress") << "Mail 2 of 5: Erika Muster: erika@example.org   Errors: 0" << false;
        QTest::newRow("run failed") << "Sending mail ... ERROR" << false;
        QTest::newRow("driver diagnostic") << "[unixODBC][Driver Manager]Data source name not found" << true;
    }

    void statusTextStaysWhileThePointerPassesTheToolBar()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromQuery);
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto showText = [&] {
            if (fromQuery)
                w.showQueryStatus(text);
            else
                w.StatusBar->showMessage(text);
        };
        QWidget *away = w.gbMail;
        QTest::mouseMove(away);

        // With no text of the program's, a button's tip shows while the pointer is on it.
        QTest::mouseMove(w.btnSend);
        QTRY_COMPARE(w.StatusBar->currentMessage(), QStringLiteral("Start Mailing"));
        QTest::mouseMove(away);
        QTRY_VERIFY(w.StatusBar->currentMessage().isEmpty());

        // The program's text stays over every button and after the pointer left them.
        showText();
        for (QToolButton *button : {w.btnSend, w.btnLog, w.btnConfig, w.btnHelp}) {
            QTest::mouseMove(button);
            QCOMPARE(w.StatusBar->currentMessage(), text);
        }
        QTest::mouseMove(away);
        QCOMPARE(w.StatusBar->currentMessage(), text);

        // A text the program shows while a tip is up replaces the tip and stays.
        w.StatusBar->clearMessage();
        QTest::mouseMove(w.btnHelp);
        QTRY_COMPARE(w.StatusBar->currentMessage(), QStringLiteral("Help"));
        showText();
        QTest::mouseMove(away);
        QCOMPARE(w.StatusBar->currentMessage(), text);
        QTest::mouseMove(w.btnConfig);
        QCOMPARE(w.StatusBar->currentMessage(), text);

        // Once the program takes its text away, the tips show again.
        w.StatusBar->clearMessage();
        QTest::mouseMove(away);
        QTest::mouseMove(w.btnLog);
        QTRY_COMPARE(w.StatusBar->currentMessage(), QStringLiteral("View Logfile"));
        w.hide();
    }

    // Every button of the tool bar has its tip; the short texts show beside the icons unless
    // the file says otherwise, and the tool bar's menu switches.
    void toolBarTextsAndTips_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("text");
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
        if (!settings.isEmpty())
            writeSettings(settings);
        int iconOnlyWidth = 0;
        {
            TfrmMain w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.toolBarText(), text);
            QCOMPARE(w.ToolbarText1->isChecked(), text);
            int buttons = 0;
            for (QToolButton *button : w.ToolBar->findChildren<QToolButton *>()) {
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
            QCOMPARE(buttons, 8);
            // The menu switches both ways; the window keeps the size its buttons need.
            w.ToolbarText1->trigger();
            QCOMPARE(w.toolBarText(), !text);
            QCOMPARE(w.btnSend->toolButtonStyle(), text ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
            iconOnlyWidth = text ? w.width() : 0;
            w.ToolbarText1->trigger();
            QCOMPARE(w.toolBarText(), text);
            if (text)
                QVERIFY(w.width() >= iconOnlyWidth);
            QVERIFY(w.width() >= w.ToolBar->sizeHint().width());
        }
        const IniFile ini(settingsPath());
        QCOMPARE(ini.hasKey(QStringLiteral("Settings"), QStringLiteral("ToolbarText")), keyAtExit);
        if (keyAtExit)
            QCOMPARE(ini.readInteger(QStringLiteral("Settings"), QStringLiteral("ToolbarText"), -1), text ? 1 : 0);
    }

    // The picture that opens the editor lies outside the letter's view, beside the label of
    // the text file, so no text and no scroll bar is under it.
    void editPictureLeavesTheLetterFree()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect picture(w.paImage->mapTo(&w, QPoint(0, 0)), w.paImage->size());
        const QRect letter(w.memMail->mapTo(&w, QPoint(0, 0)), w.memMail->size());
        const QRect label(w.lblTextname->mapTo(&w, QPoint(0, 0)), w.lblTextname->size());
        QVERIFY(w.paImage->isVisible());
        QVERIFY2(!picture.intersects(letter), qPrintable(QStringLiteral("picture %1,%2 %3x%4 over the letter")
                                                              .arg(picture.x()).arg(picture.y())
                                                              .arg(picture.width()).arg(picture.height())));
        QVERIFY(picture.bottom() < letter.top());
        QVERIFY(picture.right() <= letter.right());
        QVERIFY(!picture.intersects(QRect(w.edTextname->mapTo(&w, QPoint(0, 0)), w.edTextname->size())));
        QVERIFY(picture.left() > label.left() + w.lblTextname->sizeHint().width());
    }

    void placementIsStoredAndRestored()
    {
        {
            TfrmMain w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.move(123, 77);
            QTRY_COMPARE(w.pos(), QPoint(123, 77));
            MessageBox::queueAnswer(MessageBox::Answer::Yes);
            w.close();
        }
        const IniFile store(AppPaths::placementStore());
        QCOMPARE(store.readInteger(QStringLiteral("Window"), QStringLiteral("Left"), -1), 123);
        QCOMPARE(store.readInteger(QStringLiteral("Window"), QStringLiteral("Top"), -1), 77);
        TfrmMain again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.pos(), QPoint(123, 77));
    }

    void windowsAreCreatedHiddenAndDestroyedInReverse()
    {
        AppWindows::createAll();
        const QList<QWidget *> windows{frmMain, frmEditor, frmdbedit, frmConfig, AboutBox, frmLog, frmProgress};
        for (QWidget *w : windows) {
            QVERIFY(w);
            QVERIFY(!w->isVisible());
        }
        QCOMPARE(frmConfig->windowTitle(), QStringLiteral("Configuration"));
        QCOMPARE(frmLog->windowTitle(), QStringLiteral("Lettrovia Log File"));
        QCOMPARE(frmdbedit->windowTitle(), QStringLiteral("View/Edit Database"));
        AppWindows::destroyAll();
        QVERIFY(!frmMain && !frmEditor && !frmdbedit && !frmConfig && !AboutBox && !frmLog && !frmProgress);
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

    void placementOfUnshownWindowsSurvivesAStart()
    {
        QFETCH(QString, shown);
        struct Stored
        {
            const char *window;
            const char *section;
            QPoint place;
        };
        const Stored stored[] = {{"frmMain", "Window", {61, 52}},
                                 {"frmEditor", "EditorWindow", {43, 34}},
                                 {"frmLog", "LogWindow", {25, 16}}};
        const QStringList keys{QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"),
                               QStringLiteral("Height"), QStringLiteral("State")};
        {
            IniFile store(AppPaths::placementStore());
            for (const Stored &s : stored) {
                const QString section = QString::fromLatin1(s.section);
                const int values[] = {s.place.x(), s.place.y(), 501, 402, 0};
                for (int k = 0; k < keys.size(); ++k)
                    store.writeInteger(section, keys[k], values[k]);
            }
        }
        const QByteArray before = TestSupport::readFile(AppPaths::placementStore());

        AppWindows::createAll();
        const QList<QWidget *> windows{frmMain, frmEditor, frmLog};
        for (const Stored &s : stored) {
            QWidget *window = windows.at(int(&s - stored));
            QCOMPARE(window->objectName(), QString::fromLatin1(s.window));
            if (shown != QLatin1String(s.window))
                continue;
            // A window shown goes to its stored place, and stores where it was moved.
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_COMPARE(window->pos(), s.place);
            window->move(70, 80);
            QTRY_COMPARE(window->pos(), QPoint(70, 80));
            window->hide();
        }
        AppWindows::destroyAll();

        const IniFile after(AppPaths::placementStore());
        if (shown.isEmpty())
            QCOMPARE(TestSupport::readFile(AppPaths::placementStore()), before);
        for (const Stored &s : stored) {
            const QString section = QString::fromLatin1(s.section);
            if (shown == QLatin1String(s.window)) {
                QCOMPARE(after.readInteger(section, QStringLiteral("Left"), -1), 70);
                QCOMPARE(after.readInteger(section, QStringLiteral("Top"), -1), 80);
                continue;
            }
            const int values[] = {s.place.x(), s.place.y(), 501, 402, 0};
            for (int k = 0; k < keys.size(); ++k)
                QCOMPARE(after.readInteger(section, keys[k], -1), values[k]);
        }
    }

    void unwritableSettingsAtExitIsReportedAndKeepsFile()
    {
        const QByteArray before = "[Sql]\n1=SELECT 1\n";
        writeSettings(before);
        chmod(QFile::encodeName(settingsPath()).constData(), 0444);
        {
            TfrmMain w;
        }
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Unable to write to %1").arg(settingsPath())});
        QCOMPARE(TestSupport::readFile(AppPaths::settingsFile()), before);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
