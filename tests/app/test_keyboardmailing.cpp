// A whole mailing from the keyboard alone, as a user without a pointer sends it: real key
// presses through a private X server (Xvfb, xdotool), the program's real boxes and file
// dialog, recipients from the SQLite test data source, and Postfix's smtp-sink counting what
// arrives. Not one pointer event reaches the program.
#include "gui/app/AppWindows.h"
#include "gui/app/MainWindow.h"
#include "gui/platform/FileNameBox.h"
#include "MainWindowControls.h"
#include "SmtpSink.h"
#include "TestSupport.h"
#include "XServerMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

namespace {

using TestSupport::XInput::key;
using TestSupport::XInput::type;

// Steps of typing, each waiting for what the user would wait for on the screen. A timer runs
// them, so that they go on inside the program's modal boxes and dialogs too.
class KeyScript : public QObject
{
public:
    struct Step
    {
        QString what;
        std::function<bool()> ready;
        std::function<bool()> act;
    };

    explicit KeyScript(QList<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { next(); });
        m_timer.start(50);
    }

    bool done() const { return m_steps.isEmpty(); }
    // The step waited for, or the one whose keys could not be sent.
    QString pending() const { return m_failed.isEmpty() ? (done() ? QString() : m_steps.first().what) : m_failed; }

private:
    void next()
    {
        if (m_steps.isEmpty() || !m_failed.isEmpty() || m_busy || !m_steps.first().ready())
            return;
        m_busy = true;  // a key can open a box whose loop runs this timer again
        const Step step = m_steps.takeFirst();
        if (!step.act())
            m_failed = QStringLiteral("keys of \"%1\" not sent").arg(step.what);
        m_busy = false;
    }

    QList<Step> m_steps;
    QTimer m_timer;
    QString m_failed;
    bool m_busy = false;
};

// Counts the pointer's presses, releases, moves and wheel turns that reach any widget.
class PointerCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            if (event->spontaneous())
                ++count;
            break;
        default:
            break;
        }
        return false;
    }
};

// What a window manager does when a dialog closes: the focus goes back to the window
// (this X server runs none). Through the X server, as a window manager does it.
bool focusWindow(const QWidget *window)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window->winId())}) == 0;
}

template <typename T>
bool modalIs()
{
    return qobject_cast<T *>(QApplication::activeModalWidget()) && QApplication::activeModalWidget()->isActiveWindow();
}

} // namespace

class TestKeyboardMailing : public QObject
{
    Q_OBJECT

private slots:
    void sendsAMailingWithoutThePointer()
    {
        TestSupport::ScratchFolder folder;
        SmtpSink sink;
        QVERIFY(sink.started());
        MainWindow &w = AppWindows::createAll();
        w.setDatasource(QStringLiteral("TestSQLite"));
        w.setSmtpServer(sink.server());
        w.setSenderName(QStringLiteral("Keyboard Test"));
        w.setSenderAddress(QStringLiteral("sender@example.net"));
        PointerCounter pointer;
        qApp->installEventFilter(&pointer);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QTRY_VERIFY(w.isActiveWindow());

        const QString text = TestSupport::fixturesDir() + QStringLiteral("/mailtext/plain_utf8.txt");
        KeyScript script({
            {QStringLiteral("the SQL box by its mnemonic"), [] { return true; },
             [] { return key(QStringLiteral("alt+s")); }},
            {QStringLiteral("the statement, run with Enter"), [&w] { return controls(w).cbSql->lineEdit()->hasFocus(); },
             [] { return key(QStringLiteral("ctrl+a")) && type(QStringLiteral("select * from mailing")) && key(QStringLiteral("Return")); }},
            {QStringLiteral("the subject box"), [&w] { return controls(w).lbxResult->model()->rowCount() == 12; },
             [] { return key(QStringLiteral("alt+u")); }},
            {QStringLiteral("the subject"), [&w] { return controls(w).cbSubject->lineEdit()->hasFocus(); },
             [] { return type(QStringLiteral("Keyboard news")) && key(QStringLiteral("Tab")); }},
            {QStringLiteral("the text file box and its dialog"), [&w] { return !controls(w).cbSubject->hasFocus(); },
             [] { return key(QStringLiteral("alt+t")) && key(QStringLiteral("alt+Down")); }},
            {QStringLiteral("the text file's name in the dialog"), [] { return modalIs<QFileDialog>(); },
             [text] { return type(text) && key(QStringLiteral("Return")); }},
            {QStringLiteral("the focus back in the main window"), [&w] { return !controls(w).memMail->toPlainText().isEmpty() && !QApplication::activeModalWidget(); },
             [&w] { return focusWindow(&w); }},
            {QStringLiteral("Start Mailing by its key"), [&w] { return !controls(w).memMail->toPlainText().isEmpty() && controls(w).btnSend->isEnabled() && w.isActiveWindow(); },
             [] { return key(QStringLiteral("ctrl+m")); }},
            {QStringLiteral("Yes to the question"), [] { return modalIs<QMessageBox>(); },
             [] { return key(QStringLiteral("Return")); }},
        });
        QTRY_VERIFY2_WITH_TIMEOUT(script.done(), qPrintable(script.pending() + QStringLiteral(" text=%1 send=%2 active=%3 modal=%4").arg(controls(w).memMail->toPlainText().size()).arg(controls(w).btnSend->isEnabled()).arg(w.isActiveWindow()).arg(QString::fromLatin1(QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none"))), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(sink.messages().size(), 12, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(w.centralWidget()->isEnabled(), 30000);

        QStringList received;
        for (const QByteArray &dump : sink.messages()) {
            const SmtpSink::Captured mail = SmtpSink::parse(dump);
            QVERIFY2(mail.message.contains("\nSubject:  Keyboard news\n"), mail.message.left(600).constData());
            for (const QByteArray &to : mail.rcptTo)
                received << QString::fromUtf8(to.mid(to.indexOf('<') + 1).chopped(1));
        }
        received.sort();
        // Every row of the table, each once.
        const QStringList rows = {
            QStringLiteral("anna.schmidt@example.com"), QStringLiteral("bjorn.asgeirsson@example.com"),
            QStringLiteral("chloe.lefevre@example.com"), QStringLiteral("emma.brown@example.org"),
            QStringLiteral("ines.oliveira@example.org"), QStringLiteral("john.smith@example.com"),
            QStringLiteral("jurgen.muller@example.org"), QStringLiteral("lukasz.wojcik@example.org"),
            QStringLiteral("maria.garcia@example.org"), QStringLiteral("sven.larsen@example.com"),
            QStringLiteral("wei.zhang@example.com"), QStringLiteral("zoe.martin@example.org")};
        QCOMPARE(received, rows);
        QCOMPARE(pointer.count, 0);
        qApp->removeEventFilter(&pointer);
        w.closeWithoutAsking();
        AppWindows::destroyAll();
    }
};

int main(int argc, char **argv)
{
    return TestSupport::execOnPrivateXServer<TestKeyboardMailing>(argc, argv);
}

#include "test_keyboardmailing.moc"
