/*
 * Exercises the ODBC layer against real drivers, from connecting and running statements to
 * fetching values, reporting errors and listing the data sources in a selection box. Most tests
 * run once per driver, with the cases supplied by the matching _data method. A statement is built
 * on a connection object and OpenQuery prepares and runs its SQL, returning false with the text in
 * LastError() where direct calls such as Connect() and Fetch() raise EODBCError. The tests depend
 * on the tables and data source names that the fixture sets up, and they leave the table contents
 * unchanged.
 */
#include "core/platform/odbc/OdbcDataSources.h"
#include "core/platform/odbc/OpenQuery.h"
#include "gui/platform/odbc/DataSourceBox.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"

#include "odbc/OdbcFixture.h"

#include <QtTest>

#include <functional>

// The connection, the statement and the data-source list over unixODBC with the SQLite
// ODBC driver, psqlodbc and MariaDB Connector/ODBC (test data sources of the odbc fixture).
class TestOdbc : public QObject
{
    Q_OBJECT

    static void addDriverRows()
    {
        // Shared by the _data methods whose test has the same expectation for each driver; tests
        // with expectations that differ by driver list their own rows.
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << QStringLiteral("TestSQLite");
        QTest::newRow("postgres") << QStringLiteral("TestPostgres");
        QTest::newRow("mariadb") << QStringLiteral("TestMariaDB");
    }

    // Runs sql on dsn and gives every row as the values of the named columns.
    static QList<QStringList> rows(const QString &dsn, const QString &sql, const QStringList &columns)
    {
        // The connection is declared before the statement that refers to it, so it is destroyed
        // last.
        OdbcConnection db;
        db.SetDataSource(dsn);
        OdbcStatement st(db);
        // A failure is only logged here, as a static helper cannot fail the test itself; the
        // driver's text then stands in the output next to the failed comparison.
        if (!OpenQuery(st, sql))
            qWarning() << st.LastError();
        QList<QStringList> result;
        while (st.Fetch()) {
            QStringList values;
            for (const QString &c : columns)
                values << st.ColByName(c);
            result << values;
        }
        return result;
    }

private slots:
    void connectionStringNamesTheDataSourceAlone()
    {
        // Building the string needs no connection, so these names do not have to exist.
        OdbcConnection db;
        db.SetDataSource(QStringLiteral("Mailing"));
        QCOMPARE(db.ConnectionString(), QStringLiteral("DSN=Mailing;"));
        // A name cannot smuggle in further attributes.
        db.SetDataSource(QStringLiteral("x;UID=admin"));
        // In an ODBC connection string a semicolon ends an attribute. The braces make the whole
        // text one value, so UID stays part of the name.
        QCOMPARE(db.ConnectionString(), QStringLiteral("DSN={x;UID=admin};"));
        db.SetDataSource(QStringLiteral("a}b"));
        // A closing brace would end the braced value early, so it is doubled: a}b becomes {a}}b}.
        QCOMPARE(db.ConnectionString(), QStringLiteral("DSN={a}}b};"));
    }

    // The driver reads server, port, database and user from the data source as isql
    // does: the fixture's MariaDB server listens on a port other than the default one.
    void theDataSourcesOwnSettingsReachTheDriver()
    {
        ODBC_FIXTURE_REQUIRE(QStringLiteral("TestMariaDB"));
        QCOMPARE(rows(QStringLiteral("TestMariaDB"), QStringLiteral("SELECT DATABASE() AS db, CURRENT_USER() AS who"),
                      {QStringLiteral("db"), QStringLiteral("who")}),
                 (QList<QStringList>{{QStringLiteral("mailing"), QStringLiteral("lettrovia@127.0.0.1")}}));
    }

