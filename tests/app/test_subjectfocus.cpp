// Leaving the subject box by Tab or by a click adds the typed subject to the history, with
// real input through a private X server that runs no window manager (Xvfb and XTEST).
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TestSupport.h"
#include "XServerMain.h"
#include "gui/app/MainWindow.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/FileNameBox.h"
#include "gui/platform/MessageBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using TestSupport::XInput::click;
using TestSupport::XInput::key;
using TestSupport::XInput::type;

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class TestSubjectFocus : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;

    // Clicks into the subject box of a shown window and types a subject there.
    static void typeSubject(MainWindow &w, const QString &subject)
    {
        QVERIFY(click(centreOf(controls(w).cbSubject->lineEdit())));
        QTRY_COMPARE(w.focusWidget(), static_cast<QWidget *>(controls(w).cbSubject));
        controls(w).cbSubject->lineEdit()->selectAll();
        QVERIFY(type(subject));
        QTRY_COMPARE(controls(w).cbSubject->currentText(), subject);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
    }

    void leavingTheBoxAddsTheSubject_data()
    {
        QTest::addColumn<QString>("leave");  // a key, or the objectName of the control clicked
        QTest::newRow("Tab") << "Tab";
        QTest::newRow("Shift+Tab") << "shift+Tab";
        QTest::newRow("click into the attachment box") << "edAttachmentName";
        QTest::newRow("click into the text view") << "memMail";
    }

    void leavingTheBoxAddsTheSubject()
    {
        QFETCH(QString, leave);
        const QString subject = QStringLiteral("Angebot ") + leave;
        {
            MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            typeSubject(w, subject);
            QCOMPARE(controls(w).cbSubject->count(), 0);  // typing alone adds nothing
            if (auto *target = w.findChild<QWidget *>(leave)) {
                QWidget *clicked = target == controls(w).edAttachmentName ? controls(w).edAttachmentName->edit() : target;
                QVERIFY(click(centreOf(clicked)));
            } else {
                QVERIFY(key(leave));
            }
            QTRY_COMPARE(controls(w).cbSubject->count(), 1);
            QCOMPARE(controls(w).cbSubject->itemText(0), subject);
            QCOMPARE(controls(w).cbSubject->currentText(), subject);
            QVERIFY(w.focusWidget() != controls(w).cbSubject);

            // Coming back and leaving again adds nothing more.
            typeSubject(w, subject);
            QVERIFY(key(QStringLiteral("Tab")));
            QTRY_VERIFY(w.focusWidget() != controls(w).cbSubject);
            QCOMPARE(controls(w).cbSubject->count(), 1);
            QVERIFY(MessageBox::shownTexts().isEmpty());
        }
        // The subject was written at exit and is there after a restart.
        MainWindow again;
        QCOMPARE(controls(again).cbSubject->count(), 1);
        QCOMPARE(controls(again).cbSubject->itemText(0), subject);
    }
};

int main(int argc, char **argv)
{
    return TestSupport::execOnPrivateXServer<TestSubjectFocus>(argc, argv);
}

#include "test_subjectfocus.moc"
