// Question boxes after the log window was closed by its Escape key, with real input through a
// private X server that runs no window manager (Xvfb and XTEST).
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TestSupport.h"
#include "XServerMain.h"
#include "gui/app/AppWindows.h"
#include "gui/app/MainWindow.h"
#include "gui/log/LogWindow.h"
#include "gui/platform/Application.h"
#include "gui/platform/MessageBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <cstdio>
#include <memory>

namespace {

using namespace TestSupport::XInput;

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

QMessageBox *shownBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Counts the auto-repeated presses of a key that reach a message box.
class RepeatCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->isAutoRepeat()
            && watched->isWidgetType() && qobject_cast<QMessageBox *>(static_cast<QWidget *>(watched)->window()))
            ++count;
        return false;
    }
};

// Runs steps on the first message box that shows, from inside the box's own event loop. A box
// that the steps leave open (a failed check) is closed, so the test goes on.
void onFirstBox(QObject *context, std::function<void(QMessageBox *)> steps)
{
    auto *poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, steps] {
        QMessageBox *box = shownBox();
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        steps(box);
        if (shownBox() == box)
            box->reject();
    });
    poll->start(20);
}

} // namespace

class TestQuestionBox : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Real boxes, answered with real clicks.
        MessageBox::setTestMode(false);
    }

    void cleanup()
    {
        MessageBox::setTestMode(true);
    }

    void questionAfterTheLogWindowClosed_data()
    {
        QTest::addColumn<bool>("held");  // Escape still down (the server repeats it) when the box opens
        QTest::newRow("Escape pressed and released") << false;
        QTest::newRow("Escape held down") << true;
    }

    // Start Mailing asks its question in a box that waits for an answer, however the log window
    // went: a key that closed it and is still down never answers the box.
    void questionAfterTheLogWindowClosed()
    {
        QFETCH(bool, held);
        GuiTestScope scope;
        MessageBox::setTestMode(false);
        MainWindow main;
        LogWindow log;
        AppWindows::Windows windows;
        windows.main = &main;
        windows.log = &log;
        AppWindows::connect(windows);
        // A mailing that may start: its first box is the question.
        main.setSenderAddress(QStringLiteral("sender@example.net"));
        controls(main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        controls(main).cbSql->lineEdit()->setText(QStringLiteral("select * from mailing where Lastname like 'Schmidt'"));
        QTest::keyClick(controls(main).cbSql->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(main.recipients().Count(), 1);

        QVERIFY(click(centreOf(controls(main).btnLog)));
        QTRY_VERIFY(log.isActiveWindow());
        QVERIFY(held ? keyDown(QStringLiteral("Escape")) : key(QStringLiteral("Escape")));
        QTRY_VERIFY(!log.isVisible());

        RepeatCounter repeats;
        qApp->installEventFilter(&repeats);
        bool asked = false;
        onFirstBox(this, [&](QMessageBox *box) {
            asked = box->text().startsWith(QStringLiteral("Start mailing?"));
            QVERIFY2(asked, qPrintable(box->text()));
            if (held) {
                // The server repeats the held key; none of its presses answers the box.
                QTRY_VERIFY(repeats.count >= 3 || shownBox() != box);
                QVERIFY(shownBox() == box);
                QVERIFY(keyUp(QStringLiteral("Escape")));
            }
            QVERIFY(click(centreOf(box->button(QMessageBox::No))));
            QTRY_VERIFY(shownBox() != box);
        });
        QVERIFY(click(centreOf(controls(main).btnSend)));
        QTRY_VERIFY(asked);
        qApp->removeEventFilter(&repeats);
        if (held)
            keyUp(QStringLiteral("Escape"));
        QVERIFY(!shownBox());
        // No: nothing was sent or logged, and the window is as it was.
        QVERIFY(log.log().lines().isEmpty());
        QVERIFY(main.isEnabled());
        QVERIFY(controls(main).btnSend->isEnabled());
    }

    // A fresh Escape still answers a box with Cancel.
    void freshEscapeCancels()
    {
        GuiTestScope scope;
        MessageBox::setTestMode(false);
        MainWindow main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        MessageBox::Answer answer = MessageBox::Answer::Yes;
        bool answered = false;
        QTimer::singleShot(0, &main, [&] {
            answer = MessageBox::confirm(QStringLiteral("Start mailing?"));
            answered = true;
        });
        onFirstBox(this, [](QMessageBox *box) {
            QTRY_VERIFY(box->isActiveWindow());
            QVERIFY(key(QStringLiteral("Escape")));
            QTRY_VERIFY(shownBox() != box);
        });
        QTRY_VERIFY(answered);
        QCOMPARE(answer, MessageBox::Answer::Cancel);
    }
};

// The program's own application object, as it runs.
int main(int argc, char **argv)
{
    return TestSupport::execOnPrivateXServer<TestQuestionBox, Application>(argc, argv);
}

#include "test_questionbox.moc"
