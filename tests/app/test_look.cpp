#include "gui/app/AppWindows.h"
#include "gui/app/HelpWindow.h"
#include "gui/app/MainWindow.h"
#include "gui/app/ProgressDialog.h"
#include "gui/config/ConfigDialog.h"
#include "gui/platform/MessageBox.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// A dark desktop palette, as a dark theme hands it to Qt.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe6, 0xe6, 0xe6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x3b, 0x82, 0xc4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

int lightnessAtCentre(QWidget *w)
{
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2).lightness();
}

// Every visible widget lies inside its parent and is not squeezed below its minimum size.
void collectClipped(QWidget *widget, QStringList &problems)
{
    for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->isWindow())
            continue;
        const QString name = child->objectName().isEmpty() ? QString::fromLatin1(child->metaObject()->className())
                                                            : child->objectName();
        if (!widget->rect().contains(child->geometry()))
            problems << QStringLiteral("%1 outside %2").arg(name, widget->objectName());
        // A widget of fixed size was laid out by hand: its picture has to fit; others must not
        // be squeezed below what their style needs to draw them whole.
        const bool fixed = child->minimumSize() == child->maximumSize();
        // A maximum set below the style's hint is a size chosen on purpose (a thin bar).
        const QSize least = child->minimumSizeHint().expandedTo(child->minimumSize()).boundedTo(child->maximumSize());
        if (fixed) {
            if (const auto *button = qobject_cast<QAbstractButton *>(child);
                button && !QRect(QPoint(), button->size()).contains(QRect(QPoint(), button->iconSize())))
                problems << QStringLiteral("%1 smaller than its icon").arg(name);
        } else if (least.isValid() && (child->width() < least.width() || child->height() < least.height())) {
            problems << QStringLiteral("%1 squeezed to %2x%3 below %4x%5")
                            .arg(name).arg(child->width()).arg(child->height()).arg(least.width()).arg(least.height());
        }
        // A combo box or spin box lays out its own line edit, frameless, inside its frame.
        if (!qobject_cast<QComboBox *>(child) && !qobject_cast<QAbstractSpinBox *>(child))
            collectClipped(child, problems);
    }
}

} // namespace

// The main window as the desktop shows it: at the screen's scale (QT_SCALE_FACTOR), on a
// 1366x768 screen, light and dark. Screenshots go to LETTROVIA_ARTIFACT_DIR.
class TestLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    QPalette m_light;

    void saveScreenshot(QWidget *w, const char *what, const char *window = "mainwindow")
    {
        const QString folder = qEnvironmentVariable("LETTROVIA_ARTIFACT_DIR", QDir::currentPath());
        QDir().mkpath(folder);
        const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(folder, QLatin1String(window), qEnvironmentVariable("LETTROVIA_LOOK_TAG", QStringLiteral("1x")),
                                      QLatin1String(what));
        QVERIFY2(w->grab().save(file), qPrintable(file));
    }

    void checkShownWindow(const char *what)
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect available = w.screen()->availableGeometry();
        QVERIFY2(available.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 beyond the screen's %5x%6")
                                .arg(w.frameGeometry().x()).arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width()).arg(w.frameGeometry().height())
                                .arg(available.width()).arg(available.height())));
        QVERIFY(w.minimumSizeHint().width() <= available.width());
        QVERIFY(w.minimumSizeHint().height() <= available.height());
        QStringList problems;
        collectClipped(&w, problems);
        saveScreenshot(&w, what);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

