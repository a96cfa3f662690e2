// The keys of the main window: every tool-bar button shows its text beside its icon, names its
// key in its tool tip and answers that key; the file boxes open their dialog from the keyboard.
#include "gui/app/AppWindows.h"
#include "gui/app/HelpWindow.h"
#include "gui/app/MainWindow.h"
#include "gui/app/PreviewWindow.h"
#include "gui/app/DatabaseWindow.h"
#include "gui/config/ConfigDialog.h"
#include "gui/log/LogWindow.h"
#include "gui/platform/FileNameBox.h"
#include "gui/platform/FocusFrame.h"
#include "gui/platform/MessageBox.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "ProgramWindows.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Kept at file level because the chooser is a plain function with no object to hold a count. It
// outlives a data row, so the test sets it to 0 before each one.
int chooserCalls = 0;

// Takes the place of the file dialog while a test runs, so that no real dialog opens and waits for
// a person. It only counts the call and hands back an empty name.
QString countingChooser(QWidget *, const QString &, const QString &, const QString &, QString *)
{
    ++chooserCalls;
    return QString();
}

} // namespace

class TestKeyboardPaths : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    // Set from the reference that createAll() returns and not deleted here; it may be used only
    // between init() and cleanup(), where destroyAll() ends the windows.
    MainWindow *m_main = nullptr;

