// Every window as a screen reader sees it: the accessible tree that Qt's AT-SPI bridge offers
// on the accessibility bus of at-spi2-core, walked from outside by pyatspi (atspi_walk.py).
// An interactive element without a name or a role fails the window.
#include "gui/app/AppWindows.h"
#include "gui/platform/AccessibleNames.h"
#include "GuiTestScope.h"
#include "ProgramWindows.h"
#include "TestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <memory>

class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    QList<ProgramWindows::Window> m_windows;

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<GuiTestScope>();
        AccessibleNames::completeOnShow(*qApp);
        AppWindows::createAll();
        m_windows = ProgramWindows::all();
    }

    void cleanupTestCase()
    {
        AppWindows::destroyAll();
        m_dir.reset();
    }

    void everyElementHasANameAndARole_data()
    {
        ProgramWindows::addRows(m_windows);
    }

    void everyElementHasANameAndARole()
    {
        QFETCH(int, window);
        const ProgramWindows::Window &w = m_windows[window];
        QWidget *shown = w.open();
        if (!shown)
            QSKIP("no such page");
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));

        // The walker asks this process over D-Bus: the event loop runs while it walks.
        QProcess walker;
        walker.setProcessChannelMode(QProcess::MergedChannels);
        walker.start(QStringLiteral("/usr/bin/python3"),
                     {QDir(TestSupport::sourceDir()).filePath(QStringLiteral("tests/app/atspi_walk.py")),
                      QString::number(QCoreApplication::applicationPid())});
        QVERIFY(walker.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(walker.state() == QProcess::NotRunning, 60000);
        const QString report = QString::fromUtf8(walker.readAll());
        w.close(shown);
        QVERIFY2(walker.exitStatus() == QProcess::NormalExit && walker.exitCode() == 0, qPrintable(report));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
