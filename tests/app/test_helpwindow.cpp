/*
 * Exercises the help window as a user reaches it: from the main window's button to the guide, on
 * to the About box and back. Before each test all program windows are created, and the tests look
 * them up by object name and click their real buttons. The guide's text is checked for required
 * terms, for its language and against the README, for which two helpers cut out a section and
 * reduce it to bare words. The last test compares the icons of all named top-level windows with
 * one reference image.
 */
#include "gui/app/AppWindows.h"
#include "gui/app/AboutDialog.h"
#include "gui/app/HelpWindow.h"
#include "gui/app/MainWindow.h"
#include "gui/platform/MessageBox.h"
#include "GuiTestScope.h"
#include "ProgramWindows.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Words only: the guide's HTML and the README's Markdown compare equal when they say the same.
QString wordsOf(QString text)
{
    // Takes out Markdown emphasis, code marks and straight quotes, which the rendered guide does
    // not show in the same way.
    text.remove(QRegularExpression(QStringLiteral("[*`\"]")));
    // List numbers are drawn by the text browser but missing from its plain text, so they go from
    // the README too: "1. Press **Help**" becomes "Press Help". This must come before
    // simplified(), which joins the lines and would leave only the first number at a line start.
    text.replace(QRegularExpression(QStringLiteral("^\\s*\\d+\\.\\s"), QRegularExpression::MultilineOption), QStringLiteral(" "));
    return text.simplified();
}

// The text between a heading and the next heading of the same kind.
QString section(const QString &text, const QString &heading, const QString &nextHeadingMark)
{
    // A missing heading gives an empty string, so callers must check for that before they compare.
    const qsizetype start = text.indexOf(heading);
    if (start < 0)
        return QString();
    const qsizetype body = start + heading.size();
    // The search starts behind the heading, so the heading cannot end its own section. With an
    // 11-character heading found at 100 and the next mark at 400, the result is the 289 characters
    // from 111 on; with no further mark it runs to the end of the text.
    const qsizetype end = text.indexOf(nextHeadingMark, body);
    return text.mid(body, end < 0 ? -1 : end - body);
}

} // namespace