private slots:
    void initTestCase()
    {
        // Done once and not per test, because it is tied to the application object, which outlives
        // the windows that each test makes anew.
        FocusFrame::follow(*qApp);
    }

    void init()
    {
        // The scope comes before the windows and goes after them in cleanup(), so the windows
        // spend their whole life inside it.
        m_dir = std::make_unique<GuiTestScope>();
        m_main = &AppWindows::createAll();
        m_main->show();
        m_main->activateWindow();
        // Shortcuts answer only in the active window, so a test that sent its key earlier could
        // miss.
        QVERIFY(QTest::qWaitForWindowActive(m_main));
    }

    void cleanup()
    {
        // The chooser is a static setting and would otherwise stay in force for the tests that
        // follow.
        FileNameBox::setChooserForTesting(nullptr);
        AppWindows::destroyAll();
        m_dir.reset();
    }

    void toolButtonsShowTextAndNameTheirKeys()
    {
        const QList<QToolButton *> buttons = {controls(*m_main).btnSend, controls(*m_main).btnPreview, controls(*m_main).btnEdit, controls(*m_main).btnLog,
                                              controls(*m_main).btnFailures, controls(*m_main).btnAudience, controls(*m_main).btnConfig, controls(*m_main).btnHelp};
        for (QToolButton *button : buttons) {
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            QVERIFY2(!button->text().isEmpty(), qPrintable(button->objectName()));
            // The button has to be wider than icon and text together: with an icon of 24 pixels
            // and a text of 60, 84 is still too narrow, as nothing would be left for gap and
            // border.
            QVERIFY2(button->width() > button->iconSize().width() + button->fontMetrics().horizontalAdvance(button->text()),
                     qPrintable(button->objectName()));
            // The name a screen reader speaks is the plain text, without the key from the tool
            // tip.
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), button->text());
            // Only the closing bracket of the key is checked for all buttons; the two comparisons
            // after the loop check whole tool tips.
            QVERIFY2(button->toolTip().endsWith(QLatin1Char(')')), qPrintable(button->toolTip()));
        }
        QCOMPARE(controls(*m_main).btnSend->toolTip(), QStringLiteral("Start Mailing (Ctrl+M)"));
        QCOMPARE(controls(*m_main).btnHelp->toolTip(), QStringLiteral("Help (F1)"));
    }

    // A key opens what its button opens; a modal dialog is closed again once seen.
    void keysOpenTheirWindows_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("window");
        QTest::newRow("log") << QKeySequence(Qt::CTRL | Qt::Key_L) << QStringLiteral("frmLog");
        QTest::newRow("help") << QKeySequence(Qt::Key_F1) << QStringLiteral("frmHelp");
        QTest::newRow("configuration") << QKeySequence(Qt::CTRL | Qt::Key_Comma) << QStringLiteral("frmConfig");
        QTest::newRow("preview") << QKeySequence(Qt::CTRL | Qt::Key_P) << QStringLiteral("frmPreview");
        QTest::newRow("mail text") << QKeySequence(Qt::CTRL | Qt::Key_E) << QStringLiteral("frmEditor");
    }

    void keysOpenTheirWindows()
    {
        QFETCH(QKeySequence, key);
        QFETCH(QString, window);
        QString seen;
        QTimer closer;
        // A modal dialog runs its own event loop inside keySequence(), which then returns only
        // after the dialog has closed. The timer fires in that loop too, so it can note the window
        // and close it; without it the test would hang there.
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && w != m_main && w->objectName() == window) {
                    // Noted before close(), since closing may delete the window.
                    seen = w->objectName();
                    w->close();
                }
            }
        });
        closer.start(20);
        QTest::keySequence(m_main, key);
        // For a window that is not modal, keySequence() returns at once; the waiting comparison
        // then lets the timer run until it has seen the window.
        QTRY_COMPARE(seen, window);
    }

    void startMailingKeyAsksFirst()
    {
        // The test runs no query, so the button is enabled by hand: the shortcut of a disabled
        // button does nothing.
        controls(*m_main).btnSend->setEnabled(true);
        QTest::keySequence(m_main, QKeySequence(Qt::CTRL | Qt::Key_M));
        QTRY_COMPARE(MessageBox::shownTexts().size(), 1);
    }

    // Whatever has the keyboard focus shows it, in every window: the control and a small
    // margin round it look different with the focus.
    void focusIsVisible_data()
    {
        // The list needs the program's windows, which each case makes anew.
        const GuiTestScope scope;
        // QtTest calls a data function before init() runs for its first row, so these windows
        // never meet those of a test.
        AppWindows::createAll();
        ProgramWindows::addRows(ProgramWindows::all());
        AppWindows::destroyAll();
    }

    void focusIsVisible()
    {
        // The row holds an index and not a pointer, because the windows of the data function are
        // gone by now.
        QFETCH(int, window);
        const ProgramWindows::Window w = ProgramWindows::all().at(window);
        QWidget *shown = w.open();
        if (!shown)
            QSKIP("no such page");
        shown->show();
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        QList<QWidget *> focusable;
        for (QWidget *c : shown->findChildren<QWidget *>()) {
            if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) && !c->focusProxy())
                focusable << c;
        }
        // As after a Tab press: styles show the focus of buttons once the keyboard moved it.
        shown->setAttribute(Qt::WA_KeyboardFocusChange);
        QStringList unseen;
        for (QWidget *c : focusable) {
            if (focusable.size() > 1) {
                // The focus is parked on another control for the first picture: the last one when
                // c is the first, else the first. With two controls each serves the other.
                QWidget *away = c == focusable.first() ? focusable.last() : focusable.first();
                away->setFocus(Qt::TabFocusReason);
                QTRY_VERIFY(away->hasFocus());
            } else {
                c->clearFocus();
            }
            // Three pixels more on each side, in the coordinates of the window that is grabbed: a
            // control of 100x20 at (10,10) gives 106x26 at (7,7).
            const QRect around(c->mapTo(shown, QPoint(-3, -3)), c->size() + QSize(6, 6));
            const QImage without = shown->grab(around).toImage();
            c->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(c->hasFocus());
            // Handles the events that the focus change has queued before the second picture is
            // taken.
            QTest::qWait(0);
            if (shown->grab(around).toImage() == without)
                unseen << (c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName());
        }
        // Closed before the check, because a failing QVERIFY2 leaves the function at once. Names
        // are gathered first so that one failure lists every control.
        w.close(shown);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral(", "))));
    }

    void fileBoxOpensItsDialogFromTheKeyboard_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Alt+Down") << QKeySequence(Qt::ALT | Qt::Key_Down);
        QTest::newRow("F4") << QKeySequence(Qt::Key_F4);
    }

    void fileBoxOpensItsDialogFromTheKeyboard()
    {
        QFETCH(QKeySequence, key);
        chooserCalls = 0;
        FileNameBox::setChooserForTesting(countingChooser);
        for (FileNameBox *box : {controls(*m_main).edTextname, controls(*m_main).edAttachmentName}) {
            box->edit()->setFocus();
            QTRY_VERIFY(box->edit()->hasFocus());
            QTest::keySequence(box->edit(), key);
        }
        // Two boxes with one key each make 2; a box that ignored the key or opened twice would
        // give another count.
        QCOMPARE(chooserCalls, 2);
        QVERIFY(controls(*m_main).edTextname->button()->toolTip().endsWith(QLatin1String("(Alt+Down)")));
    }
};

QTEST_MAIN(TestKeyboardPaths)
#include "test_keyboardpaths.moc"
