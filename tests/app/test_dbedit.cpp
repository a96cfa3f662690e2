#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "gui/app/AppWindows.h"
#include "gui/app/MainWindow.h"
#include "gui/app/DatabaseWindow.h"
#include "odbc/OdbcFixture.h"
#include "gui/platform/MessageBox.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Runs statements on a connection of its own, as another user of the database would.
class Database
{
public:
    explicit Database(const QString &dsn) { m_db.SetDataSource(dsn); }

    void exec(const QString &sql)
    {
        OdbcStatement statement(m_db);
        statement.SetSQL(sql);
        statement.Prepare();
        statement.Execute();
    }

    QString value(const QString &sql)
    {
        OdbcStatement statement(m_db);
        statement.SetSQL(sql);
        statement.Prepare();
        statement.Execute();
        return statement.Fetch() ? statement.ColValue(0) : QStringLiteral("<no row>");
    }

private:
    OdbcConnection m_db;
};

// The table of this test, made anew on each data source.
void makeMembers(Database &db)
{
    try {
        db.exec(QStringLiteral("DROP TABLE dbedit_members"));
    } catch (const Exception &) {
        // Not there yet.
    }
    db.exec(QStringLiteral("CREATE TABLE dbedit_members (id INTEGER PRIMARY KEY, EMail VARCHAR(255), "
                           "Firstname VARCHAR(100), Lastname VARCHAR(100), City VARCHAR(100))"));
    db.exec(QStringLiteral("INSERT INTO dbedit_members (id, EMail, Firstname, Lastname, City) VALUES "
                           "(1, 'ann@example.com', 'Ann', 'Berg', 'Oslo'), (2, 'bob@example.com', 'Bob', 'Lund', 'Bergen'), "
                           "(3, 'cy@example.com', 'Cy', 'Dahl', 'Oslo')"));
}

} // namespace