private slots:
    void initTestCase()
    {
        m_light = QApplication::palette();
        QApplication::setWindowIcon(AppWindows::programIcon());
    }

    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
    }

    void cleanup()
    {
        QApplication::setPalette(m_light);
        m_dir.reset();
    }

    void fitsTheScreenLight() { checkShownWindow("light"); }

    void fitsTheScreenDark()
    {
        QApplication::setPalette(darkPalette());
        checkShownWindow("dark");
    }

    // The windows draw with the desktop's palette, also when it changes while they are open.
    void followsThePalette()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(lightnessAtCentre(controls(w).memMail->viewport()) > 160);
        QVERIFY(lightnessAtCentre(w.centralWidget()) > 160);
        QApplication::setPalette(darkPalette());
        QTRY_VERIFY(lightnessAtCentre(w.centralWidget()) < 80);
        QVERIFY(lightnessAtCentre(controls(w).memMail->viewport()) < 80);
        QCOMPARE(controls(w).lblSql->palette().color(QPalette::WindowText), darkPalette().color(QPalette::WindowText));
    }

    void helpWindowDark()
    {
        QApplication::setPalette(darkPalette());
        HelpWindow help;
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QVERIFY(help.screen()->availableGeometry().contains(help.frameGeometry()));
        QStringList problems;
        collectClipped(&help, problems);
        saveScreenshot(&help, "dark", "helpwindow");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        QVERIFY(lightnessAtCentre(help.txtGuide->viewport()) < 80);
    }

    // The configuration dialog: on the screen, every page's tab and every page whole, and the
    // same size whichever page is shown.
    void configurationDialog()
    {
        MainWindow w;
        ConfigDialog config;
        config.setOwner(&w);
        config.show();
        QVERIFY(QTest::qWaitForWindowExposed(&config));
        QVERIFY(config.screen()->availableGeometry().contains(config.frameGeometry()));
        const QSize size = config.size();
        QStringList problems;
        for (int page = 0; page < config.tabPages->count(); ++page) {
            config.tabPages->setCurrentIndex(page);
            // Time for a page shown for the first time to lay the dialog out anew, if it would.
            QTest::qWait(20);
            if (config.size() != size)
                problems << QStringLiteral("page %1 resizes the dialog to %2x%3").arg(page).arg(config.width()).arg(config.height());
            collectClipped(&config, problems);
            if (page == 0)
                saveScreenshot(&config, "light", "configuration");
            else
                saveScreenshot(&config, "light", qPrintable(QStringLiteral("configuration-page%1").arg(page)));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // The progress dialog in the middle of a long run: its texts whole, nothing clipped.
    void progressDialog()
    {
        ProgressDialog progress;
        MailingStanding standing;
        standing.Total = 12345;
        standing.Current = 6789;
        standing.Sent = 6700;
        standing.Failed = 88;
        standing.MsLeft = 3725000;
        progress.pb->setMaximum(standing.Total);
        progress.pb->setValue(standing.Current);
        progress.pbMessage->setValue(40);
        progress.ShowStanding(standing);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        QStringList problems;
        collectClipped(&progress, problems);
        for (QLabel *label : {progress.lblRecipient, progress.lblCounts, progress.lblTimeLeft})
            if (label->sizeHint().width() > label->width() || label->sizeHint().height() > label->height())
                problems << QStringLiteral("%1 cuts \"%2\"").arg(label->objectName(), label->text());
        saveScreenshot(&progress, "light", "progress");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // Tool-bar icons are drawn for the screen's pixels, not blown up from small pictures.
    void toolBarIconsAreSharp()
    {
        MainWindow w;
        const qreal scale = w.devicePixelRatioF();
        const auto buttons = controls(w).ToolBar->findChildren<QToolButton *>();
        QVERIFY(buttons.size() >= 5);
        for (QToolButton *button : buttons) {
            if (!button->objectName().startsWith(QLatin1String("btn")))
                continue; // the tool bar's own extension button
            const QSize wanted = button->iconSize() * scale;
            QVERIFY2(button->icon().actualSize(wanted).width() >= wanted.width(), qPrintable(button->objectName()));
            const QPixmap drawn = button->icon().pixmap(button->iconSize(), scale);
            QCOMPARE(drawn.size(), wanted);
        }
    }
};

QTEST_MAIN(TestLook)
#include "test_look.moc"
