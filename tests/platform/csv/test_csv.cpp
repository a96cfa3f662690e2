/*
 * Checks the reading of CSV files in two layers. The first takes raw bytes to a table of column
 * names and rows, or to an error that names the file and line; the second opens a file as a
 * database and runs SQL on it. Expected values are built from short literals with the helpers at
 * the top, and the table-driven tests get their cases from the _data method of the same name. The
 * statements test builds on its own earlier steps, since one database object is reused after each
 * refused statement.
 */
#include "core/platform/csv/CsvDatabase.h"
#include "core/platform/csv/CsvTable.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds the expected rows from UTF-8 literals. An empty outer list gives no rows at all, which
// differs from one row with an empty field.
QList<QStringList> rows(std::initializer_list<std::initializer_list<const char *>> lines)
{
    QList<QStringList> list;
    for (const auto &line : lines) {
        QStringList fields;
        for (const char *field : line)
            fields << QString::fromUtf8(field);
        list << fields;
    }
    return list;
}

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

// Returns the full path, or an empty string when the file cannot be opened or is written only in
// part. The file is closed on return, so its content is on disk before a database opens it.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Every row of a statement as texts.
QList<QStringList> allRows(CsvDatabase &db, const QString &sql)
{
    // A failed statement turns into a single row with the error text, so a comparison with
    // expected rows fails and shows the reason in its message.
    if (!db.Open(sql))
        return {{QStringLiteral("failed: ") + db.LastError()}};
    QList<QStringList> result;
    ResultRows &r = db.Rows();
    while (r.Fetch()) {
        QStringList line;
        for (int i = 0; i < r.ColumnNames().size(); ++i)
            line << r.ColValue(i);
        result << line;
    }
    return result;
}

} // namespace

