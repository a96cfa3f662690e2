/*
 * Drives the application's main window through its SQL combo box, recipient list, menu and
 * buttons, and checks what a user would see against the records behind it. A test usually gets its
 * window from window(), puts a statement through run(), then compares the list texts, the
 * recipient records, the statement history, the status bar and the send button. Two views of the
 * same data are set against each other: recipients() reads the records and recipientsOfLines()
 * rebuilds them from the visible texts, so a line that lost its record shows up as a difference.
 * Settings must be written before the window is created, and the window must go before the test
 * scope does.
 */
#include "SmtpSink.h"
#include "gui/app/AppWindows.h"
#include "gui/app/MainWindow.h"
#include "gui/editor/MailTextEditor.h"
#include "core/mail/MailMessage.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/MessageBox.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TestSupport.h"
#include "odbc/OdbcFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// The recipient query and list through the real main window, against the test data
// sources (SQLite demo table "Mailing", further SQLite, PostgreSQL and MariaDB test tables).
class TestRecipients : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    // Owned here and not by the test, so that cleanup() can destroy it even when a failed check
    // leaves the test early. It is declared after m_dir, so it would also be destroyed first if
    // the test object itself went away.
    std::unique_ptr<MainWindow> m_w;

    // Call this before window(): the history tests find the entries loaded as soon as the window
    // exists. The file is flushed and closed when f goes out of scope at the end. A failed QVERIFY
    // leaves only this helper, and the calling test runs on.
    void writeSettings(const QByteArray &content)
    {
        QFile f(AppPaths::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // A main window on dataSource, as after start-up (and the configuration dialog).
    MainWindow &window(const QString &dataSource = QStringLiteral("Mailing"))
    {
        // The test keeps only a reference, so a second call within one test would destroy the
        // window that the first reference names. Tests that need another data source call
        // setDatasource() on the same window instead.
        m_w = std::make_unique<MainWindow>();
        m_w->setDatasource(dataSource);
        return *m_w;
    }

    // Types statement into cbSql and presses Enter.
    static void run(MainWindow &w, const QString &statement)
    {
        // Several tests run more than one statement in the same window, and typed keys would
        // otherwise be added to the text of the previous one.
        controls(w).cbSql->lineEdit()->clear();
        // QTest types ASCII only.
        bool ascii = true;
        // A single character from 128 up decides for the whole statement: the ü (252) in 'Müller'
        // makes it go in through setText(), while a plain ASCII statement is typed key by key.
        for (QChar c : statement)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(controls(w).cbSql->lineEdit(), statement);
        else
            controls(w).cbSql->lineEdit()->setText(statement);
        // Enter is a real key event in both cases, so the statement is started the same way
        // however its text got there. The callers read lists and status bar directly after run(),
        // without waiting, so they rely on the query being finished when this returns.
        QTest::keyClick(controls(w).cbSql->lineEdit(), Qt::Key_Return);
    }

    // Reads the display texts from the model and not from the view, so lines scrolled out of sight
    // are included, in row order.
    static QStringList lines(const MainWindow &w)
    {
        QStringList result;
        for (int i = 0; i < controls(w).lbxResult->model()->rowCount(); ++i)
            result << controls(w).lbxResult->model()->index(i, 0).data().toString();
        return result;
    }

    static QStringList history(const MainWindow &w) { return w.sqlHistory(); }

    // The line whose text begins with "<number>: ", or an invalid index.
    static QModelIndex lineNumbered(const MainWindow &w, int number)
    {
        // The colon and blank belong to the prefix so that number 1 finds "1: Anna Schmidt" but
        // not "10: Emma Brown" or "11: Sven Larsen".
        const QString prefix = QString::number(number) + QLatin1String(": ");
        for (int i = 0; i < controls(w).lbxResult->model()->rowCount(); ++i)
            if (controls(w).lbxResult->model()->index(i, 0).data().toString().startsWith(prefix))
                return controls(w).lbxResult->model()->index(i, 0);
        return {};
    }

    static void selectLine(const MainWindow &w, int number)
    {
        // An invalid index means the line was deleted or never there. The check then marks the
        // test as failed, but ends only this helper.
        const QModelIndex line = lineNumbered(w, number);
        QVERIFY(line.isValid());
        controls(w).lbxResult->selectionModel()->select(line, QItemSelectionModel::Select);
    }

    // The recipient list as "ID email" in list order.
    static QStringList recipients(const MainWindow &w)
    {
        QStringList result;
        for (int i = 0; i < w.recipients().Count(); ++i)
            result << QStringLiteral("%1 %2").arg(w.recipients().Item(i).ID).arg(w.recipients().Item(i).Email);
        return result;
    }

    // The recipients the remaining lines show, as "ID email" in row order.
    static QStringList recipientsOfLines(const MainWindow &w)
    {
        // Keyed by number, because values() returns the entries in ascending key order, and as
        // integers 10 sorts after 9. A number that appeared twice would overwrite its first entry,
        // leave the result one short and so fail the comparison with recipients().
        QMap<int, QString> byNumber;
        for (int i = 0; i < controls(w).lbxResult->model()->rowCount(); ++i) {
            const QString text = controls(w).lbxResult->model()->index(i, 0).data().toString();
            const int number = text.section(QLatin1Char(':'), 0, 0).toInt();
            const QString email = text.section(QLatin1String(" - "), 1).section(QLatin1Char(' '), 0, 0);
            byNumber.insert(number, QStringLiteral("%1 %2").arg(number - 1).arg(email));
        }
        return byNumber.values();
    }

private slots:
    // Runs once, before the first test. It points the per-user locations of QStandardPaths at
    // separate test directories, which has to happen before anything asks for such a path.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // QTest calls this before each test and also before each row of a data-driven test, so rows do
    // not share a scope.
    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
    }

    // Runs after a failed test too. The window was created inside the scope and must be gone
    // before the scope ends, hence the fixed order. Resetting an empty pointer is harmless, which
    // covers the test that never calls window().
    void cleanup()
    {
        m_w.reset();
        m_dir.reset();
    }

    // Follows one statement all the way: from the text in the combo box to the rows, the history
    // and the settings file. Its ü also takes run() through the setText() path.
    void statementRunsShowsAndIsStoredAsTypedWithEnter()
    {
        MainWindow &w = window();
        // No query has run yet, so there is nobody to send to.
        QVERIFY(!controls(w).btnSend->isEnabled());
        const QString statement = QStringLiteral("select * from mailing where Lastname <> 'Müller'");
        run(w, statement);
        QCOMPARE(controls(w).cbSql->currentText(), statement);
        QCOMPARE(history(w), QStringList{statement});
        // The literal kept its case: every row but Müller's.
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 11);
        QCOMPARE(w.recipients().Count(), 11);
        QVERIFY(controls(w).btnSend->isEnabled());
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QVERIFY(controls(w).StatusBar->currentMessage().isEmpty());
        // Saved explicitly, so that the file can be read while the window still exists.
        w.saveSqlHistory();
        QFile settings(AppPaths::settingsFile());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The line break at the end is part of the search text, so the stored value must end where
        // the statement ends. A truncated or extended entry would not match, nor would one with
        // changed case or another encoding of the ü.
        QVERIFY(settings.readAll().contains("1=" + statement.toUtf8() + '\n'));
    }

    // Table names (MariaDB on Linux), quoted names (PostgreSQL) and quoted values
    // (SQLite, PostgreSQL) only match in the case they were typed in.
    void mixedCaseStatementsRunAsTyped_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("expected");
        // The trailing blank is intended: it separates the address from the info, and stays when
        // there is no info.
        const QStringList smith = {QStringLiteral("1: John Smith - john.smith@example.com ")};
        const QString whereSmith = QStringLiteral("select * from mailing where Lastname = 'Smith'");
        QTest::newRow("sqlite, value") << QStringLiteral("TestSQLite") << whereSmith << smith;
        QTest::newRow("postgres, value") << QStringLiteral("TestPostgres") << whereSmith << smith;
        QTest::newRow("mariadb, lower-case table") << QStringLiteral("TestMariaDB") << whereSmith << smith;
        QTest::newRow("postgres, quoted names")
            << QStringLiteral("TestPostgres") << QStringLiteral("Select * From \"Contacts\" Where \"Lastname\" = 'Smith'")
            << QStringList{QStringLiteral("1: John Smith - john.smith@example.com ")};
        QTest::newRow("mariadb, non-ASCII names")
            << QStringLiteral("TestMariaDB") << QStringLiteral("SELECT * FROM widetext WHERE id < 3 ORDER BY id")
            << QStringList{QStringLiteral("1: Ærøskøbing Ødegård - aero@example.org Ærøskøbing Ødegård"),
                           QStringLiteral("2: 𠮷 𠮷野 - yoshi@example.jp 𠮷野家 𠮷")};
    }
    void mixedCaseStatementsRunAsTyped()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, statement);
        QFETCH(QStringList, expected);
        ODBC_FIXTURE_REQUIRE(dsn);
        MainWindow &w = window(dsn);
        run(w, statement);
        // Checked before the lines, so that a failed statement reports the database's own message
        // and not just a list that differs.
        QVERIFY2(controls(w).StatusBar->currentMessage().isEmpty(), qPrintable(controls(w).StatusBar->currentMessage()));
        QCOMPARE(lines(w), expected);
        QCOMPARE(controls(w).cbSql->currentText(), statement);
        QCOMPARE(history(w), QStringList{statement});
    }

    // The list keeps the order of the result, so an "order by" shows as the statement says,
    // and the number of recipients stands beside it.
    void linesFollowTheStatementsOrder_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("emails");
        const QStringList rowOrder = QStringLiteral(
                                         "anna.schmidt@example.com jurgen.muller@example.org chloe.lefevre@example.com "
                                         "lukasz.wojcik@example.org wei.zhang@example.com maria.garcia@example.org "
                                         "john.smith@example.com ines.oliveira@example.org bjorn.asgeirsson@example.com "
                                         "emma.brown@example.org sven.larsen@example.com zoe.martin@example.org")
                                         .split(QLatin1Char(' '));
        // The addresses are distinct and consist of lower-case ASCII, so sorting them here by code
        // unit leaves one unambiguous order to compare with the database's.
        QStringList descending = rowOrder;
        std::sort(descending.begin(), descending.end(), std::greater<QString>());
        QTest::newRow("rows as stored") << "select * from mailing" << rowOrder;
        QTest::newRow("order by") << "select * from mailing order by EMail desc" << descending;
        QTest::newRow("one row") << "select * from mailing where Lastname = 'Smith'"
                                 << QStringList{QStringLiteral("john.smith@example.com")};
        QTest::newRow("no row") << "select * from mailing where 1 = 0" << QStringList();
    }
    void linesFollowTheStatementsOrder()
    {
        QFETCH(QString, statement);
        QFETCH(QStringList, emails);
        MainWindow &w = window();
        // Before the first query the label is empty; "0 recipients" appears only after a statement
        // that returned no row.
        QCOMPARE(controls(w).lblCount->text(), QString());
        run(w, statement);
        const QStringList got = lines(w);
        QCOMPARE(got.size(), emails.size());
        for (int i = 0; i < got.size(); ++i) {
            QVERIFY2(got.at(i).startsWith(QString::number(i + 1) + QLatin1String(": ")), qPrintable(got.at(i)));
            QCOMPARE(got.at(i).section(QLatin1String(" - "), 1).section(QLatin1Char(' '), 0, 0), emails.at(i));
        }
        // Only exactly one recipient takes the singular, so an empty result reads "0 recipients".
        QCOMPARE(controls(w).lblCount->text(), emails.size() == 1 ? QStringLiteral("1 recipient")
                                                        : QStringLiteral("%1 recipients").arg(emails.size()));
        QCOMPARE(recipients(w), recipientsOfLines(w));
    }

    void twelveRowsAreNumberedAndListedInRowOrder()
    {
        MainWindow &w = window();
        run(w, QStringLiteral("select * from mailing"));
        const QStringList got = lines(w);
        QCOMPARE(got.size(), 12);
        QCOMPARE(got.mid(0, 2), (QStringList{
                                    QStringLiteral("1: Anna Schmidt - anna.schmidt@example.com Customer since 2019"),
                                    QStringLiteral("2: Jürgen Müller - jurgen.muller@example.org Newsletter"),
                                }));
        QCOMPARE(got.at(4), QStringLiteral("5: 伟 张 - wei.zhang@example.com 中文 newsletter"));
        QCOMPARE(got.at(3), QStringLiteral("4: Łukasz Wójcik - lukasz.wojcik@example.org Kraków"));
        // NULL info: the line ends with the address and a blank.
        QCOMPARE(got.at(6), QStringLiteral("7: John Smith - john.smith@example.com "));
        QCOMPARE(got.at(9), QStringLiteral("10: Emma Brown - emma.brown@example.org Board member"));
        QCOMPARE(got.last(), QStringLiteral("12: Zoé Martin - zoe.martin@example.org Press contact"));
        // Records in row order, IDs from 0, paired with their lines.
        QCOMPARE(recipients(w), recipientsOfLines(w));
        QCOMPARE(w.recipients().Item(1).Firstname, QStringLiteral("Jürgen"));
        QCOMPARE(w.recipients().Item(1).Lastname, QStringLiteral("Müller"));
    }

    // The editor's Insert Field offers the columns of the last query, even one without rows.
    void theEditorOffersTheColumnsOfTheResult()
    {
        MainWindow &w = window();
        // The condition is never true, so the columns can come only from the description of the
        // result. Level is a column the demo table does not need to have, because the statement
        // makes it up.
        run(w, QStringLiteral("select EMail, Firstname, Lastname, Info, 'gold' as Level from mailing where 1 = 0"));
        QStringList offered;
        // Must be set up before EditTextClick(): the timer fires from the event loop that runs
        // inside that call, as offered is compared as soon as it returns. The callback collects
        // the entries and then triggers actClose, since nobody else would close the editor.
        QTimer::singleShot(0, this, [&w, &offered] {
            for (QAction *action : w.findChild<MailTextEditor *>()->mnuInsertField->actions())
                if (!action->isSeparator())
                    offered << action->statusTip();
            w.findChild<MailTextEditor *>()->actClose->trigger();
        });
        w.EditTextClick();
        // The fixed entries come first, then the columns in upper case and in the order of the
        // statement. Firstname is not offered a second time, because %%FIRSTNAME%% is already
        // among the fixed ones.
        QCOMPARE(offered, (QStringList{QStringLiteral("%%NAME%%"), QStringLiteral("%%FIRSTNAME%%"), QStringLiteral("%%DATE%%"),
                                       QStringLiteral("%%TIME%%"), QStringLiteral("%%IF COLUMN%% … %%ELSE%% … %%ENDIF%%"),
                                       QStringLiteral("%%EMAIL%%"), QStringLiteral("%%LASTNAME%%"),
                                       QStringLiteral("%%INFO%%"), QStringLiteral("%%LEVEL%%")}));
        // The closed editor can still be a child of the window, so it is deleted here, ahead of
        // its parent. If none is found, deleting the null pointer does nothing.
        delete w.findChild<MailTextEditor *>();
    }

    // Goes through the ways to delete in turn on the same list, so each step starts from the gaps
    // left by the one before: 12 lines, then 11, 10 and finally 7.
    void deletingLinesTakesTheirRecipients()
    {
        MainWindow &w = window();
        run(w, QStringLiteral("select * from mailing"));

        // Nothing selected: the Delete key changes nothing, the menu item is off.
        controls(w).lbxResult->clearSelection();
        controls(w).lbxResult->setFocus();
        QTest::keyClick(controls(w).lbxResult, Qt::Key_Delete);
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 12);
        // Stands for opening the menu. The state of actDelete is brought up to date here, so it
        // must be called before each look at the action.
        w.PopupMenuShown();
        QVERIFY(!controls(w).actDelete->isEnabled());

        // Line 2 with the Delete key.
        selectLine(w, 2);
        QTest::keyClick(controls(w).lbxResult, Qt::Key_Delete);
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 11);
        QVERIFY(!lineNumbered(w, 2).isValid());
        // Then line 5 from the pop-up menu.
        selectLine(w, 5);
        w.PopupMenuShown();
        QVERIFY(controls(w).actDelete->isEnabled());
        controls(w).actDelete->trigger();
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 10);
        QVERIFY(!lineNumbered(w, 5).isValid());
        // Remaining lines are not renumbered: number 12 is still there although the list has only
        // ten rows. That keeps the number tied to the record's ID.
        QVERIFY(lineNumbered(w, 12).isValid());
        QCOMPARE(recipients(w), recipientsOfLines(w));
        QVERIFY(!recipients(w).join(QLatin1Char(' ')).contains(QLatin1String("jurgen.muller")));
        QVERIFY(!recipients(w).join(QLatin1Char(' ')).contains(QLatin1String("wei.zhang")));

        // Several at once; the others keep their texts and numbers.
        for (int n : {1, 10, 7})
            selectLine(w, n);
        // The three lines were selected in the order 1, 10, 7, so the result must not depend on
        // the order of selecting. The full comparison below would also show a selection left over
        // from the earlier deletions, because that would take further lines with it.
        QTest::keyClick(controls(w).lbxResult, Qt::Key_Delete);
        QCOMPARE(lines(w), (QStringList{
                               QStringLiteral("3: Chloé Lefèvre - chloe.lefevre@example.com Paris office"),
                               QStringLiteral("4: Łukasz Wójcik - lukasz.wojcik@example.org Kraków"),
                               QStringLiteral("6: María García - maria.garcia@example.org Trade fair 2023"),
                               QStringLiteral("8: Inês Oliveira - ines.oliveira@example.org Lisbon"),
                               QStringLiteral("9: Björn Ásgeirsson - bjorn.asgeirsson@example.com Reykjavík"),
                               QStringLiteral("11: Sven Larsen - sven.larsen@example.com Supplier"),
                               QStringLiteral("12: Zoé Martin - zoe.martin@example.org Press contact"),
                           }));
        QCOMPARE(recipients(w), recipientsOfLines(w));
        QCOMPARE(controls(w).lblCount->text(), QStringLiteral("7 recipients"));
    }

    // Selections as runs (first row, count) of the alphabetical list of 2,500 lines: a
    // few runs are removed in place, more than a thousand by filling the list anew.
    void deletingSelectionsKeepsLinesAndRecordsPaired_data()
    {
        constexpr int rows = 2500;
        QTest::addColumn<QList<QPoint>>("runs");
        QTest::newRow("first") << QList<QPoint>{{0, 1}};
        QTest::newRow("last") << QList<QPoint>{{rows - 1, 1}};
        // Removes 4 + 50 + 10 = 64 lines and ends exactly at the last row.
        QTest::newRow("ranges") << QList<QPoint>{{3, 4}, {100, 50}, {rows - 10, 10}};
        // The runs cover rows 10 to 29, 15 to 34, and 34 to 35. Their counts add up to 42, but
        // only the 26 rows from 10 to 35 are different ones, so 2,474 lines must remain.
        QTest::newRow("overlapping ranges") << QList<QPoint>{{10, 20}, {15, 20}, {34, 2}};
        QTest::newRow("all") << QList<QPoint>{{0, rows}};
        QList<QPoint> everyOther, everyOtherAndEnds;
        for (int row = 1; row < rows; row += 2)
            everyOther << QPoint(row, 1);
        // Even rows 0 to 2498 give 1,250 runs. Row 2499, added after the loop, touches the last of
        // them, so 1,251 lines go and both ends of the list are covered.
        for (int row = 0; row < rows; row += 2)
            everyOtherAndEnds << QPoint(row, 1);
        everyOtherAndEnds << QPoint(rows - 1, 1);
        QTest::newRow("every other") << everyOther;
        QTest::newRow("every other, first and last") << everyOtherAndEnds;
    }
    void deletingSelectionsKeepsLinesAndRecordsPaired()
    {
        QFETCH(QList<QPoint>, runs);
        MainWindow &w = window(QStringLiteral("TestSQLite"));
        // Shown so that the list is laid out and its scroll bar gets a real range; the scroll
        // position is compared further down.
        w.show();
        // The recursive query makes its own 2,500 rows, numbered by n, so no large table is
        // needed. The text is set and cbSqlClick() called directly, which saves typing the long
        // statement key by key.
        controls(w).cbSql->setEditText(QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c "
                                            "where n < 2500) select 'r' || n || '@example.com' as email, "
                                            "'F' || n as firstname, 'L' || n as lastname from c"));
        w.cbSqlClick();
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 2500);
        const QStringList before = lines(w);

        QItemSelection selection;
        // A set, because overlapping runs name some rows twice, while each row can be deleted only
        // once.
        QSet<int> selected;
        for (const QPoint &run : runs) {
            // The second corner is inclusive, hence the - 1: the run {3, 4} selects rows 3 to 6.
            // QItemSelection adds the range without joining it to those already there, so
            // overlapping ranges are passed on as they are.
            selection.select(controls(w).lbxResult->model()->index(run.x(), 0),
                             controls(w).lbxResult->model()->index(run.x() + run.y() - 1, 0));
            for (int row = run.x(); row < run.x() + run.y(); ++row)
                selected.insert(row);
        }
        controls(w).lbxResult->selectionModel()->select(selection, QItemSelectionModel::Select);
        controls(w).lbxResult->setFocus();
        QScrollBar *scrollBar = controls(w).lbxResult->verticalScrollBar();
        scrollBar->setValue(40);
        // Read back and not assumed to be 40, because a scroll bar limits the value to its range.
        // After the deletion the range can be smaller still: with all lines gone the maximum
        // decides, not the old position.
        const int scrolled = scrollBar->value();
        QTest::keyClick(controls(w).lbxResult, Qt::Key_Delete);
        // The view stays where it was, as far as the shorter list allows.
        QCOMPARE(scrollBar->value(), qMin(scrolled, scrollBar->maximum()));

        // Worked out from the texts taken before the deletion, so the remaining lines must keep
        // their numbers and their order.
        QStringList expected;
        for (int row = 0; row < before.size(); ++row)
            if (!selected.contains(row))
                expected << before.at(row);
        QCOMPARE(lines(w), expected);
        QCOMPARE(w.recipients().Count(), expected.size());
        QCOMPARE(recipients(w), recipientsOfLines(w));
        QVERIFY(!controls(w).lbxResult->selectionModel()->hasSelection());
        // The query builds the first name from n, and n is ID + 1. If row 0 was deleted, the first
        // record has ID 1 and must be called "F2". This shows that whole records moved up, and not
        // just the addresses compared above.
        if (!expected.isEmpty())
            QCOMPARE(w.recipients().Item(0).Firstname, QStringLiteral("F%1").arg(w.recipients().Item(0).ID + 1));
    }

    // An empty result is still a successful query: it replaces the earlier twelve rows, enters the
    // history and leaves the send button on. A statement that fails is treated differently, see
    // failedStatementDisablesSendingAndSaysWhyInTheStatusBar().
    void noRowsEmptiesTheListsAndStillEnablesSending()
    {
        MainWindow &w = window();
        run(w, QStringLiteral("select * from mailing"));
        run(w, QStringLiteral("select * from mailing where 1 = 0"));
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 0);
        QCOMPARE(w.recipients().Count(), 0);
        QVERIFY(controls(w).btnSend->isEnabled());
        QCOMPARE(history(w), (QStringList{QStringLiteral("select * from mailing"),
                                          QStringLiteral("select * from mailing where 1 = 0")}));
    }

    void columnsMatchWithoutCaseAndAMissingColumnIsEmpty_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << QStringLiteral("TestSQLite");
        QTest::newRow("postgres") << QStringLiteral("TestPostgres");
    }
    void columnsMatchWithoutCaseAndAMissingColumnIsEmpty()
    {
        QFETCH(QString, dsn);
        MainWindow &w = window(dsn);
        // people has EMAIL, firstNAME, LastName (PostgreSQL: lower case) and no Info.
        run(w, QStringLiteral("select * from people order by email"));
        // Without an Info column the lines end just as they do for a NULL info, with the address
        // and a blank.
        QCOMPARE(lines(w), (QStringList{QStringLiteral("1: Ada Lovelace - a@example.com "),
                                        QStringLiteral("2: Blaise Pascal - b@example.org "),
                                        QStringLiteral("3: Carl Gauß - c@example.com ")}));
        QVERIFY(controls(w).btnSend->isEnabled());
        // Unicode from the server, and a NULL info among values.
        run(w, QStringLiteral("select * from mailing"));
        // This statement has no "order by", yet the number in each text still ties it to a
        // position, so contains() needs no separate row index.
        QVERIFY(lines(w).contains(QStringLiteral("5: 伟 张 - wei.zhang@example.com 中文 newsletter")));
        QVERIFY(lines(w).contains(QStringLiteral("7: John Smith - john.smith@example.com ")));
        QVERIFY(lines(w).contains(QStringLiteral("3: Chloé Lefèvre - chloe.lefevre@example.com Paris office")));
    }

    void valuesWithBreaksShowOnOneLineAndStayWhole()
    {
        MainWindow &w = window(QStringLiteral("TestSQLite"));
        run(w, QStringLiteral("select * from oddvalues where id < 3 order by id"));
        // A line is built as number, first name, last name, address and info. With every value
        // empty, "2: ", a blank, " - " and a blank remain, which is the second text. In the first,
        // line break, tab and carriage return each show as a blank.
        QCOMPARE(lines(w), (QStringList{QStringLiteral("1: Two Lines Tab Here - break@example.com Carriage Return"),
                                        QStringLiteral("2:   -  ")}));
        // Only the display is flattened; the record, from which a mail is filled, keeps the
        // original characters.
        QCOMPARE(w.recipients().Item(0).Firstname, QStringLiteral("Two\nLines"));
        QCOMPARE(w.recipients().Item(0).Lastname, QStringLiteral("Tab\tHere"));
    }

    void historyKeepsEightAndIgnoresCase()
    {
        QByteArray sql = "[Sql]\n";
        const QList<QByteArray> eight = {"SELECT * FROM MAILING WHERE 1 = 1", "SELECT 2", "SELECT 3", "SELECT 4",
                                         "SELECT 5", "SELECT 6", "SELECT 7", "select * from mailing"};
        // Writes the entries under the keys 1 to 8. They are not in alphabetical order here,
        // whereas the window's history is.
        for (int i = 0; i < eight.size(); ++i)
            sql += QByteArray::number(i + 1) + '=' + eight.at(i) + '\n';
        writeSettings(sql);
        MainWindow &w = window();
        QCOMPARE(controls(w).cbSql->count(), 8);
        const QStringList before = history(w);

        // Equal to an entry but for case: runs, and its spelling replaces the entry's,
        // at the same alphabetical place.
        run(w, QStringLiteral("SELECT * FROM MAILING"));
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 12);
        QStringList expected = before;
        // indexOf() compares whole entries with case, so it finds the lower-case statement and not
        // the longer one that begins with the same words.
        expected.replace(before.indexOf(QStringLiteral("select * from mailing")), QStringLiteral("SELECT * FROM MAILING"));
        QCOMPARE(history(w), expected);
        QCOMPARE(controls(w).cbSql->currentText(), QStringLiteral("SELECT * FROM MAILING"));
        // Run again exactly as stored: nothing changes.
        run(w, QStringLiteral("SELECT * FROM MAILING"));
        QCOMPARE(history(w), expected);

        // A new statement drops the alphabetically first entry and is kept as typed.
        run(w, QStringLiteral("select email from mailing"));
        // The first entry is now "SELECT * FROM MAILING", as it is the beginning of the longer
        // statement and '*' sorts before digits and letters. So the statement that ran last is the
        // one dropped: the alphabet decides, not the time of use.
        expected = expected.mid(1);
        expected << QStringLiteral("select email from mailing");
        expected.sort(Qt::CaseInsensitive);
        QCOMPARE(history(w), expected);
        QCOMPARE(controls(w).cbSql->currentText(), QStringLiteral("select email from mailing"));

        // Chosen from the drop-down list.
        const int index = controls(w).cbSql->findText(QStringLiteral("SELECT * FROM MAILING WHERE 1 = 1"));
        QVERIFY(index >= 0);
        controls(w).cbSql->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made by
        // the user, so the signal is sent by hand.
        emit controls(w).cbSql->activated(index);
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 12);
        QCOMPARE(history(w), expected);
    }

    // Eight entries stay eight when a new one arrives, but ten grow to eleven and twelve. "SELECT
    // 1 AS N" is alphabetically first, so it would be the one to disappear if a longer history
    // were cut.
    void historyLoadedWithTenIsNotTrimmed()
    {
        QByteArray sql = "[Sql]\n";
        for (int i = 1; i <= 10; ++i)
            sql += QByteArray::number(i) + "=SELECT " + QByteArray::number(i) + " AS N\n";
        writeSettings(sql);
        MainWindow &w = window();
        run(w, QStringLiteral("select 11 as n"));
        QCOMPARE(controls(w).cbSql->count(), 11);
        run(w, QStringLiteral("select 12 as n"));
        QCOMPARE(controls(w).cbSql->count(), 12);
        QVERIFY(history(w).contains(QStringLiteral("SELECT 1 AS N")));
    }

    void failedConnectionShowsTheMessageAndChangesNothing()
    {
        MainWindow &w = window(QStringLiteral("NoSuchDataSource"));
        run(w, QStringLiteral("select * from mailing"));
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Could not connect to datasource!")});
        QVERIFY(!controls(w).btnSend->isEnabled());
        QVERIFY(history(w).isEmpty());
        // The message box gives only the general text; the reason reported for the connection goes
        // to the status bar.
        QVERIFY(controls(w).StatusBar->currentMessage().contains(QLatin1String("Data source name not found")));

        // After a query ran: lines, records, history and btnSend stay.
        w.setDatasource(QStringLiteral("Mailing"));
        run(w, QStringLiteral("select * from mailing"));
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 12);
        QVERIFY(controls(w).StatusBar->currentMessage().isEmpty());
        // The window is still connected to the first data source. The connection is closed so that
        // the next statement has to connect anew, this time to a source that fails.
        w.disconnectDatabase();
        w.setDatasource(QStringLiteral("TestPostgresDown"));
        // The recorded texts add up, and without this the message from the first half would be
        // found as well.
        MessageBox::clearShownTexts();
        run(w, QStringLiteral("select 1"));
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Could not connect to datasource!")});
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 12);
        QCOMPARE(w.recipients().Count(), 12);
        QVERIFY(controls(w).btnSend->isEnabled());
        QCOMPARE(history(w), QStringList{QStringLiteral("select * from mailing")});
    }

    // A CSV file as the data source: the statement reads its table, history and lines as with
    // ODBC; a malformed row is named and leaves the list as it was.
    void csvFileAsDataSource()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("members.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Despite the file name the fields are separated by tabs. The first line names the
        // columns, and the base name of the file serves as the table name in the statements.
        file.write("EMail\tFirstname\tLastname\tInfo\tCity\r\n"
                   "ann@example.com\tAnn\tBerg\tVIP\tOslo\r\nbob@example.com\tBob\tLund\t\tBergen\r\n"
                   "cy@example.com\tCy\tDahl\t\tOslo\r\n");
        file.close();
        MainWindow &w = window(path);
        const QString statement = QStringLiteral("select * from members where City = 'Oslo'");
        run(w, statement);
        QCOMPARE(lines(w), (QStringList{QStringLiteral("1: Ann Berg - ann@example.com VIP"), QStringLiteral("2: Cy Dahl - cy@example.com ")}));
        // The column is looked up as "city" although the file says "City". Item(1) is Cy, the
        // second recipient, because Bob from Bergen was filtered out.
        QCOMPARE(w.recipients().Item(1).Column(QStringLiteral("city")), QStringLiteral("Oslo"));
        QVERIFY(controls(w).btnSend->isEnabled());
        QCOMPARE(history(w), QStringList{statement});

        QVERIFY(file.open(QIODevice::Append));
        file.write("dan@example.com\tDan\r\n");
        file.close();
        run(w, QStringLiteral("select * from members"));
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("members.csv, line 5: 2 fields where the first line names 5 columns.")});
        // Two lines are those of the earlier "Oslo" query. The three good rows of the second
        // statement are not shown, so a malformed file does not replace the list even in part.
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 2);
        QCOMPARE(w.recipients().Count(), 2);
    }

    void failedStatementDisablesSendingAndSaysWhyInTheStatusBar_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("text");
        QTest::newRow("sqlite") << QStringLiteral("TestSQLite") << QStringLiteral("no such table: nosuch");
        QTest::newRow("postgres") << QStringLiteral("TestPostgres")
                                  << QStringLiteral("relation \"nosuch\" does not exist");
    }
    // Unlike a failed connection, a failed statement opens no message box and turns the send
    // button off, while the lines and records of the previous query stay. The failed text does not
    // enter the history.
    void failedStatementDisablesSendingAndSaysWhyInTheStatusBar()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, text);
        MainWindow &w = window(dsn);
        run(w, QStringLiteral("select * from people"));
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 3);
        run(w, QStringLiteral("select * from nosuch"));
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QVERIFY(!controls(w).btnSend->isEnabled());
        QVERIFY2(controls(w).StatusBar->currentMessage().contains(text), qPrintable(controls(w).StatusBar->currentMessage()));
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 3);
        QCOMPARE(w.recipients().Count(), 3);
        QCOMPARE(history(w), QStringList{QStringLiteral("select * from people")});
        // The next query that runs clears the text.
        run(w, QStringLiteral("select * from people"));
        QVERIFY(controls(w).btnSend->isEnabled());
        QVERIFY(controls(w).StatusBar->currentMessage().isEmpty());
    }

    void fetchFailingMidwayKeepsTheRowsReadSoFar_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstLine");
        // At n = 5 the expression -9223372036854775807 - 1 is the smallest 64-bit integer, and its
        // absolute value does not fit, so SQLite reports an overflow. The rows before it yield n
        // itself, which makes the first line end in "1 1".
        QTest::newRow("sqlite") << QStringLiteral("TestSQLite")
                                << QStringLiteral("select n as email, case when n = 5 then "
                                                  "abs(-9223372036854775807 - 1) else n end as info from numbers")
                                << QStringLiteral("integer overflow") << QStringLiteral("1:   - 1 1");
        // Integer division gives 10 / (5 - 1) = 2 for the first row, hence "1 2" at the end of its
        // line. The row with n = 5 divides by zero.
        QTest::newRow("postgres") << QStringLiteral("TestPostgresCursor")
                                  << QStringLiteral("select n as email, 10 / (5 - n) as info from numbers")
                                  << QStringLiteral("division by zero") << QStringLiteral("1:   - 1 2");
    }
    // Sits between success and failure: the four rows before the bad one are kept and can be
    // mailed, but the error shows in the status bar and the statement is not added to the history.
    void fetchFailingMidwayKeepsTheRowsReadSoFar()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(QString, firstLine);
        MainWindow &w = window(dsn);
        run(w, sql);
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 4);
        QCOMPARE(w.recipients().Count(), 4);
        QCOMPARE(controls(w).lbxResult->model()->index(0, 0).data().toString(), firstLine);
        QVERIFY(controls(w).btnSend->isEnabled());
        QVERIFY(history(w).isEmpty());
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QVERIFY2(controls(w).StatusBar->currentMessage().contains(text), qPrintable(controls(w).StatusBar->currentMessage()));
    }

    void eventsAreDispatchedWhileALongResultIsRead()
    {
        MainWindow &w = window(QStringLiteral("TestSQLite"));
        w.show();
        int ticks = 0;
        QTimer timer;
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start();
        controls(w).cbSql->setEditText(QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c "
                                            "where n < 200000) select 'r' || n || '@example.com' as email from c"));
        w.cbSqlClick();
        // cbSqlClick() is called directly and nothing else here runs an event loop, so the timer
        // can have fired only while the result was being read. The row count below is complete at
        // once, so the call still returns only after the last row.
        QVERIFY(ticks > 0);
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 200000);
        QCOMPARE(controls(w).lbxResult->model()->index(0, 0).data().toString(), QStringLiteral("1:   - r1@example.com "));
        QCOMPARE(controls(w).lbxResult->model()->index(1, 0).data().toString(), QStringLiteral("2:   - r2@example.com "));
        QCOMPARE(controls(w).lbxResult->model()->index(199999, 0).data().toString(), QStringLiteral("200000:   - r200000@example.com "));
        // The count is shown with a thousands separator.
        QCOMPARE(controls(w).lblCount->text(), QStringLiteral("200,000 recipients"));
    }

    void theMailingRunSendsToTheRemainingRecipientsOnly()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        // Creates the application's windows together in place of window(), since a mailing
        // involves more than the main window. They do not belong to m_w, so the test ends them
        // itself with destroyAll().
        MainWindow &w = AppWindows::createAll();
        w.setDatasource(QStringLiteral("Mailing"));
        w.setSmtpServer(sink.server());
        w.setSenderName(QStringLiteral("Mail Room"));
        w.setSenderAddress(QStringLiteral("room@example.org"));
        controls(w).cbSubject->setEditText(QStringLiteral("Hello"));
        controls(w).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        run(w, QStringLiteral("select * from mailing"));
        for (int n : {2, 5}) {
            // selectLine() adds to the selection, so it is cleared first to delete exactly one
            // line per round.
            controls(w).lbxResult->clearSelection();
            selectLine(w, n);
            w.DeleteClick();
        }
        QStringList expected;
        for (int i = 0; i < w.recipients().Count(); ++i)
            expected << w.recipients().Item(i).Email;
        QCOMPARE(expected.size(), 10);

        // Queued beforehand, because btnSendClick() asks its question before it returns and takes
        // the waiting answer.
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        w.btnSendClick();
        QVERIFY(sink.waitForMessages(10));
        QStringList delivered;
        // One message may name several recipients, so all recipient entries of all messages are
        // collected before counting.
        for (const QByteArray &dump : sink.messages())
            for (const QByteArray &rcpt : SmtpSink::parse(dump).rcptTo)
                delivered << QString::fromUtf8(rcpt);
        QCOMPARE(delivered.size(), 10);
        // filter() looks for the address within the entry, so characters around it do not matter.
        // Ten entries in total and exactly one for each of the ten addresses leave no room for a
        // duplicate or an extra recipient.
        for (const QString &email : expected)
            QVERIFY2(delivered.filter(email).size() == 1, qPrintable(email));
        QVERIFY(delivered.filter(QStringLiteral("jurgen.muller")).isEmpty());
        QVERIFY(delivered.filter(QStringLiteral("wei.zhang")).isEmpty());
        AppWindows::destroyAll();
    }
};

// Supplies main() with the application object that the widgets need and runs the private slots as
// tests. The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestRecipients)
#include "test_recipients.moc"
