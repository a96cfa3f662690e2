/*
 * Drives three windows by typing and clicking, then checks the result both in the widgets and in
 * what lies behind them: the suppression file, the settings and password handed to the dialog's
 * owner, and the exported CSV and PDF. Each test builds its own data first, in a temporary
 * directory or a recording owner, so no test depends on another. Message boxes run in test mode,
 * with answers queued ahead and shown texts read back, and AskFile callbacks supply the file
 * paths.
 */
#include "core/mailbox/AudienceCommand.h"
#include "core/journal/JournalEvents.h"
#include "gui/app/ReportWindow.h"
#include "core/journal/SendJournal.h"
#include "core/audience/SuppressionList.h"
#include "gui/app/SuppressionWindow.h"
#include "gui/config/BouncesPage.h"
#include "gui/config/ConfigDialog.h"
#include "gui/platform/MessageBox.h"

#include "../config/RecordingOwner.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Keeps a screenshot for a person to look at, where the build asks for it.
void keepScreenshot(QWidget &window, const QString &name)
{
    // Without the variable nothing is grabbed or written, so an ordinary run leaves no pictures
    // behind.
    if (!qEnvironmentVariableIsSet("LETTROVIA_ARTIFACT_DIR"))
        return;
    QDir().mkpath(qEnvironmentVariable("LETTROVIA_ARTIFACT_DIR"));
    window.grab().save(qEnvironmentVariable("LETTROVIA_ARTIFACT_DIR") + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// The suppression window, the "Bounces and replies" page and the report window, driven through
// their widgets.
class TestAudienceWindows : public QObject
{
    Q_OBJECT

private slots:
    // Set before the first test, because a real modal box would hold up a click() until somebody
    // answered it.
    void initTestCase() { MessageBox::setTestMode(true); }

    // The steps build on each other: the list holds ada, then ada and bob, then ada again after
    // the removal, and ada and carl after the import. The counts checked along the way follow from
    // that order.
    void suppressionWindowSearchesAddsRemovesImportsExports()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lettrovia.suppression"));
        {
            // The block ends this list's life before the window opens the same path, so the row
            // shown must have come from the file.
            SuppressionList list(path);
            SuppressionEntry e;
            e.Address = QStringLiteral("ada@example.com");
            e.Reason = SuppressionReason::HardBounce;
            e.SourceMailing = 3;
            e.SourceMessage = QStringLiteral("<dsn@mx>");
            list.Add(e);
        }
        SuppressionWindow window(path);
        window.show();
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("tvSuppression"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("hard bounce"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("mailing 3 <dsn@mx>"));

        QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("edNewAddress")), QStringLiteral("Bob@Example.org"));
        QTest::keyClick(window.edNewAddress, Qt::Key_Return);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(SuppressionList(path).Find(QStringLiteral("bob@example.org"))->Reason, SuppressionReason::AddedByHand);
        // Not an address: a warning, nothing added.
        MessageBox::clearShownTexts();
        QTest::keyClicks(window.edNewAddress, QStringLiteral("not an address"));
        window.findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Not an address: not an address")});
        QCOMPARE(SuppressionList(path).Count(), 2);
        window.edNewAddress->clear();

        QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("edSearch")), QStringLiteral("BOB"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(window.lblCount->text(), QStringLiteral("1 addresses match"));
        table->selectRow(0);
        // The answer has to wait in the queue before the click, since the question comes up while
        // click() is still running.
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        window.findChild<QPushButton *>(QStringLiteral("btnRemove"))->click();
        QVERIFY(!SuppressionList(path).Find(QStringLiteral("bob@example.org")));
        // With the search text left in place, the row count after the import would cover only the
        // matching addresses.
        window.edSearch->clear();

        const QString csv = dir.filePath(QStringLiteral("in.csv"));
        QFile in(csv);
        QVERIFY(in.open(QIODevice::WriteOnly));
        // A header, one new address and one that the list holds already, which gives the "1
        // addresses added, 1 in the list already." expected below.
        in.write("address\ncarl@example.net\nada@example.com\n");
        in.close();
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        window.AskFile = [&](bool forExport) { return forExport ? out : csv; };
        // Drops the texts of the earlier steps, so that the comparison below sees only what the
        // import shows.
        MessageBox::clearShownTexts();
        window.findChild<QPushButton *>(QStringLiteral("btnImport"))->click();
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("1 addresses added, 1 in the list already.")});
        QCOMPARE(table->rowCount(), 2);
        window.findChild<QPushButton *>(QStringLiteral("btnExport"))->click();
        const QList<QByteArray> lines = TestSupport::readFile(out).split('\n');
        // Two addresses make four pieces: the line before them, the two entries, and the empty
        // piece that split returns after a closing line feed.
        QCOMPARE(lines.size(), 4);
        // Still a hard bounce: importing an address that is already listed does not replace its
        // reason.
        QVERIFY(lines[1].startsWith("ada@example.com,hard bounce,0,"));
        QVERIFY(lines[2].startsWith("carl@example.net,added by hand,0,"));
        keepScreenshot(window, QStringLiteral("suppression-window"));
    }

    void bouncesPageEditsTheSettingsAndKeepsThePasswordOutOfThem()
    {
        RecordingOwner owner;
        owner.InForce.Server = QStringLiteral("mx.example.org");
        owner.InForce.Datasource = QStringLiteral("TestSQLite");
        // Only the host of the mailbox is set here, so the folder INBOX and the limit 3 checked
        // below are not values from this test.
        owner.InForce.Audience.Mailbox.Host = QStringLiteral("imap.example.org");
        ConfigDialog d;
        d.setOwner(&owner);
        d.show();
        auto *page = d.findChild<BouncesPage *>(QStringLiteral("TabBounces"));
        QVERIFY(page);
        QCOMPARE(d.tabPages->tabText(d.tabPages->indexOf(page)), QStringLiteral("Bounces and replies"));
        QCOMPARE(page->edMailboxHost->text(), QStringLiteral("imap.example.org"));
        QCOMPARE(page->edMailboxFolder->text(), QStringLiteral("INBOX"));
        QCOMPARE(page->sbSoftBounces->value(), 3);
        // Brings the page to the front, so that the screenshot of the dialog shows it.
        d.tabPages->setCurrentWidget(page);
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("edBounceAddress")), QStringLiteral("bounce@example.org"));
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("edMailboxUser")), QStringLiteral("bounces"));
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("edMailboxPassword")), QStringLiteral("s3cret"));
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("edProcessedFolder")), QStringLiteral("Processed"));
        page->findChild<QComboBox *>(QStringLiteral("cbMailboxSecurity"))->setCurrentIndex(1);
        page->sbSoftBounceDays->setValue(14);
        keepScreenshot(d, QStringLiteral("configuration-bounces"));
        d.btnOk->click();
        // Pressing OK hands the settings over exactly once; this also guards the first() below.
        QCOMPARE(owner.Taken.size(), 1);
        const AudienceSettings taken = owner.Taken.first().Audience;
        QCOMPARE(taken.BounceAddress, QStringLiteral("bounce@example.org"));
        QCOMPARE(taken.Mailbox.Username, QStringLiteral("bounces"));
        QCOMPARE(taken.Mailbox.Security, SmtpSecurity::StartTls);
        QCOMPARE(taken.Mailbox.ProcessedFolder, QStringLiteral("Processed"));
        QCOMPARE(taken.Suppression.SoftBounceDays, 14);
        // The account is derived from the settings just taken, so the password must be stored
        // under the same key that those settings lead to later.
        QCOMPARE(owner.Store.KnownPassword(AudienceCommand::passwordAccount(taken.Mailbox)), std::optional<QString>(QStringLiteral("s3cret")));
        QVERIFY(page->edMailboxPassword->text().isEmpty());
    }

    void reportWindowShowsTheChosenMailingAndExportsIt()
    {
        QTemporaryDir dir;
        const QString journalPath = dir.filePath(QStringLiteral("lettrovia.journal"));
        qint64 older = 0;
        qint64 newer = 0;
        {
            SendJournal journal(journalPath);
            older = journal.OpenMailing(SendJournal::Identity(QStringLiteral("me@example.org"), QStringLiteral("Spring"), QStringLiteral("a"), QString()),
                                        QStringLiteral("me@example.org"), QStringLiteral("Spring"), QStringLiteral("select 1"));
            newer = journal.OpenMailing(SendJournal::Identity(QStringLiteral("me@example.org"), QStringLiteral("Summer"), QStringLiteral("b"), QString()),
                                        QStringLiteral("me@example.org"), QStringLiteral("Summer"), QStringLiteral("select 1"));
            QList<JournalEntry> entries;
            for (int i = 0; i < 5; ++i) {
                JournalEntry e;
                e.Address = QStringLiteral("r%1@example.com").arg(i);
                entries << e;
            }
            // All five addresses are entered as pending before any of them gets its result.
            journal.MarkPending(newer, entries);
            for (int i = 0; i < 5; ++i) {
                JournalEntry e = entries[i];
                // r0 to r3 are accepted and r4 is refused with a 550 reply, hence the accepted 4,
                // refused 1 and 550 1 looked for in the report.
                e.State = i < 4 ? JournalState::Accepted : JournalState::Refused;
                e.Reason = i < 4 ? QStringLiteral("250 2.0.0 Ok") : QStringLiteral("550 5.1.1 no such user");
                e.Time = QDateTime(QDate(2026, 12, 24), QTime(10, i));
                journal.Mark(newer, e);
            }
            JournalEvents(journalPath).Record({newer, QStringLiteral("r1@example.com"), JournalEvents::Event::Unsubscribed, QString(), {}});
        }
        // Given 0 as the mailing, the window starts on the newest one, as the check for Summer
        // shows.
        ReportWindow window(journalPath, 0);
        window.show();
        auto *mailings = window.findChild<QComboBox *>(QStringLiteral("cbMailing"));
        QCOMPARE(mailings->count(), 2);
        QVERIFY(mailings->currentText().startsWith(QStringLiteral("Summer")));
        const QString text = window.findChild<QTextBrowser *>(QStringLiteral("tbReport"))->toPlainText();
        // The label and its count are cells of a table, and either a tab or a line break between
        // them is accepted.
        QVERIFY2(text.contains(QStringLiteral("accepted\t4")) || text.contains(QStringLiteral("accepted\n4")), qPrintable(text));
        QVERIFY(text.indexOf(QStringLiteral("Recipients by state")) < text.indexOf(QStringLiteral("Counts")));
        keepScreenshot(window, QStringLiteral("report-window"));

        const QString pdf = dir.filePath(QStringLiteral("summer.pdf"));
        window.AskFile = [&](const QString &suffix) { return suffix == QLatin1String("pdf") ? pdf : QString(); };
        window.findChild<QPushButton *>(QStringLiteral("btnExportPdf"))->click();
        QProcess pdftotext;
        // The layout option keeps a label and its count on one line, and "-" sends the text to
        // standard output, where the test reads it.
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(30000));
        const QString pdfText = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QVERIFY2(QRegularExpression(QStringLiteral("refused\\s+1\\b")).match(pdfText).hasMatch(), qPrintable(pdfText));
        QVERIFY(QRegularExpression(QStringLiteral("unsubscribed\\s+1\\b")).match(pdfText).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("550\\s+1\\b")).match(pdfText).hasMatch());

        // The newest mailing comes first, so index 1 is Spring; choosing it must rebuild the
        // report.
        mailings->setCurrentIndex(1);
        QVERIFY(window.tbReport->toPlainText().contains(QStringLiteral("Mailing \"Spring\"")));
        Q_UNUSED(older);
    }
};

QTEST_MAIN(TestAudienceWindows)
#include "test_audience_windows.moc"