class TestCsv : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("comma, CR LF") << QByteArray("a,b\r\n1,2\r\n3,4\r\n") << texts({"a", "b"}) << rows({{"1", "2"}, {"3", "4"}});
        // The semicolon is taken as the delimiter from the first line, so the comma in "2,5" stays
        // part of the value.
        QTest::newRow("semicolon, no last line end") << QByteArray("a;b\n1;2,5") << texts({"a", "b"}) << rows({{"1", "2,5"}});
        QTest::newRow("tab") << QByteArray("a\tb\tc\n1\t\t3\n") << texts({"a", "b", "c"}) << rows({{"1", "", "3"}});
        QTest::newRow("quoted delimiter, quote, line break")
            << QByteArray("name,note\n\"Berg, Jr.\",\"say \"\"hi\"\"\r\nand go\"\n") << texts({"name", "note"})
            << rows({{"Berg, Jr.", "say \"hi\"\r\nand go"}});
        // The first line has two semicolons inside quotes and one comma outside them. Counting all
        // characters would choose the semicolon; counting only outside quotes chooses the comma.
        QTest::newRow("delimiter counted outside quotes") << QByteArray("\"a;b;c\",d\n1,2\n") << texts({"a;b;c", "d"})
                                                          << rows({{"1", "2"}});
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFname\nJ\xC3\xBCrgen\n") << texts({"name"})
                                        << rows({{"Jürgen"}});
        // The byte FC cannot occur in valid UTF-8, so the text has to be read as Windows-1252,
        // where FC is ü, F6 is ö and 80 is the euro sign.
        QTest::newRow("Windows-1252") << QByteArray("name;city\nJ\xFCrgen;K\xF6ln \x80\n") << texts({"name", "city"})
                                      << rows({{"Jürgen", "Köln €"}});
        // Blank lines are dropped before the header as well as between and after the rows, so the
        // first line with text names the columns.
        QTest::newRow("blank lines skipped") << QByteArray("\n\na,b\n\n1,2\n\n") << texts({"a", "b"}) << rows({{"1", "2"}});
        QTest::newRow("header names trimmed") << QByteArray(" a , b\n1,2\n") << texts({"a", "b"}) << rows({{"1", "2"}});
        QTest::newRow("no rows") << QByteArray("a,b\n") << texts({"a", "b"}) << rows({});
    }

    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, columns);
        QFETCH(QList<QStringList>, rows);
        // The path is not opened, as the bytes are passed in; it supplies the table name, here
        // "members" from "/x/members.csv".
        const CsvTable table = CsvTable::parse(bytes, QStringLiteral("/x/members.csv"));
        QCOMPARE(table.Name, QStringLiteral("members"));
        QCOMPARE(table.Columns, columns);
        QCOMPARE(table.Rows, rows);
    }

    // A malformed file is named with the line where the faulty row begins.
    void malformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("too few fields") << QByteArray("a,b\n1,2\n3\n") << "m.csv, line 3: 1 fields where the first line names 2 columns.";
        QTest::newRow("too many after a quoted line break")
            << QByteArray("a,b\n\"x\ny\",2\n3,4,5\n") << "m.csv, line 4: 3 fields where the first line names 2 columns.";
        QTest::newRow("open quote") << QByteArray("a,b\n1,2\n\"3,4\n5,6\n") << "m.csv, line 3: a quoted field is not closed.";
        QTest::newRow("text after quote") << QByteArray("a,b\n\"1\"x,2\n") << "m.csv, line 2: text after the closing quote of a field.";
        QTest::newRow("stray quote") << QByteArray("a,b\n1\"2,3\n") << "m.csv, line 2: a quote inside an unquoted field.";
        QTest::newRow("unnamed column") << QByteArray("a,,c\n1,2,3\n") << "m.csv, line 1: column 2 has no name.";
        // Names that differ only in case count as the same, because columns are looked up without
        // regard to case. The message shows the second spelling.
        QTest::newRow("twice named") << QByteArray("Mail,mail\n1,2\n") << "m.csv, line 1: the column name \"mail\" stands twice.";
        QTest::newRow("empty file") << QByteArray("\n\n") << "m.csv has no line naming the columns.";
    }

    void malformed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        try {
            CsvTable::parse(bytes, QStringLiteral("/x/m.csv"));
            QFAIL("a malformed file was read");
        } catch (const ECsvError &e) {
            QCOMPARE(e.message(), error);
        }
    }

    // The statement runs against the file's table in SQLite; names from the file are only names.
    void statements()
    {
        QTemporaryDir dir;
        // The third header holds doubled quotes, a bracket and a semicolon inside a quoted field.
        // It reads as the name: say "x"); drop, which would end a statement early if it were put
        // into SQL unquoted.
        const QString path = writeFile(dir, QStringLiteral("members.csv"),
                                       "EMail;First name;\"say \"\"x\"\"); drop\";City\n"
                                       "ann@example.com;Ann;1;Oslo\nbob@example.com;Bob;2;Bergen\ncy@example.com;Cy;3;Oslo\n");
        CsvDatabase db(path);
        QCOMPARE(db.TableName(), QStringLiteral("members"));
        QCOMPARE(allRows(db, QStringLiteral("select EMail from members where city = 'Oslo' order by 1")),
                 rows({{"ann@example.com"}, {"cy@example.com"}}));
        QCOMPARE(allRows(db, QStringLiteral("select \"First name\", \"say \"\"x\"\"); drop\" from members where EMail like 'b%'")),
                 rows({{"Bob", "2"}}));
        QVERIFY(db.Open(QStringLiteral("select * from members")));
        QCOMPARE(db.Rows().ColumnNames().size(), 4);
        QCOMPARE(db.Rows().ColumnNames().at(1), QStringLiteral("First name"));
        // The lookup ignores case and counts from 0, so the fourth column, City, has index 3.
        QCOMPARE(db.Rows().ColumnIndex(QStringLiteral("CITY")), 3);
        QVERIFY(!db.Open(QStringLiteral("select * from nowhere")));
        QVERIFY2(db.LastError().contains(QStringLiteral("nowhere")), qPrintable(db.LastError()));
        // The copy is read-only, and the statement cannot create files beside it.
        QVERIFY(!db.Open(QStringLiteral("delete from members")));
        // After the refused delete the same object still answers, and all three rows are there.
        QCOMPARE(allRows(db, QStringLiteral("select count(*) from members")), rows({{"3"}}));
        // The second statement is run only if the attach was accepted; in that case creating a
        // table in the attached database has to fail.
        QVERIFY(!db.Open(QStringLiteral("attach database '%1' as other").arg(dir.filePath(QStringLiteral("new.db")))) ||
                !db.Open(QStringLiteral("create table other.t (x)")));
        // The size is 0 both for a file that does not exist and for an empty one, so the check
        // holds however the attach ended.
        QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("new.db"))).size());
        // Two files at once are two databases.
        const QString other = writeFile(dir, QStringLiteral("members 2.csv"), "EMail\nzed@example.com\n");
        CsvDatabase second(other);
        QCOMPARE(allRows(second, QStringLiteral("select * from \"members 2\"")), rows({{"zed@example.com"}}));
        QCOMPARE(allRows(db, QStringLiteral("select count(*) from members")), rows({{"3"}}));
    }

    void sourceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("csv");
        QTest::newRow("data source") << "Mailing" << false;
        QTest::newRow("csv file") << "/home/u/members.csv" << true;
        QTest::newRow("upper case") << "MEMBERS.CSV" << true;
        // Only the end of the name decides: ".csv" in the middle does not make a CSV source.
        QTest::newRow("other file") << "members.csv.bak" << false;
    }

    void sourceNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, csv);
        QCOMPARE(CsvDatabase::IsCsvSource(name), csv);
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "test_csv.moc"