// The database window through the real main window, against SQLite and PostgreSQL over ODBC.
class TestDbEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_scope;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<DatabaseWindow> m_window;

    MainWindow &window(const QString &dataSource)
    {
        m_main = std::make_unique<MainWindow>();
        m_main->setDatasource(dataSource);
        m_window = std::make_unique<DatabaseWindow>(m_main.get());
        AppWindows::Windows windows;
        windows.main = m_main.get();
        windows.database = m_window.get();
        AppWindows::connect(windows);
        return *m_main;
    }

    static void run(MainWindow &w, const QString &statement)
    {
        controls(w).cbSql->lineEdit()->setText(statement);
        QTest::keyClick(controls(w).cbSql->lineEdit(), Qt::Key_Return);
    }

    // Opens the database window with the tool button and runs inside it until it closes.
    void inDatabaseWindow(MainWindow &w, const std::function<void(DatabaseWindow &)> &act)
    {
        DatabaseWindow *const database = m_window.get();
        QTimer::singleShot(0, database, [act, database] {
            act(*database);
            database->reject();
        });
        controls(w).btnEdit->click();
    }

    // The view's index of the cell of column in the row whose first cell is id.
    static QModelIndex cell(const DatabaseWindow &d, const QString &id, const QString &column)
    {
        const QAbstractItemModel *model = d.grdResult->model();
        int col = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString().compare(column, Qt::CaseInsensitive) == 0)
                col = c;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == id)
                return model->index(r, col);
        return {};
    }

    // Types text into the cell as a person does: F2, the text, Enter.
    static void typeInto(DatabaseWindow &d, const QModelIndex &index, const QString &text)
    {
        d.grdResult->setCurrentIndex(index);
        QTest::keyClick(d.grdResult, Qt::Key_F2);
        // The editor open now; the one of an earlier edit is hidden until it is deleted.
        QLineEdit *editor = nullptr;
        for (QLineEdit *open : d.grdResult->viewport()->findChildren<QLineEdit *>())
            if (open->isVisible())
                editor = open;
        if (!editor)
            return;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_scope = std::make_unique<GuiTestScope>(); }
    void cleanup()
    {
        m_window.reset();
        m_main.reset();
        m_scope.reset();
    }

    void editReachesTheTable_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("sqlite") << "TestSQLite" << "datatype mismatch";
        QTest::newRow("postgres") << "TestPostgres" << "invalid input syntax for type integer";
        QTest::newRow("mariadb") << "TestMariaDB" << "Incorrect integer value";
    }

    // A change is written at once with a bound UPDATE and shows in the recipient list; a refused
    // one says why and the cell keeps its value.
    void editReachesTheTable()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, refusal);
        ODBC_FIXTURE_REQUIRE(dsn);
        Database db(dsn);
        makeMembers(db);
        MainWindow &w = window(dsn);
        run(w, QStringLiteral("select * from dbedit_members"));
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 3);

        QString readOnly;
        int columns = 0;
        QString oldId;
        inDatabaseWindow(w, [&](DatabaseWindow &d) {
            readOnly = d.lblReadOnly->isVisible() ? d.lblReadOnly->text() : QString();
            columns = d.grdResult->model()->columnCount();
            typeInto(d, cell(d, QStringLiteral("2"), QStringLiteral("Lastname")), QStringLiteral("O'Neil \"Jr\"; --"));
            // A value the column cannot take: refused by the database, the cell as before.
            typeInto(d, cell(d, QStringLiteral("3"), QStringLiteral("id")), QStringLiteral("three"));
            oldId = cell(d, QStringLiteral("3"), QStringLiteral("id")).data().toString();
        });
        QCOMPARE(readOnly, QString());
        QCOMPARE(columns, 5);
        QCOMPARE(db.value(QStringLiteral("select Lastname from dbedit_members where id = 2")), QStringLiteral("O'Neil \"Jr\"; --"));
        QCOMPARE(db.value(QStringLiteral("select count(*) from dbedit_members")), QStringLiteral("3"));
        QVERIFY(controls(w).lbxResult->model()->match(controls(w).lbxResult->model()->index(0, 0), Qt::DisplayRole,
                                            QStringLiteral("2: Bob O'Neil \"Jr\"; -- - bob@example.com "), -1, Qt::MatchExactly)
                    .size()
                == 1);
        QTRY_COMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY2(MessageBox::shownTexts().first().startsWith(QStringLiteral("The change was not written:\n")), qPrintable(MessageBox::shownTexts().first()));
        QVERIFY2(MessageBox::shownTexts().first().contains(refusal), qPrintable(MessageBox::shownTexts().first()));
        QCOMPARE(oldId, QStringLiteral("3"));
        QCOMPARE(db.value(QStringLiteral("select count(*) from dbedit_members where id = 3")), QStringLiteral("1"));
        db.exec(QStringLiteral("DROP TABLE dbedit_members"));
    }

    // All columns, sorted by a click on a header, filtered by a text in any column.
    void sortAndFilter()
    {
        Database db(QStringLiteral("TestSQLite"));
        makeMembers(db);
        MainWindow &w = window(QStringLiteral("TestSQLite"));
        run(w, QStringLiteral("select * from dbedit_members"));
        QStringList firstByLastname;
        int oslo = 0;
        int none = 0;
        inDatabaseWindow(w, [&](DatabaseWindow &d) {
            QHeaderView *header = d.grdResult->horizontalHeader();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(3) + 5, 5));
            firstByLastname << d.grdResult->model()->index(0, 3).data().toString();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(3) + 5, 5));
            firstByLastname << d.grdResult->model()->index(0, 3).data().toString();
            QTest::keyClicks(d.edFilter, QStringLiteral("OSLO"));
            oslo = d.grdResult->model()->rowCount();
            QTest::keyClicks(d.edFilter, QStringLiteral("x"));
            none = d.grdResult->model()->rowCount();
        });
        QCOMPARE(firstByLastname, (QStringList{QStringLiteral("Berg"), QStringLiteral("Lund")}));
        QCOMPARE(oslo, 2);
        QCOMPARE(none, 0);
        db.exec(QStringLiteral("DROP TABLE dbedit_members"));
    }

    // Where a change could not be put into one row of one table, nothing is editable and the
    // window says why.
    void readOnlyResults_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no primary key") << "TestSQLite" << "select * from people" << "has no primary key";
        QTest::newRow("key not in the result") << "TestPostgres" << "select EMail, Lastname from dbedit_members"
                                               << "does not hold id, the primary key of dbedit_members";
        QTest::newRow("two tables") << "TestPostgres"
                                    << "select m.id, m.EMail, p.firstname from dbedit_members m join people p on p.email = m.email"
                                    << "more than one table";
        QTest::newRow("computed only") << "TestSQLite" << "select 'a@example.com' as EMail, 1 + 1 as n"
                                       << "does not say which table";
    }

    void readOnlyResults()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, statement);
        QFETCH(QString, reason);
        Database db(dsn);
        makeMembers(db);
        MainWindow &w = window(dsn);
        run(w, statement);
        QVERIFY(controls(w).btnSend->isEnabled());
        QString shown;
        bool anyEditable = false;
        inDatabaseWindow(w, [&](DatabaseWindow &d) {
            shown = d.lblReadOnly->isVisible() ? d.lblReadOnly->text() : QString();
            const QAbstractItemModel *model = d.grdResult->model();
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    anyEditable = anyEditable || (model->flags(model->index(r, c)) & Qt::ItemIsEditable);
        });
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        QVERIFY(!anyEditable);
        db.exec(QStringLiteral("DROP TABLE dbedit_members"));
    }

    // A new query frees the table the database window showed: the window lets go of it at once
    // and shows the new result when it opens again.
    void aNewQueryTakesTheShownTableAway()
    {
        Database db(QStringLiteral("TestSQLite"));
        makeMembers(db);
        MainWindow &w = window(QStringLiteral("TestSQLite"));
        run(w, QStringLiteral("select * from dbedit_members"));
        int rows = 0;
        inDatabaseWindow(w, [&](DatabaseWindow &d) {
            rows = d.grdResult->model()->rowCount();
            d.edFilter->setText(QStringLiteral("Bob"));
        });
        QCOMPARE(rows, 3);
        run(w, QStringLiteral("select * from dbedit_members where id = 2"));
        QCOMPARE(controls(w).lbxResult->model()->rowCount(), 1);
        // Shown again, it would say that it has no result, its filter cleared.
        QVERIFY(!m_window->findChild<QLabel *>(QStringLiteral("lblReadOnly"))->isHidden());
        QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("edFilter"))->text(), QString());
        QCOMPARE(m_window->findChild<QTableView *>(QStringLiteral("grdResult"))->model()->rowCount(), 0);
        inDatabaseWindow(w, [&](DatabaseWindow &d) { rows = d.grdResult->model()->rowCount(); });
        QCOMPARE(rows, 1);
        db.exec(QStringLiteral("DROP TABLE dbedit_members"));
    }

    // A CSV file is only read: its rows are shown, never written.
    void csvRowsAreReadOnly()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("members.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("EMail,Lastname\nann@example.com,Berg\n");
        file.close();
        MainWindow &w = window(file.fileName());
        run(w, QStringLiteral("select * from members"));
        QString shown;
        int rows = 0;
        inDatabaseWindow(w, [&](DatabaseWindow &d) {
            shown = d.lblReadOnly->text();
            rows = d.grdResult->model()->rowCount();
        });
        QCOMPARE(rows, 1);
        QVERIFY2(shown.contains(QStringLiteral("CSV file")), qPrintable(shown));
    }
};

QTEST_MAIN(TestDbEdit)
#include "test_dbedit.moc"
