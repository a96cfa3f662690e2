/*
 * Qt Test cases that drive the configuration dialog through its widgets and check what reaches the
 * main window, the settings file or a recording owner. Most cases call start() with an ini text,
 * which writes the file, builds the main window and the dialog and connects them, and then open
 * the dialog with show(). The file comes first, so that its values are the ones in force once the
 * windows exist. Two cases build a dialog of their own on a RecordingOwner and need neither main
 * window nor file. init() gives each case a new scope; cleanup() takes down dialog, main window
 * and scope in that order.
 */
#include "gui/app/AppWindows.h"
#include "gui/app/MainWindow.h"
#include "core/config/ConfigurationOwner.h"
#include "core/platform/StartProgram.h"
#include "gui/config/ConfigDialog.h"
#include "core/platform/AppPaths.h"
#include "core/platform/IniFile.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/odbc/DataSourceBox.h"
#include "core/smtp/SmtpPasswords.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TestSupport.h"
#include "RecordingOwner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QFormLayout>
#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

#include <memory>

// The configuration dialog with the real main window; the settings file is read back
// after "Ok".
class TestConfig : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    // Null until start() has run. The three members are declared in the order in which they are
    // built, so plain destruction would also take the dialog first and the scope last.
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<ConfigDialog> m_config;

    // Two of the names are at odds with the table "mailing": "firstname" differs in case from its
    // column, and "Notes" is no column at all. The text ends with a line break inside [Settings],
    // so a caller can append another key, such as "HtmlPart=0", or open a new section.
    static QByteArray settings(const QByteArray &datasource)
    {
        return "[Settings]\nServer=mx.example.org\nSendername=Mail Room\nSenderaddress=room@example.org\n"
               "Datasource=" + datasource + "\nFieldFirstname=firstname\nFieldLastname=Lastname\n"
               "FieldEmail=EMail\nFieldInfo=Notes\n";
    }

    // Needs the scope from init(). Each case calls it once, before show().
    void start(const QByteArray &content)
    {
        QFile f(AppPaths::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing writes out the buffered bytes, so the whole content is on disk before the main
        // window is built.
        f.close();
        m_main = std::make_unique<MainWindow>();
        m_config = std::make_unique<ConfigDialog>();
        // The struct takes plain pointers; m_main and m_config keep the ownership. The cases with
        // a RecordingOwner use setOwner() in place of this connection.
        AppWindows::Windows windows;
        windows.main = m_main.get();
        windows.configuration = m_config.get();
        AppWindows::connect(windows);
    }

    // Returns with the dialog still open, so a case can go on to type and click. It is the same
    // dialog at each call: a reference from the first showing also serves for later ones.
    ConfigDialog &show()
    {
        m_config->show();
        return *m_config;
    }

    // Keeps the order of the box, so comparing the result with a list checks number, order and
    // spelling of the entries at once.
    static QStringList items(const QComboBox *box)
    {
        QStringList result;
        for (int i = 0; i < box->count(); ++i)
            result << box->itemText(i);
        return result;
    }

private slots:
    // Runs once, ahead of the first init(), so the standard paths already point to Qt's test
    // locations when a case asks for them.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
    }

    // Runs after failed and skipped cases too. A case that never called start() leaves the two
    // window pointers null, and reset() then does nothing.
    void cleanup()
    {
        m_config.reset();
        m_main.reset();
        m_dir.reset();
    }

    // Each row is run as a case of its own between init() and cleanup(), so the file and both
    // windows are made anew for each caption.
    void captionsInPlainEnglish_data()
    {
        QTest::addColumn<QString>("control"); // a control's objectName: its tab, its label or its own text
        QTest::addColumn<QString>("caption");
        QTest::newRow("mail page") << "TabSheet1" << "E-mail";
        QTest::newRow("column page") << "TabSheet3" << "Field names";
        QTest::newRow("server") << "edServer" << "Mail server:";
        QTest::newRow("data source") << "cbDatasource" << "Data source:";
        QTest::newRow("address column") << "cbEmail" << "E-mail:";
        QTest::newRow("first name column") << "cbFirstname" << "First name:";
        QTest::newRow("OK") << "btnOk" << "OK";
        QTest::newRow("administrator") << "btnOdbcAdmin" << "&ODBC Administrator";
    }

    // The dialog's words to a person; its controls keep their names.
    void captionsInPlainEnglish()
    {
        QFETCH(QString, control);
        QFETCH(QString, caption);
        start(settings("mailing"));
        ConfigDialog &d = show();
        auto *widget = d.findChild<QWidget *>(control);
        QVERIFY(widget);
        QString shown;
        // Where the caption is found depends on the control. A page such as "TabSheet1" has an
        // index in the tab widget, with 0 as a valid one and -1 for anything that is no page. A
        // button such as "btnOk" carries its own text. What remains, such as "edServer", is
        // captioned by the label of its row in the form layout.
        if (const int tab = d.tabPages->indexOf(widget); tab >= 0)
            shown = d.tabPages->tabText(tab);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            shown = button->text();
        else if (auto *form = qobject_cast<QFormLayout *>(widget->parentWidget()->layout()))
            shown = qobject_cast<QLabel *>(form->labelForField(widget))->text();
        QCOMPARE(shown, caption);
    }

    void showsTheValuesInForceAndTheColumnsOfMailing()
    {
        start(settings("mailing"));
        ConfigDialog &d = show();
        // The window system adds the program's name itself.
        QCOMPARE(d.windowTitle(), QStringLiteral("Configuration"));
        QCOMPARE(d.edServer->text(), QStringLiteral("mx.example.org"));
        QCOMPARE(d.edSendername->text(), QStringLiteral("Mail Room"));
        QCOMPARE(d.edSenderaddress->text(), QStringLiteral("room@example.org"));
        QCOMPARE(d.cbDatasource->count(), 8); // the odbc fixture's data sources and "CSV file …"
        QCOMPARE(d.cbDatasource->currentText(), QStringLiteral("Mailing")); // found without regard to case
        const QStringList columns = {QStringLiteral("EMail"), QStringLiteral("Firstname"),
                                     QStringLiteral("Lastname"), QStringLiteral("Info")};
        for (const QComboBox *box : {d.cbEmail, d.cbFirstname, d.cbLastname, d.cbInfo})
            QCOMPARE(items(box), columns);
        // The names in force, whether or not the table has them.
        QCOMPARE(d.cbFirstname->currentText(), QStringLiteral("firstname"));
        QCOMPARE(d.cbLastname->currentText(), QStringLiteral("Lastname"));
        QCOMPARE(d.cbEmail->currentText(), QStringLiteral("EMail"));
        QCOMPARE(d.cbInfo->currentText(), QStringLiteral("Notes"));
        // The columns came over the dialog's own statement: the recipient query's is untouched.
        QCOMPARE(m_main->recipientQueryStatement(), QString());
        // Reading the columns has not opened the main window's own connection either.
        QVERIFY(!m_main->databaseConnected());
    }

    // One dialog is shown three times, because the lists live on in it between showings: empty
    // with "TestEmpty", four lower-case names with "TestPostgres", and the same four with
    // "TestPostgresDown". Columns that cannot be read are no reason for a message box.
    void aDataSourceWithoutMailingKeepsTheLists()
    {
        start(settings("TestEmpty"));
        ConfigDialog &d = show();
        QCOMPARE(d.cbDatasource->currentText(), QStringLiteral("TestEmpty"));
        QCOMPARE(d.cbFirstname->count(), 0);
        QCOMPARE(d.cbInfo->count(), 0);
        // The name in force stands in the box even though there is no list to choose it from.
        QCOMPARE(d.cbInfo->currentText(), QStringLiteral("Notes"));
        QVERIFY(MessageBox::shownTexts().isEmpty());
        d.btnCancel->click();

        // A showing on PostgreSQL fills them (lower-case names there) ...
        m_main->disconnectDatabase();
        // Set in the main window while the dialog is closed: a showing takes its data source from
        // there, not from what was last chosen in the dialog.
        m_main->setDatasource(QStringLiteral("TestPostgres"));
        show();
        const QStringList columns = {QStringLiteral("email"), QStringLiteral("firstname"),
                                     QStringLiteral("lastname"), QStringLiteral("info")};
        QCOMPARE(items(d.cbLastname), columns);
        // ... choosing another data source changes nothing during the showing ...
        d.cbDatasource->SelectByName(QStringLiteral("TestEmpty"));
        QCOMPARE(items(d.cbLastname), columns);
        d.btnCancel->click();
        // ... and a later showing that fails (server down) keeps them.
        m_main->disconnectDatabase();
        m_main->setDatasource(QStringLiteral("TestPostgresDown"));
        show();
        QCOMPARE(items(d.cbEmail), columns);
        QCOMPARE(items(d.cbInfo), columns);
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    // The write-back statement typed on the database page is in force after "Ok", in the file
    // after "Username", and shown again the next time.
    void writeBackStatementRoundTrip()
    {
        start(settings("Mailing"));
        ConfigDialog &d = show();
        QVERIFY(d.edWriteBack->text().isEmpty());
        // The two blanks at either end are typed on purpose: they must be gone in the value in
        // force, in the file and at the next showing.
        d.edWriteBack->setText(QStringLiteral("  UPDATE mailing SET sent_at = ? WHERE EMail = ?  "));
        d.btnOk->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(m_main->settingsInForce().WriteBackSql, QStringLiteral("UPDATE mailing SET sent_at = ? WHERE EMail = ?"));
        // Carriage returns are taken out first, so the comparison holds for either kind of line
        // ending. Searching for both lines as one text also proves that "WriteBack" follows
        // "Username" directly.
        QVERIFY(QString::fromUtf8(TestSupport::readFile(AppPaths::settingsFile()))
                    .remove(QLatin1Char('\r'))
                    .contains(QStringLiteral("Username=\nWriteBack=UPDATE mailing SET sent_at = ? WHERE EMail = ?\n")));
        ConfigDialog &again = show();
        QCOMPARE(again.edWriteBack->text(), QStringLiteral("UPDATE mailing SET sent_at = ? WHERE EMail = ?"));
        again.btnCancel->click();
    }

    void okAppliesAndWritesTheSettingsKeysInOrder()
    {
        // The extra section must come through "Ok" unharmed, and the keys that "Ok" adds must land
        // before it, still inside [Settings].
        start(settings("Mailing") + "[Sql]\n1=SELECT 1\n");
        // A query has run on the old data source: its lines stay after "Ok".
        controls(*m_main).cbSql->setEditText(QStringLiteral("select * from mailing"));
        m_main->cbSqlClick();
        QCOMPARE(controls(*m_main).lbxResult->model()->rowCount(), 12);
        QVERIFY(m_main->databaseConnected());

        ConfigDialog &d = show();
        d.edServer->setText(QStringLiteral("smtp.example.com:2525"));
        // Longer than the 255 characters that are kept: of the 300 letters the first 255 must
        // arrive, both in the main window and in the file.
        const QString longName = QString(300, QLatin1Char('n'));
        d.edSendername->setText(longName);
        d.edSenderaddress->setText(QStringLiteral("new@example.com"));
        d.cbDatasource->SelectByName(QStringLiteral("TestPostgres"));
        d.cbFirstname->setEditText(QStringLiteral("FIRSTNAME"));
        d.cbLastname->setEditText(QStringLiteral("lastname"));
        d.cbEmail->setEditText(QStringLiteral("email"));
        // The info field is pointed at the last-name column, which makes the change visible in the
        // recipient line checked at the end.
        d.cbInfo->setEditText(QStringLiteral("lastname"));
        QTest::keyClick(d.cbInfo->lineEdit(), Qt::Key_Return); // Enter presses "Ok"
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));

        QCOMPARE(m_main->smtpServer(), QStringLiteral("smtp.example.com:2525"));
        QCOMPARE(m_main->senderName(), longName.left(255));
        QCOMPARE(m_main->senderAddress(), QStringLiteral("new@example.com"));
        QCOMPARE(m_main->datasource(), QStringLiteral("TestPostgres"));
        // "Ok" with another data source ends the connection to the old one, so the next query has
        // to open a new one.
        QVERIFY(!m_main->databaseConnected());
        QCOMPARE(controls(*m_main).lbxResult->model()->rowCount(), 12);
        QCOMPARE(m_main->settingsInForce().FieldInfo, QStringLiteral("lastname"));

        // "Security" and "Username" are written although the starting file lacked them, the latter
        // even when empty. A write-back statement that was never set leaves no line. The field
        // names stand as typed, "FIRSTNAME" included.
        const QByteArray expected = "[Settings]\nServer=smtp.example.com:2525\nSendername=" + longName.left(255).toUtf8()
            + "\nSenderaddress=new@example.com\nDatasource=TestPostgres\nFieldFirstname=FIRSTNAME\n"
              "FieldLastname=lastname\nFieldEmail=email\nFieldInfo=lastname\nSecurity=none\nUsername=\n[Sql]\n1=SELECT 1\n";
        QCOMPARE(QString::fromUtf8(TestSupport::readFile(AppPaths::settingsFile())).remove(QLatin1Char('\r')), QString::fromUtf8(expected));

        // The next query connects to the new data source with the new names.
        controls(*m_main).cbSql->setEditText(QStringLiteral("select * from people order by email"));
        m_main->cbSqlClick();
        QVERIFY(m_main->databaseConnected());
        // Traced through the new names: "FIRSTNAME" still finds the lower-case column and gives
        // "Ada", "lastname" gives "Lovelace", and the line ends with "Lovelace" once more because
        // the info field is now the last name too.
        QCOMPARE(controls(*m_main).lbxResult->model()->index(0, 0).data().toString(), QStringLiteral("1: Ada Lovelace - a@example.com Lovelace"));
    }

    // The box shows the switch in force; "Ok" puts the new state into the main window and the file.
    void theHtmlPartBoxSwitchesTheHtmlPart()
    {
        start(settings("Mailing") + "HtmlPart=0\n");
        QVERIFY(!m_main->settingsInForce().HtmlPart);
        ConfigDialog &d = show();
        QVERIFY(!d.chkHtmlPart->isChecked());
        // The click goes 8 pixels in from the left and half-way down, onto the box itself. Without
        // a position mouseClick() takes the middle of the widget, which in a wide check box can
        // lie beyond the text and switch nothing.
        QTest::mouseClick(d.chkHtmlPart, Qt::LeftButton, {}, QPoint(8, d.chkHtmlPart->height() / 2));
        QVERIFY(d.chkHtmlPart->isChecked());
        d.btnOk->click();
        QVERIFY(!d.isVisible());
        QVERIFY(m_main->settingsInForce().HtmlPart);
        QVERIFY(TestSupport::readFile(AppPaths::settingsFile()).contains("HtmlPart=1"));
    }

    // A refused "Ok" leaves the dialog open, turns to the page with the missing value and puts the
    // focus there, without a message. Each of the two values is made to be missing while the other
    // is present, so each refusal has one cause.
    void okNeedsAServerAndADataSource()
    {
        start(settings("GoneAway"));
        const QByteArray before = TestSupport::readFile(AppPaths::settingsFile());
        ConfigDialog &d = show();
        // The data source in force is no longer reported: nothing selected.
        QCOMPARE(d.cbDatasource->currentIndex(), -1);
        QCOMPARE(d.cbDatasource->currentText(), QString());

        // Start from a page that holds neither value, so that arriving at the right page is the
        // dialog's doing.
        d.tabPages->setCurrentWidget(d.tabFields);
        d.btnOk->click();
        QVERIFY(d.isVisible());
        QCOMPARE(d.tabPages->currentWidget(), d.tabDatabase);
        QCOMPARE(d.focusWidget(), static_cast<QWidget *>(d.cbDatasource));

        d.cbDatasource->SelectByName(QStringLiteral("Mailing"));
        d.edServer->clear();
        d.tabPages->setCurrentWidget(d.tabFields);
        d.btnOk->click();
        QVERIFY(d.isVisible());
        QCOMPARE(d.tabPages->currentWidget(), d.tabEmail);
        QCOMPARE(d.focusWidget(), static_cast<QWidget *>(d.edServer));
        // Neither refusal may have touched the file or the values in force, although a valid data
        // source had been chosen by the second one.
        QCOMPARE(TestSupport::readFile(AppPaths::settingsFile()), before);
        QCOMPARE(m_main->smtpServer(), QStringLiteral("mx.example.org"));
        QCOMPARE(m_main->datasource(), QStringLiteral("GoneAway"));
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    void anEmptyServerGetsTheFocusWhenShown()
    {
        start("[Settings]\nServer=\n");
        // Another page is made current before the showing, so the turn to the mail page must come
        // from the showing itself. The file names no data source either, yet the server gets the
        // focus.
        m_config->tabPages->setCurrentWidget(m_config->tabDatabase);
        ConfigDialog &d = show();
        QCOMPARE(d.tabPages->currentWidget(), d.tabEmail);
        QCOMPARE(d.focusWidget(), static_cast<QWidget *>(d.edServer));
    }

    void cancelEscapeAndCloseChangeNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void cancelEscapeAndCloseChangeNothing()
    {
        QFETCH(int, how);
        start(settings("Mailing"));
        const QByteArray before = TestSupport::readFile(AppPaths::settingsFile());
        ConfigDialog &d = show();
        // One edit of each kind, a typed text, a chosen entry and a typed field name, so that each
        // has something to lose.
        d.edServer->setText(QStringLiteral("other.example.com"));
        d.cbDatasource->SelectByName(QStringLiteral("TestSQLite"));
        d.cbEmail->setEditText(QStringLiteral("x"));
        // Escape is sent to the line edit inside the address box, where a user would be typing, so
        // the key has to get from there to the dialog.
        if (how == 0)
            d.btnCancel->click();
        else if (how == 1)
            QTest::keyClick(d.cbEmail->lineEdit(), Qt::Key_Escape);
        else
            d.close();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(TestSupport::readFile(AppPaths::settingsFile()), before);
        QCOMPARE(m_main->smtpServer(), QStringLiteral("mx.example.org"));
        QCOMPARE(m_main->datasource(), QStringLiteral("Mailing"));
        QCOMPARE(m_main->settingsInForce().FieldEmail, QStringLiteral("EMail"));
        // The next showing starts again from the values in force.
        show();
        QCOMPARE(d.edServer->text(), QStringLiteral("mx.example.org"));
        QCOMPARE(d.cbDatasource->currentText(), QStringLiteral("Mailing"));
        QCOMPARE(d.cbEmail->currentText(), QStringLiteral("EMail"));
    }

    // On an X desktop the window system adds the program's name to the title, once.
    void theTitleNamesTheProgramOnce()
    {
        // The title is read from the X server with xprop, which other platforms cannot answer;
        // QSKIP ends the case here.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server: the test_config_x11 run");
        start(settings("Mailing"));
        ConfigDialog &d = show();
        // The window must be up on the X server before its properties are asked for from another
        // process.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(d.winId()), QStringLiteral("_NET_WM_NAME")});
        QVERIFY(xprop.waitForFinished());
        const QString shown = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
        // The dialog's own title is just "Configuration". If it contained the program's name as
        // well, the name would appear twice here.
        QCOMPARE(shown, QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"Configuration — Lettrovia\""));
    }

    void theToolButtonShowsItModally()
    {
        start(settings("Mailing"));
        bool wasModal = false;
        // Has to be set up before the click: click() returns only once the modal dialog is closed,
        // so the timer fires while it is open, notes its state and presses Cancel. Without that
        // the case would wait forever. The lambda therefore runs while wasModal still exists.
        QTimer::singleShot(0, this, [&] {
            wasModal = m_config->isVisible() && m_config->isModal();
            m_config->btnCancel->click();
        });
        controls(*m_main).btnConfig->click();
        QVERIFY(wasModal);
        QVERIFY(!m_config->isVisible());
    }

    // Each showing edits a copy: Cancel hands nothing back, "Ok" exactly the edited value,
    // and the values the controls do not show pass through unchanged.
    void theDialogEditsACopyOfItsOwnersValue()
    {
        // Declared before the dialog, which is given its address, so it is destroyed after it.
        RecordingOwner owner;
        owner.InForce.Server = QStringLiteral("mx.example.org");
        owner.InForce.SenderName = QStringLiteral("Mail Room");
        owner.InForce.SenderAddress = QStringLiteral("room@example.org");
        owner.InForce.Datasource = QStringLiteral("TestSQLite");
        owner.InForce.FieldFirstname = QStringLiteral("firstname");
        owner.InForce.FieldLastname = QStringLiteral("lastname");
        owner.InForce.FieldEmail = QStringLiteral("email");
        owner.InForce.FieldInfo = QStringLiteral("info");
        owner.InForce.Security = SmtpSecurity::Tls;
        owner.InForce.Username = QStringLiteral("bob");
        // A copy of its own, used both to show that the owner's value stays as it was and as the
        // base of the expected result.
        const MailSettings inForce = owner.InForce;

        ConfigDialog d;
        d.setOwner(&owner);
        d.show();
        // Straight after the showing the value must be equal in full: filling the controls and
        // reading them back loses nothing.
        QCOMPARE(d.editedSettings(), inForce);
        QCOMPARE(d.cbSecurity->currentText(), QStringLiteral("TLS"));
        d.edServer->setText(QStringLiteral("other.example.org"));
        d.cbSecurity->setCurrentIndex(1);
        d.cbEmail->setEditText(QStringLiteral("x"));
        d.btnCancel->click();
        QVERIFY(owner.Taken.isEmpty());
        QCOMPARE(owner.InForce, inForce);

        // The next showing starts again from the value in force.
        d.show();
        QCOMPARE(d.editedSettings(), inForce);
        d.edSenderaddress->setText(QStringLiteral("tester@example.net"));
        d.edSendername->setText(QString(300, QLatin1Char('z')));
        d.cbDatasource->SelectByName(QStringLiteral("TestPostgres"));
        d.cbInfo->setEditText(QStringLiteral("Notes"));
        d.edUsername->clear();
        d.btnOk->click();
        QVERIFY(!d.isVisible());
        // One entry for two showings: the cancelled one left nothing behind.
        QCOMPARE(owner.Taken.size(), 1);
        // Starts from the value in force, so the comparison also covers what was not edited, such
        // as the TLS setting, and would notice an edit left over from the cancelled showing.
        MailSettings expected = inForce;
        expected.SenderAddress = QStringLiteral("tester@example.net");
        expected.SenderName = QString(255, QLatin1Char('z'));
        expected.Datasource = QStringLiteral("TestPostgres");
        expected.FieldInfo = QStringLiteral("Notes");
        expected.Username.clear();
        QCOMPARE(owner.Taken.first(), expected);
        QCOMPARE(owner.InForce, inForce); // the owner decides what to do with it
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    // The "Mailing" page: personal attachments and List-Unsubscribe, checked before they are handed back.
    void theMailingPageChecksWhatItHandsBack()
    {
        // A folder that really exists, since "Ok" refuses one that does not.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        RecordingOwner owner;
        owner.InForce.Server = QStringLiteral("mx.example.org");
        owner.InForce.Datasource = QStringLiteral("TestSQLite");
        owner.InForce.FieldAttachment = QStringLiteral("Info");
        owner.InForce.AttachmentFolder = folder.path();
        owner.InForce.ListUnsubscribe = QStringLiteral("mailto:unsub@example.org");
        const MailSettings inForce = owner.InForce;

        ConfigDialog d;
        d.setOwner(&owner);
        d.show();
        QCOMPARE(d.editedSettings(), inForce);
        QCOMPARE(d.cbAttachmentField->currentText(), QStringLiteral("Info"));
        // No personal attachment is a choice of its own, before the columns of "mailing".
        QCOMPARE(items(d.cbAttachmentField), (QStringList{QString(), QStringLiteral("EMail"), QStringLiteral("Firstname"),
                                                          QStringLiteral("Lastname"), QStringLiteral("Info")}));
        QCOMPARE(d.edAttachmentFolder->text(), folder.path());
        QCOMPARE(d.edListUnsubscribe->text(), QStringLiteral("mailto:unsub@example.org"));

        // One refused input: what is typed, the control that must get the focus and the exact
        // warning. The focus pointer belongs to the dialog.
        struct Refusal
        {
            QString folder;
            QString unsubscribe;
            QWidget *focus;
            QString warning;
        };
        // A path inside the temporary folder that is never created, so it is sure to be missing.
        const QString gone = folder.filePath(QStringLiteral("gone"));
        // Each row has one fault only: the first leaves the unsubscribe text empty, which is
        // allowed, and the second names the existing folder and fails on "http:".
        const QList<Refusal> refusals{
            {gone, QString(), d.edAttachmentFolder, QStringLiteral("Attachment folder not found: ") + gone},
            {folder.path(), QStringLiteral("http://example.org/u?m=%%EMAIL%%"), d.edListUnsubscribe,
             QStringLiteral("List-Unsubscribe takes mailto: and https: addresses only: http://example.org/u?m=%%EMAIL%%")},
        };
        for (const Refusal &r : refusals) {
            // Without this the second pass would compare against the first warning as well. Going
            // back to the mail page likewise makes each pass prove the turn to the mailing page
            // anew.
            MessageBox::clearShownTexts();
            d.tabPages->setCurrentWidget(d.tabEmail);
            d.edAttachmentFolder->setText(r.folder);
            d.edListUnsubscribe->setText(r.unsubscribe);
            d.btnOk->click();
            QVERIFY(d.isVisible());
            QCOMPARE(d.tabPages->currentWidget(), d.tabMailing);
            QCOMPARE(d.focusWidget(), r.focus);
            QCOMPARE(MessageBox::shownTexts(), QStringList{r.warning});
            QVERIFY(owner.Taken.isEmpty());
        }

        // Entry 0 is the empty one, so the field name comes back empty. The folder typed in the
        // last pass is the one in force, which is why the expected value keeps it.
        d.cbAttachmentField->setCurrentIndex(0);
        // The blanks at the ends must go, the one after the comma must stay, and the placeholder
        // is handed back as typed.
        d.edListUnsubscribe->setText(QStringLiteral(" mailto:u@example.org, https://example.org/u?m=%%EMAIL%% "));
        d.btnOk->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(owner.Taken.size(), 1);
        MailSettings expected = inForce;
        expected.FieldAttachment.clear();
        expected.ListUnsubscribe = QStringLiteral("mailto:u@example.org, https://example.org/u?m=%%EMAIL%%");
        QCOMPARE(owner.Taken.first(), expected);
    }

    // Every value box is wide enough for the value it shows.
    void theValuesFitTheirBoxes()
    {
        // Long values, among them a run of the wide letter W, so that a box that is too narrow
        // shows up.
        start("[Settings]\nServer=smtp.mail-relay.lettrovia-example.net:587\nSendername=Lettrovia Mailing Office\n"
              "Senderaddress=tester@example.net\nDatasource=Mailing\nUsername=mailing-office@example.net\n"
              "FieldFirstname=FirstnameOfTheRecipient\nFieldInfo=WWWWWWWWWWWWWWWWWWWWWWWW\n");
        ConfigDialog &d = show();
        for (QLineEdit *edit : {d.edServer, d.edSendername, d.edSenderaddress, d.edUsername}) {
            // An empty text fits any box and would prove nothing.
            QVERIFY(!edit->text().isEmpty());
            // Tried repeatedly, because the layout may settle only after the showing; on failure
            // the message names the box.
            QTRY_VERIFY2(edit->width() >= edit->fontMetrics().horizontalAdvance(edit->text()), qPrintable(edit->objectName()));
        }
        // The boxes of a page get their final size when the page is shown, so it is made current
        // before measuring.
        d.tabPages->setCurrentWidget(d.tabFields);
        for (QComboBox *box : {d.cbEmail, d.cbFirstname, d.cbLastname, d.cbInfo}) {
            // The inner line edit is measured, not the whole box, whose width includes the arrow
            // button.
            QLineEdit *edit = box->lineEdit();
            QTRY_VERIFY2(edit->width() >= edit->fontMetrics().horizontalAdvance(edit->text()), qPrintable(box->objectName()));
        }
    }

    // Every page's tab is shown whole, without scroll arrows: a user sees all the pages there are.
    void everyTabIsShownWhole()
    {
        start("[Settings]\nServer=localhost\n");
        ConfigDialog &d = show();
        QTabBar *bar = d.tabPages->tabBar();
        // A page added to or taken from the dialog changes this number.
        QCOMPARE(bar->count(), 7);
        // Tab rectangles are in the bar's own coordinates, so they are held against the bar's
        // rectangle; the bar's geometry is in those of the tab widget and is checked against that
        // afterwards. Both are needed, as a bar could hold all its tabs and still reach beyond the
        // widget.
        for (int i = 0; i < bar->count(); ++i)
            QTRY_VERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
        QVERIFY(d.tabPages->rect().contains(bar->geometry()));
    }

    void startProgramAndTheAdministratorCommand()
    {
        // Zero stands for a program that was started; a program that does not exist and an empty
        // command must both give something else.
        QCOMPARE(StartProgram(QStringLiteral("true"), ShowCommand::Normal), 0);
        QVERIFY(StartProgram(QStringLiteral("/nonexistent/lettrovia-tool --x"), ShowCommand::Normal) != 0);
        QVERIFY(StartProgram(QString(), ShowCommand::Normal) != 0);

        // No graphical administrator on PATH: the user's data-source file is opened.
        QTemporaryDir bin;
        // The environment belongs to the whole process, so the old value is kept and put back at
        // the end for the cases that follow.
        const QByteArray path = qgetenv("PATH");
        // The still empty folder comes first, so a program placed there later is found before one
        // in the system folders.
        qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
        const QString userFile = qEnvironmentVariable("ODBCINI");
        QCOMPARE(OdbcAdministratorCommand(), QStringLiteral("xdg-open \"%1\"").arg(userFile));
        QFile admin(bin.path() + QStringLiteral("/ODBCManageDataSourcesQ5"));
        QVERIFY(admin.open(QIODevice::WriteOnly));
        admin.write("#!/bin/sh\n");
        admin.close();
        // A newly created file is not executable, and without that permission it does not count as
        // a program. Only the command text is compared afterwards; the script is not run.
        admin.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(OdbcAdministratorCommand(), QStringLiteral("ODBCManageDataSourcesQ5"));
        qputenv("PATH", path);
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestConfig)
#include "test_config.moc"