    void unicodeAndNullArriveIntact_data() { addDriverRows(); }
    void unicodeAndNullArriveIntact()
    {
        QFETCH(QString, dsn);
        ODBC_FIXTURE_REQUIRE(dsn);
        // The addresses are plain ASCII and fix the order: chloe, john, jurgen, lukasz, wei. The
        // drivers' different sorting of accented letters therefore cannot change the result.
        const QList<QStringList> got = rows(
            dsn,
            QStringLiteral("SELECT EMail, Firstname, Lastname, Info FROM mailing WHERE EMail IN "
                           "('jurgen.muller@example.org', 'lukasz.wojcik@example.org', 'wei.zhang@example.com', "
                           "'chloe.lefevre@example.com', 'john.smith@example.com') ORDER BY EMail"),
            {QStringLiteral("Firstname"), QStringLiteral("Lastname"), QStringLiteral("Info")});
        const QList<QStringList> expected = {
            {QStringLiteral("Chloé"), QStringLiteral("Lefèvre"), QStringLiteral("Paris office")},
            {QStringLiteral("John"), QStringLiteral("Smith"), QString()},
            {QStringLiteral("Jürgen"), QStringLiteral("Müller"), QStringLiteral("Newsletter")},
            {QStringLiteral("Łukasz"), QStringLiteral("Wójcik"), QStringLiteral("Kraków")},
            {QStringLiteral("伟"), QStringLiteral("张"), QStringLiteral("中文 newsletter")},
        };
        QCOMPARE(got, expected);
    }

    void valuesKeepBreaksAndLength_data() { addDriverRows(); }
    void valuesKeepBreaksAndLength()
    {
        QFETCH(QString, dsn);
        ODBC_FIXTURE_REQUIRE(dsn);
        OdbcConnection db;
        db.SetDataSource(dsn);
        OdbcStatement st(db);
        QVERIFY2(OpenQuery(st, QStringLiteral("SELECT id, EMail, Firstname, Lastname, Info FROM oddvalues ORDER BY id")),
                 qPrintable(st.LastError()));
        QVERIFY(st.Fetch());
        // Line feed, tab and carriage return have to arrive as they are stored, with none of them
        // trimmed or turned into another.
        QCOMPARE(st.ColByName(QStringLiteral("Firstname")), QStringLiteral("Two\nLines"));
        QCOMPARE(st.ColByName(QStringLiteral("Lastname")), QStringLiteral("Tab\tHere"));
        QCOMPARE(st.ColByName(QStringLiteral("Info")), QStringLiteral("Carriage\rReturn"));
        QCOMPARE(st.ColByName(QStringLiteral("id")), QStringLiteral("1"));
        QVERIFY(st.Fetch());
        // Starts at 1 because column 0 is the id, which has a value. A NULL reads as an empty
        // string, so only IsNull() tells it from an empty text.
        for (int i = 1; i < st.ColumnCount(); ++i) {
            QVERIFY(st.IsNull(i));
            QCOMPARE(st.ColValue(i), QString());
        }
        QVERIFY(st.Fetch());
        // Longer than one read buffer: comes in pieces.
        QCOMPARE(st.ColByName(QStringLiteral("Info")), QString(5000, QLatin1Char('x')));
        // Column 4 is Info, which was just read in pieces; reading it that way must not leave it
        // marked as NULL.
        QVERIFY(!st.IsNull(4));
        // Asking again after the last row gives false again and does not raise.
        QVERIFY(!st.Fetch());
        QVERIFY(!st.Fetch());
    }

