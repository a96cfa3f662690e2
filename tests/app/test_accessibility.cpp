// Every window as a screen reader sees it: the accessible tree that Qt's AT-SPI bridge offers
// on the accessibility bus of at-spi2-core, walked from outside by pyatspi (atspi_walk.py).
// An interactive element without a name or a role fails the window.
#include "app/AppWindows.h"
#include "app/TfrmAbout.h"
#include "app/TfrmHelp.h"
#include "app/TfrmMain.h"
#include "app/TfrmPasswordPrompt.h"
#include "app/TfrmPreview.h"
#include "app/TfrmProgress.h"
#include "app/Tfrmdbedit.h"
#include "config/TfrmConfig.h"
#include "editor/TfrmEditor.h"
#include "log/TfrmLog.h"
#include "mail/TMailAddressDlg.h"
#include "platform/AccessibleNames.h"
#include "smtp/TmsSMTP.h"
#include "GuiTestScope.h"
#include "TestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A window to walk: made (or taken from the program's windows) and shown by open, put away by close.
struct Window
{
    std::function<QWidget *()> open;
    std::function<void(QWidget *)> close;
};

// The program's own window: shown as it is, hidden again.
Window global(std::function<QWidget *()> window)
{
    return {window, [](QWidget *w) { w->hide(); }};
}

// A window made for the walk and deleted after it.
Window made(std::function<QWidget *()> window)
{
    return {window, [](QWidget *w) { delete w; }};
}

// The configuration dialog at one page.
Window configurationPage(int page)
{
    return global([page]() -> QWidget * {
        frmConfig->PageControl1->setCurrentIndex(page);
        return frmConfig;
    });
}

MailingJob previewJob()
{
    MailingJob job;
    job.Subject = QStringLiteral("News for %%FIRSTNAME%%");
    job.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nthe news.\n");
    job.SenderName = QStringLiteral("Sender");
    job.SenderAddress = QStringLiteral("sender@example.net");
    job.Server = QStringLiteral("127.0.0.1:1");
    job.Recipients = {TestSupport::person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("one@example.com")),
                      TestSupport::person(QStringLiteral("Bob"), QStringLiteral("Two"), QStringLiteral("two@example.com"))};
    return job;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    TmsSMTP m_client;
    QMap<QString, Window> m_windows;

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<GuiTestScope>();
        AccessibleNames::completeOnShow(*qApp);
        AppWindows::createAll();
        m_windows.insert(QStringLiteral("main window"), global([] { return frmMain; }));
        m_windows.insert(QStringLiteral("editor"), global([] { return frmEditor; }));
        m_windows.insert(QStringLiteral("database window"), global([] { return frmdbedit; }));
        m_windows.insert(QStringLiteral("about box"), global([] { return AboutBox; }));
        m_windows.insert(QStringLiteral("log window"), global([] { return frmLog; }));
        m_windows.insert(QStringLiteral("progress dialog"), global([] { return frmProgress; }));
        m_windows.insert(QStringLiteral("help window"), global([] { return frmHelp; }));
        for (int page = 0; page < frmConfig->PageControl1->count(); ++page)
            m_windows.insert(QStringLiteral("configuration: page %1").arg(page), configurationPage(page));
        m_windows.insert(QStringLiteral("password prompt"),
                         made([] { return new TfrmPasswordPrompt(QStringLiteral("user@mail.example.com")); }));
        m_windows.insert(QStringLiteral("address dialog"), made([] { return new TMailAddressDlg; }));
        for (int page = 0; page < 4; ++page) {
            m_windows.insert(QStringLiteral("preview: page %1").arg(page), made([this, page]() -> QWidget * {
                                 auto *preview = new TfrmPreview(previewJob(), 0, m_client, MailingRunSeams());
                                 if (page >= preview->pgPreview->count())
                                     return nullptr;
                                 preview->pgPreview->setCurrentIndex(page);
                                 return preview;
                             }));
        }
    }

    void cleanupTestCase()
    {
        AppWindows::destroyAll();
        m_dir.reset();
    }

    void everyElementHasANameAndARole_data()
    {
        QTest::addColumn<QString>("window");
        for (const QString &name : m_windows.keys())
            QTest::newRow(qPrintable(name)) << name;
    }

    void everyElementHasANameAndARole()
    {
        QFETCH(QString, window);
        const Window &w = m_windows[window];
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