// The Help button, the guide shipped inside the program, the way to the About box, the icon.
class TestHelpWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
        AppWindows::createAll();
    }

    // The windows go first, while the scope they were created in still exists.
    void cleanup()
    {
        AppWindows::destroyAll();
        m_dir.reset();
    }

    void helpButtonOpensTheGuide()
    {
        auto *help = ProgramWindows::find<HelpWindow>(QStringLiteral("frmHelp"));
        // Holds because the windows are new for every test; otherwise a help window left open
        // would make the click below prove nothing.
        QVERIFY(!help->isVisible());
        QTest::mouseClick(ProgramWindows::find<MainWindow>(QStringLiteral("frmMain"))->findChild<QToolButton *>(QStringLiteral("btnHelp")), Qt::LeftButton);
        QTRY_VERIFY(help->isVisible());
        const auto *guide = help->findChild<QTextBrowser *>(QStringLiteral("txtGuide"));
        QVERIFY(guide);
        const QString text = guide->toPlainText();
        for (const char *must : {"Using it", "%%NAME%%", "%%FIRSTNAME%%", "%%DATE%%", "%%TIME%%",
                                 "~/.config/Lettrovia/lettrovia.ini", "~/.local/state/Lettrovia/",
                                 "build/src/lettrovia.ini", "two separate settings files", "~/.odbc.ini", "libsqliteodbc", "odbc-postgresql",
                                 "odbc-mariadb", "odbcinst -q -d"})
            QVERIFY2(text.contains(QLatin1String(must)), must);
    }

    // The guide in the language the program speaks; English where it has none.
    void guideInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("heading");
        QTest::newRow("English") << QString() << QStringLiteral("Using it");
        QTest::newRow("German") << QStringLiteral("de") << QStringLiteral("So geht es");
        QTest::newRow("French") << QStringLiteral("fr") << QStringLiteral("Utilisation");
        // A language without a guide must lead to the English heading, not to an empty page.
        QTest::newRow("Spanish: none") << QStringLiteral("es") << QStringLiteral("Using it");
    }

    void guideInTheUsersLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, heading);
        // A browser of its own loads the guide by address, so the language can be chosen without
        // restarting the program in it.
        QTextBrowser browser;
        browser.setSource(QUrl(HelpWindow::guideUrlFor(language)));
        const QString text = browser.toPlainText();
        QVERIFY2(text.contains(heading), qPrintable(text.left(200)));
        for (const char *must : {"%%NAME%%", "%%FIRSTNAME%%", "%%DATE%%", "%%TIME%%", "~/.config/Lettrovia/lettrovia.ini",
                                 "~/.odbc.ini", "odbcinst -q -d", "F1"})
            QVERIFY2(text.contains(QLatin1String(must)), must);
    }

    // The guide's "Using it" says what the README's section says.
    void guideFollowsTheReadme()
    {
        const QString readme = QString::fromUtf8(TestSupport::readFile(TestSupport::sourceDir() + QStringLiteral("/README.md")));
        // The mark includes the line break and the blank, so a "### " subheading inside the
        // section does not end it.
        const QString fromReadme = wordsOf(section(readme, QStringLiteral("## Using it"), QStringLiteral("\n## ")));
        // If both headings were missing, two empty strings would compare equal and the test would
        // pass without comparing anything.
        QVERIFY(!fromReadme.isEmpty());
        const QString guide = ProgramWindows::find<HelpWindow>(QStringLiteral("frmHelp"))->findChild<QTextBrowser *>(QStringLiteral("txtGuide"))->toPlainText();
        // The guide's plain text has no heading marks, so the section ends at the title of the
        // next one. The first "Placeholders" after "Using it" counts, even inside a sentence.
        const QString fromGuide = wordsOf(section(guide, QStringLiteral("Using it"), QStringLiteral("Placeholders")));
        QCOMPARE(fromGuide, fromReadme);
    }

    void aboutStaysReachable()
    {
        auto *help = ProgramWindows::find<HelpWindow>(QStringLiteral("frmHelp"));
        auto *about = ProgramWindows::find<AboutDialog>(QStringLiteral("AboutBox"));
        QTest::mouseClick(ProgramWindows::find<MainWindow>(QStringLiteral("frmMain"))->findChild<QToolButton *>(QStringLiteral("btnHelp")), Qt::LeftButton);
        QTRY_VERIFY(help->isVisible());
        bool aboutShown = false;
        // Queued before the click on the About button, because the box must be seen and closed
        // while that click is still being handled; accept() then lets it return. A failed wait
        // leaves only the lambda, so aboutShown stays false and the check after the click reports
        // it.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(about->isVisible());
            aboutShown = true;
            about->accept();
        });
        QTest::mouseClick(help->findChild<QPushButton *>(QStringLiteral("btnAbout")), Qt::LeftButton);
        QVERIFY(aboutShown);
        QTest::mouseClick(help->findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
        QTRY_VERIFY(!help->isVisible());
    }

    // Every window, dialogs too, shows the program's icon, drawn sharp at any size.
    void everyWindowShowsTheIcon()
    {
        const QImage reference = AppWindows::programIcon().pixmap(QSize(64, 64)).toImage();
        QVERIFY(!reference.isNull());
        // An icon may return a smaller picture than asked for, but here it must fill the size: 64
        // by 64, or 128 by 128 pixels at a device pixel ratio of 2.
        QCOMPARE(reference.size(), QSize(64, 64) * qApp->devicePixelRatio());
        int windows = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Widgets without an object name are passed over, since Qt can create top-level
            // helpers of its own.
            if (w->objectName().isEmpty() || !w->isWindow())
                continue;
            ++windows;
            QCOMPARE(w->windowIcon().pixmap(QSize(64, 64)).toImage(), reference);
        }
        // A lower bound, so that the loop cannot pass by having found few windows or none.
        QVERIFY(windows >= 8);
    }
};

QTEST_MAIN(TestHelpWindow)
#include "test_helpwindow.moc"