    // Text beyond Latin-1 and beyond 16 bits comes whole, also where the driver's byte
    // count is short (MariaDB) and where a surrogate pair lies across two pieces.
    void wideTextArrivesWhole_data() { addDriverRows(); }
    void wideTextArrivesWhole()
    {
        QFETCH(QString, dsn);
        ODBC_FIXTURE_REQUIRE(dsn);
        // The character after the 1022 letters needs two UTF-16 units, at positions 1022 and 1023
        // counted from 0. A piece that ended after 1023 units would cut it in half. The whole text
        // is 1022 + 2 + 1500 = 2524 units long.
        const QString longInfo = QString(1022, QLatin1Char('a')) + QStringLiteral("𠮷")
            + QString(1500, QChar(0x00f8));
        const QList<QStringList> expected = {
            {QStringLiteral("Ærøskøbing"), QStringLiteral("Ødegård"), QStringLiteral("Ærøskøbing Ødegård")},
            {QStringLiteral("𠮷"), QStringLiteral("𠮷野"), QStringLiteral("𠮷野家 𠮷")},
            {QStringLiteral("Long"), QStringLiteral("Wide"), longInfo},
        };
        const QList<QStringList> got
            = rows(dsn, QStringLiteral("select Firstname, Lastname, Info from widetext order by id"),
                   {QStringLiteral("Firstname"), QStringLiteral("Lastname"), QStringLiteral("Info")});
        QCOMPARE(got, expected);

        // Non-ASCII column names too.
        OdbcConnection db;
        db.SetDataSource(dsn);
        OdbcStatement st(db);
        QVERIFY2(OpenQuery(st, QStringLiteral("select Lastname as nachname_ødegård from widetext where id = 1")),
                 qPrintable(st.LastError()));
        // The alias has to come back with its å intact, not only the values below it.
        QCOMPARE(st.ColumnNames(), QStringList{QStringLiteral("nachname_ødegård")});
        QVERIFY(st.Fetch());
        QCOMPARE(st.ColValue(0), QStringLiteral("Ødegård"));
    }

    void columnNamesInOrderAndMatchedWithoutCase_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("sqlite") << QStringLiteral("TestSQLite")
                                << QStringList{QStringLiteral("EMAIL"), QStringLiteral("firstNAME"),
                                               QStringLiteral("LastName")};
        // PostgreSQL folds unquoted names to lower case.
        QTest::newRow("postgres") << QStringLiteral("TestPostgres")
                                  << QStringList{QStringLiteral("email"), QStringLiteral("firstname"),
                                                 QStringLiteral("lastname")};
        QTest::newRow("mariadb") << QStringLiteral("TestMariaDB")
                                 << QStringList{QStringLiteral("EMAIL"), QStringLiteral("firstNAME"),
                                                QStringLiteral("LastName")};
    }
    // Column names are reported as the driver gives them, while the lookup by name ignores case.
    // That lets the same lookups run against all three drivers although PostgreSQL returns lower
    // case.
    void columnNamesInOrderAndMatchedWithoutCase()
    {
        QFETCH(QString, dsn);
        ODBC_FIXTURE_REQUIRE(dsn);
        QFETCH(QStringList, names);
        OdbcConnection db;
        db.SetDataSource(dsn);
        OdbcStatement st(db);
        QVERIFY(OpenQuery(st, QStringLiteral("select * from people order by EMAIL")));
        QCOMPARE(st.ColumnNames(), names);
        QVERIFY(st.Fetch());
        // Any order and any case; the last column first.
        QCOMPARE(st.ColByName(QStringLiteral("lastname")), QStringLiteral("Lovelace"));
        // ODBC allows a driver to refuse a column that lies before one already read from the row.
        // Asking for the last column first and the others after it shows that callers need not
        // keep to column order.
        QCOMPARE(st.ColByName(QStringLiteral("Email")), QStringLiteral("a@example.com"));
        QCOMPARE(st.ColByName(QStringLiteral("FIRSTNAME")), QStringLiteral("Ada"));
        // A misspelt column raises an error instead of reading as empty, which could be mistaken
        // for a NULL. The message repeats the name as the caller wrote it.
        try {
            st.ColByName(QStringLiteral("Info"));
            QFAIL("a missing column must raise");
        } catch (const EODBCError &error) {
            QCOMPARE(error.message(), QStringLiteral("Field 'Info' not found"));
        }
        QVERIFY(st.Fetch());
        QCOMPARE(st.ColByName(QStringLiteral("Firstname")), QStringLiteral("Blaise"));
        QVERIFY(st.Fetch());
        QCOMPARE(st.ColByName(QStringLiteral("lastNAME")), QStringLiteral("Gauß"));
        QVERIFY(!st.Fetch());
    }

    void failedConnectCarriesTheDriversText_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("text");
        // The first case fails in the driver manager, which finds no such name; the second has a
        // known name, and the failure comes from the attempt to reach the server.
        QTest::newRow("unknown data source") << QStringLiteral("NoSuchDataSource")
                                             << QStringLiteral("Data source name not found");
        QTest::newRow("server down") << QStringLiteral("TestPostgresDown") << QStringLiteral("Connection refused");
    }
    void failedConnectCarriesTheDriversText()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, text);
        OdbcConnection db;
        db.SetDataSource(dsn);
        try {
            db.Connect();
            QFAIL("connect must fail");
        } catch (const EODBCError &error) {
            QVERIFY2(error.message().contains(text), qPrintable(error.message()));
            // The message has to fit on one line, even if the driver's own text has line breaks.
            QVERIFY(!error.message().contains(QLatin1Char('\n')));
        }
        QVERIFY(!db.Connected());
        // The text stays on the connection after the exception has been handled, so it can still
        // be shown later.
        QVERIFY(db.LastError().contains(text));
        // A statement on it fails the same way, without raising through OpenQuery.
        OdbcStatement st(db);
        // OpenQuery has to connect first, as the connection is not open. The connection's error
        // ends up in the statement's LastError().
        QVERIFY(!OpenQuery(st, QStringLiteral("select 1")));
        QVERIFY(st.LastError().contains(text));
        // The same connection object connects once the name is right.
        db.SetDataSource(QStringLiteral("TestSQLite"));
        // The statement was created while the name was wrong. It follows the connection to the new
        // data source, and the success clears the connection's old error text.
        QVERIFY(OpenQuery(st, QStringLiteral("select 1 as one")));
        QVERIFY(db.Connected());
        QVERIFY(db.LastError().isEmpty());
        QVERIFY(st.Fetch());
        QCOMPARE(st.ColByName(QStringLiteral("ONE")), QStringLiteral("1"));
    }

    void failedStatementCarriesTheDriversText_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::newRow("sqlite, no table") << QStringLiteral("TestSQLite") << QStringLiteral("select * from nosuch")
                                          << QStringLiteral("no such table: nosuch");
        QTest::newRow("postgres, no table") << QStringLiteral("TestPostgres") << QStringLiteral("select * from nosuch")
                                            << QStringLiteral("relation \"nosuch\" does not exist");
        QTest::newRow("sqlite, syntax") << QStringLiteral("TestSQLite") << QStringLiteral("selec 1")
                                        << QStringLiteral("syntax error");
        QTest::newRow("postgres, syntax") << QStringLiteral("TestPostgres") << QStringLiteral("selec 1")
                                          << QStringLiteral("syntax error");
        // MariaDB names the table with its database, here "mailing", while SQLite and PostgreSQL
        // give the bare name.
        QTest::newRow("mariadb, no table") << QStringLiteral("TestMariaDB") << QStringLiteral("select * from nosuch")
                                           << QStringLiteral("Table 'mailing.nosuch' doesn't exist");
        // Table names keep their case on Linux.
        QTest::newRow("mariadb, table in other case") << QStringLiteral("TestMariaDB")
                                                      << QStringLiteral("SELECT * FROM MAILING")
                                                      << QStringLiteral("Table 'mailing.MAILING' doesn't exist");
        QTest::newRow("mariadb, syntax") << QStringLiteral("TestMariaDB") << QStringLiteral("selec 1")
                                         << QStringLiteral("error in your SQL syntax");
    }
    void failedStatementCarriesTheDriversText()
    {
        QFETCH(QString, dsn);
        ODBC_FIXTURE_REQUIRE(dsn);
        QFETCH(QString, sql);
        QFETCH(QString, text);
        OdbcConnection db;
        db.SetDataSource(dsn);
        OdbcStatement st(db);
        QVERIFY(!OpenQuery(st, sql));
        QVERIFY2(st.LastError().contains(text), qPrintable(st.LastError()));
        // The failed SQL stays readable on the statement, so an error can be reported together
        // with the text that caused it.
        QCOMPARE(st.SQL(), sql);
        // The connection stays usable for the next statement.
        QVERIFY(db.Connected());
        // The same statement object is used again after its failure, and success has to clear the
        // old error text. The count comes back as text, like every value read through ColByName().
        QVERIFY2(OpenQuery(st, QStringLiteral("select count(*) as n from mailing")), qPrintable(st.LastError()));
        QVERIFY(st.LastError().isEmpty());
        QVERIFY(st.Fetch());
        QCOMPARE(st.ColByName(QStringLiteral("n")), QStringLiteral("12"));
    }

    // Both statements start well and fail only at the row where n is 5. In SQLite,
    // -9223372036854775807 - 1 is the smallest 64-bit integer, whose absolute value does not fit
    // in 64 bits. In PostgreSQL, 10 / (5 - n) is 10 / 4 = 2 for n = 1 and 10 / 0 for n = 5.
    void fetchFailsMidway_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::newRow("sqlite") << QStringLiteral("TestSQLite")
                                << QStringLiteral("SELECT n, CASE WHEN n = 5 THEN abs(-9223372036854775807 - 1) "
                                                  "ELSE n END AS v FROM numbers")
                                << QStringLiteral("integer overflow");
        // Rows come two at a time through a server-side cursor.
        QTest::newRow("postgres") << QStringLiteral("TestPostgresCursor")
                                  << QStringLiteral("SELECT n, 10 / (5 - n) AS v FROM numbers")
                                  << QStringLiteral("division by zero");
    }
    void fetchFailsMidway()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, sql);
        QFETCH(QString, text);
        OdbcConnection db;
        db.SetDataSource(dsn);
        OdbcStatement st(db);
        // Opening has to succeed, so that the error comes from Fetch(). If the server worked out
        // the whole result at once, the division by zero would already show here.
        QVERIFY2(OpenQuery(st, sql), qPrintable(st.LastError()));
        // Counts the rows delivered before the error: those for n from 1 to 4. If Fetch() returned
        // false for the fifth row instead of raising, a broken result would look like a complete
        // one of four rows.
        int fetched = 0;
        try {
            while (st.Fetch())
                ++fetched;
            QFAIL("the fifth row must fail");
        } catch (const EODBCError &error) {
            QVERIFY2(error.message().contains(text), qPrintable(error.message()));
            // The exception and the statement carry the same text, so a caller may use either.
            QCOMPARE(st.LastError(), error.message());
        }
        QCOMPARE(fetched, 4);
    }

    void statementWithoutResultSetHasNoRows_data() { addDriverRows(); }
    void statementWithoutResultSetHasNoRows()
    {
        QFETCH(QString, dsn);
        ODBC_FIXTURE_REQUIRE(dsn);
        OdbcConnection db;
        db.SetDataSource(dsn);
        OdbcStatement st(db);
        // No row has a negative n, so the update changes nothing and the table stays as other
        // tests expect it.
        QVERIFY2(OpenQuery(st, QStringLiteral("UPDATE numbers SET n = n WHERE n < 0")), qPrintable(st.LastError()));
        // With no columns there is no cursor to fetch from, which ODBC treats as an error. Fetch()
        // has to answer false instead, as for an empty result.
        QCOMPARE(st.ColumnCount(), 0);
        QVERIFY(!st.Fetch());
    }

    void disconnectFreesStatementsAndReconnects()
    {
        OdbcConnection db;
        db.SetDataSource(QStringLiteral("TestSQLite"));
        OdbcStatement st(db);
        // One row of several is read before the disconnect, so the statement still has an open
        // result when its connection goes away.
        QVERIFY(OpenQuery(st, QStringLiteral("select * from numbers")));
        QVERIFY(st.Fetch());
        db.Disconnect();
        QVERIFY(!db.Connected());
        // Fetch() raises here rather than returning false, since false would tell the caller that
        // all rows had been read.
        QVERIFY_THROWS_EXCEPTION(EODBCError, st.Fetch());
        // The next statement connects again, here to another data source.
        db.SetDataSource(QStringLiteral("TestPostgres"));
        // The statement object outlives the disconnect: OpenQuery connects again and prepares the
        // SQL anew, now with another driver.
        QVERIFY2(OpenQuery(st, QStringLiteral("select * from numbers order by n")), qPrintable(st.LastError()));
        QVERIFY(st.Fetch());
        QCOMPARE(st.ColByName(QStringLiteral("N")), QStringLiteral("1"));
        // Prepared once, executed twice.
        st.Execute();
        // Execute() ran again without a new Prepare(), after one row had been read. The second run
        // starts over, so the first row comes back.
        QVERIFY(st.Fetch());
        QCOMPARE(st.ColValue(0), QStringLiteral("1"));
    }

    void dataSourceListAndSelection()
    {
        // The order is part of the comparison and is not alphabetical, so the list must not be
        // sorted on the way.
        const QStringList expected = {QStringLiteral("Mailing"), QStringLiteral("TestSQLite"),
                                      QStringLiteral("TestEmpty"), QStringLiteral("TestPostgres"), QStringLiteral("TestPostgresCursor"),
                                      QStringLiteral("TestPostgresDown"), QStringLiteral("TestMariaDB")};
        QCOMPARE(OdbcDataSources(), expected);

        DataSourceBox box;
        QVERIFY(!box.isEditable());
        box.Refresh();
        // One more than the seven data sources, for the entry that asks for a CSV file. It has to
        // stay last, as the key presses below rely on it.
        QCOMPARE(box.count(), expected.size() + 1);
        QCOMPARE(box.itemText(box.count() - 1), QStringLiteral("CSV file …"));
        // With no earlier choice, Refresh() leaves the first data source selected.
        QCOMPARE(box.DataSource(), QStringLiteral("Mailing"));
        // The name is matched without regard to case, and DataSource() then gives the spelling of
        // the list.
        box.SelectByName(QStringLiteral("testpostgres"));
        QCOMPARE(box.DataSource(), QStringLiteral("TestPostgres"));
        // An unknown name clears the selection instead of keeping the former one, so a setting
        // whose data source has gone cannot silently point to TestPostgres.
        box.SelectByName(QStringLiteral("Gone"));
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.DataSource(), QString());
        QCOMPARE(box.currentText(), QString());
        // Refreshing again does not double the list.
        box.Refresh();
        QCOMPARE(box.count(), expected.size() + 1);

        // "CSV file …" asks for a file, lists it and selects it; cancelling keeps the choice before.
        box.SelectByName(QStringLiteral("TestSQLite"));
        // Empty at first, which stands for a cancelled file dialog. The lambda below captures it
        // by reference, so assigning a path later changes what the next question returns.
        QString answer;
        box.AskCsvFile = [&answer] { return answer; };
        // End moves to the last entry, the one that asks for a file. With the empty answer the box
        // has to go back to TestSQLite.
        QTest::keyClick(&box, Qt::Key_End);
        QCOMPARE(box.DataSource(), QStringLiteral("TestSQLite"));
        answer = QStringLiteral("/data/members.csv");
        QTest::keyClick(&box, Qt::Key_End);
        QCOMPARE(box.DataSource(), answer);
        // Seven data sources, the chosen file and the entry that asks for one make nine, with the
        // file placed before the last.
        QCOMPARE(box.count(), expected.size() + 2);
        QCOMPARE(box.itemText(box.count() - 1), QStringLiteral("CSV file …"));
        // A setting that names a file shows it, once.
        box.Refresh();
        // Selecting a path that is not in the list adds it, unlike the unknown data source name
        // "Gone", which only cleared the selection.
        box.SelectByName(QStringLiteral("/data/other.csv"));
        QCOMPARE(box.DataSource(), QStringLiteral("/data/other.csv"));
        box.SelectByName(QStringLiteral("/data/other.csv"));
        // Nine again: the repeated selection adds no second entry, and the file chosen earlier,
        // /data/members.csv, is no longer listed.
        QCOMPARE(box.count(), expected.size() + 2);
    }
};

// The selection box is a widget and needs a QApplication, which this macro creates when the
// widgets module is in use.
QTEST_MAIN(TestOdbc)
#include "test_odbc.moc"
