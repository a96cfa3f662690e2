/*
 * Fills recipient stores row by row, by appending whole people and by converting a list, and reads
 * them back both as rebuilt people and through the single-field getters. The static helpers supply
 * one fixed column layout, so the expected texts follow from a row's number. The last test puts a
 * model over a RecipientList and changes the rows underneath it; there the order matters, as
 * appended rows become lines only when ShowNewRows is called.
 */
#include "core/recipients/RecipientStore.h"
#include "core/recipients/RecipientListModel.h"
#include "core/recipients/RecipientList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

// The compact recipient rows: every text comes back exactly as it went in (NULL apart from
// empty, characters beyond Latin-1 and beyond the BMP), the named fields follow their columns
// unless a recipient holds its own, copies share rows until one changes, and removing keeps
// the order. Then the result list's lines made from them.
class TestRecipientStore : public QObject
{
    Q_OBJECT

    static QStringList names() { return {QStringLiteral("EMail"), QStringLiteral("Firstname"), QStringLiteral("Note")}; }
    // Column indexes in the order first name, last name, e-mail, info; -1 says that no column
    // holds the last name. With names() this makes EMail (0) the address, Firstname (1) the first
    // name and Note (2) the info.
    static RecipientStore::Fields fields() { return {1, -1, 0, 2}; }

    static QStringList emails(const RecipientStore &list)
    {
        QStringList result;
        for (const Recipient &p : list)
            result << p.Email;
        return result;
    }

    // A list of count rows "p<i>@example.com", "First<i>", note.
    static RecipientStore numbered(int count, const QString &note = QStringLiteral("n"))
    {
        // The ID equals the row number at first, which lets a test tell after removals which row
        // it is looking at.
        RecipientStore list;
        const QStringList columns = names();
        for (int i = 0; i < count; ++i)
            list.appendRow(i, columns, fields(),
                           {QStringLiteral("p%1@example.com").arg(i), QStringLiteral("First%1").arg(i), note});
        return list;
    }

private slots:
    void textsComeBackAsTheyWent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QStringLiteral("ann@example.com");
        QTest::newRow("Latin-1") << QStringLiteral("Jürgen Ÿ ÿ \u00a0");
        QTest::newRow("beyond Latin-1") << QStringLiteral("Müller-Łukasiewicz 中文");
        QTest::newRow("beyond the BMP") << QStringLiteral("Notes 𝄞 😀 end");
        // Half a surrogate pair is not valid Unicode; storing the text as UTF-8 would turn it into
        // a replacement character.
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + QStringLiteral("x");
        // The text has six characters with a NUL as the second, so a length taken from the first
        // NUL would cut it to a.
        QTest::newRow("NUL and controls") << QStringLiteral("a") + QChar(0) + QStringLiteral("b\r\n\t");
        // QString's == treats an empty and a NULL text as equal, which is why the test compares
        // isNull() besides the text.
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("NULL") << QString();
        QTest::newRow("longer than a block") << QString(100000, QChar(0x4e2d));
        QTest::newRow("long Latin-1") << QString(70000, QLatin1Char('x'));
    }
    void textsComeBackAsTheyWent()
    {
        QFETCH(QString, text);
        RecipientStore list;
        // Between two others, so that a wrong length shows in its neighbours.
        list.appendRow(0, names(), fields(), {QStringLiteral("a@example.com"), QStringLiteral("A"), QStringLiteral("x")});
        list.appendRow(1, names(), fields(), {QStringLiteral("b@example.com"), text, text});
        list.appendRow(2, names(), fields(), {QStringLiteral("c@example.com"), QStringLiteral("C"), QStringLiteral("z")});

        QCOMPARE(list.size(), 3);
        const Recipient person = list.at(1);
        QCOMPARE(person.ID, 1);
        QCOMPARE(person.ColumnValues.size(), 3);
        QCOMPARE(person.ColumnValues.at(1), text);
        QCOMPARE(person.ColumnValues.at(1).isNull(), text.isNull());
        QCOMPARE(person.Firstname, text);
        QCOMPARE(person.Firstname.isNull(), text.isNull());
        QCOMPARE(person.Info, text);
        QCOMPARE(list.value(1, 2), text);
        QCOMPARE(list.value(1, 2).isNull(), text.isNull());
        QCOMPARE(list.firstname(1), text);
        QCOMPARE(list.email(1), QStringLiteral("b@example.com"));
        QCOMPARE(list.at(2).ColumnValues, (QStringList{QStringLiteral("c@example.com"), QStringLiteral("C"), QStringLiteral("z")}));
        QCOMPARE(emails(list), (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com"), QStringLiteral("c@example.com")}));
    }

    void fieldsFollowTheirColumnsUnlessTheirOwn()
    {
        RecipientStore list = numbered(2);
        // No last-name column: a NULL text, not a value of another column.
        QVERIFY(list.at(0).Lastname.isNull());
        QVERIFY(list.lastname(0).isNull());
        QCOMPARE(list.value(0, 3), QString());
        QCOMPARE(list.value(0, -1), QString());
        // Column names are kept once and looked up without regard to case.
        const Recipient first = list.at(0);
        // Compares the addresses of the two lists' data, not their texts: both people must share
        // one list of names.
        QCOMPARE(first.ColumnNames.constData(), list.at(1).ColumnNames.constData());
        QCOMPARE(first.Column(QStringLiteral("NOTE")), QStringLiteral("n"));
        QVERIFY(first.HasColumn(QStringLiteral("email")));

        // A person whose fields are not its columns' texts keeps them, whatever its columns.
        Recipient own;
        own.ID = 7;
        own.Firstname = QStringLiteral("Zoé");
        // Empty but not NULL, in contrast to bare, whose last name is left NULL; the loop below
        // tells them apart by isNull().
        own.Lastname = QStringLiteral("");
        own.Email = QStringLiteral("own@example.org");
        own.ColumnNames = names();
        // Two values for three names, and an address other than the Email field: the row has to
        // keep the short list and the field side by side.
        own.ColumnValues = {QStringLiteral("column@example.org"), QStringLiteral("Other")};
        Recipient bare;
        bare.Firstname = QStringLiteral("Ann");
        bare.Email = QStringLiteral("ann@example.com");
        list << own << bare << first;
        for (const auto &[index, expected] : {std::pair{2, own}, std::pair{3, bare}, std::pair{4, first}}) {
            const Recipient got = list.at(index);
            QCOMPARE(got.ID, expected.ID);
            QCOMPARE(got.Firstname, expected.Firstname);
            QCOMPARE(got.Lastname, expected.Lastname);
            QCOMPARE(got.Lastname.isNull(), expected.Lastname.isNull());
            QCOMPARE(got.Email, expected.Email);
            QCOMPARE(got.Info, expected.Info);
            QCOMPARE(got.ColumnNames, expected.ColumnNames);
            QCOMPARE(got.ColumnValues, expected.ColumnValues);
        }
        QCOMPARE(list.email(2), QStringLiteral("own@example.org"));
        QCOMPARE(list.value(2, 0), QStringLiteral("column@example.org"));
        QCOMPARE(list.firstname(4), QStringLiteral("First0"));
    }

    void copiesShareUntilOneChanges()
    {
        const RecipientStore original = numbered(3);
        RecipientStore copy = original;
        Recipient changed = copy.at(1);
        changed.ColumnValues[0] = QStringLiteral("new@example.com");
        changed.Email = changed.ColumnValues[0];
        copy.replace(1, changed);
        copy << copy.at(0);
        QCOMPARE(emails(original), (QStringList{QStringLiteral("p0@example.com"), QStringLiteral("p1@example.com"), QStringLiteral("p2@example.com")}));
        QCOMPARE(emails(copy), (QStringList{QStringLiteral("p0@example.com"), QStringLiteral("new@example.com"),
                                            QStringLiteral("p2@example.com"), QStringLiteral("p0@example.com")}));

        RecipientStore second = original;
        // The arguments are the first row and the number of rows: rows 0 and 1 go, p2 stays.
        second.removeRange(0, 2);
        QCOMPARE(original.size(), 3);
        QCOMPARE(emails(second), QStringList{QStringLiteral("p2@example.com")});
        second.clear();
        QVERIFY(second.isEmpty());
        QCOMPARE(original.email(2), QStringLiteral("p2@example.com"));

        // A list of people converts, in order.
        const RecipientStore converted(QList<Recipient>{copy.at(3), copy.at(1)});
        QCOMPARE(emails(converted), (QStringList{QStringLiteral("p0@example.com"), QStringLiteral("new@example.com")}));
    }

    // Enough rows for many blocks: removing most of them packs the rest anew.
    void removingKeepsTheOrder()
    {
        const QString note(200, QChar(0x0141));
        RecipientStore list = numbered(3000, note);
        std::vector<qsizetype> every;
        // 0, 3, 6 up to 2997: 1000 of the 3000 rows, leaving those whose ID is not a multiple of
        // 3.
        for (qsizetype i = 0; i < 3000; i += 3)
            every.push_back(i);
        list.removeRows(every);
        QCOMPARE(list.size(), 2000);
        // Of 2000 rows, 100 to 1499 go and 600 are left; the next call starts at 550 and so finds
        // only 50 of the 1000 it asks for.
        list.removeRange(100, 1400);
        list.removeRange(550, 1000); // clipped at the end
        // A count of 0 removes nothing, even with a start before the first row.
        list.removeRange(-5, 0);
        QCOMPARE(list.size(), 550);
        QList<qint32> expected;
        for (qint32 i = 0; i < 3000; ++i)
            if (i % 3 != 0)
                expected << i;
        // The same cuts made on the IDs: the first 100, then 450 from position 1500. Row 100
        // therefore holds the ID that was at position 1500, which is 3 * 750 + 1 = 2251.
        expected = expected.mid(0, 100) + expected.mid(1500, 450);
        for (qsizetype i = 0; i < list.size(); ++i) {
            QCOMPARE(list.id(i), expected.at(i));
            QCOMPARE(list.email(i), QStringLiteral("p%1@example.com").arg(expected.at(i)));
            QCOMPARE(list.info(i), note);
        }
    }

    // The lines of the result list follow the rows through filling, changing, deleting and
    // emptying, as a view sees them (the model tester checks every signal against the rows).
    void linesFollowTheRows()
    {
        RecipientList recipients;
        RecipientListModel lines(recipients);
        QAbstractItemModelTester tester(&lines, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&lines, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&lines, &QAbstractItemModel::modelReset);

        const QStringList columns{QStringLiteral("First"), QStringLiteral("Last"), QStringLiteral("Mail"), QStringLiteral("Info")};
        const RecipientStore::Fields fields{0, 1, 2, 3};
        for (int i = 0; i < 5; ++i)
            recipients.Rows().appendRow(i, columns, fields, {QStringLiteral("F%1").arg(i), QStringLiteral("L\n%1").arg(i),
                                                              QStringLiteral("m%1@example.com").arg(i), QString()});
        // Rows not yet shown are no lines yet.
        QCOMPARE(lines.rowCount(), 0);
        lines.ShowNewRows();
        // The second call finds no rows that are not shown yet, so the five rows make one
        // rowsInserted signal in total.
        lines.ShowNewRows();
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(lines.rowCount(), 5);
        // The line starts with the ID plus one, the line feed inside the last name becomes a
        // space, and the NULL info leaves the space at the end.
        QCOMPARE(lines.index(1).data().toString(), QStringLiteral("2: F1 L 1 - m1@example.com "));

        // Rows 1 and 4 stay and keep their numbers 2 and 5, as these come from the ID and not from
        // the line's position.
        lines.RemoveRows({0, 2, 3});
        QCOMPARE(lines.rowCount(), 2);
        QCOMPARE(lines.index(0).data().toString(), QStringLiteral("2: F1 L 1 - m1@example.com "));
        QCOMPARE(lines.index(1).data().toString(), QStringLiteral("5: F4 L 4 - m4@example.com "));

        QSignalSpy changed(&lines, &QAbstractItemModel::dataChanged);
        lines.RowChanged(1);
        // Only two lines are left, so row 2 does not exist and no signal is sent for it.
        lines.RowChanged(2);
        QCOMPARE(changed.size(), 1);

        // More runs than are worth removing one by one: one reset.
        for (int i = 5; i < 2600; ++i)
            recipients.Rows().appendRow(i, columns, fields, {QString(), QString(), QStringLiteral("m%1@example.com").arg(i), QString()});
        lines.ShowNewRows();
        std::vector<qsizetype> everyOther;
        // There are 2 + 2595 = 2597 lines; the even rows 0 to 2596 are 1299 separate runs, and
        // 1298 lines stay.
        for (qsizetype row = 0; row < lines.rowCount(); row += 2)
            everyOther.push_back(row);
        lines.RemoveRows(everyOther);
        // Counts from the start of the test, so the removal of rows 0, 2 and 3 above must have
        // passed without a reset.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(lines.rowCount(), 1298);
        QCOMPARE(lines.index(0).data().toString(), QStringLiteral("5: F4 L 4 - m4@example.com "));
        QCOMPARE(lines.index(1).data().toString(), QStringLiteral("7:   - m6@example.com "));
        QCOMPARE(lines.index(1297).data().toString(), QStringLiteral("2599:   - m2598@example.com "));

        lines.Clear();
        QCOMPARE(lines.rowCount(), 0);
        QCOMPARE(recipients.Count(), 0);
    }
};

// Item models belong to QtCore, so the test runs without a GUI application and needs no display.
QTEST_GUILESS_MAIN(TestRecipientStore)
#include "test_recipientstore.moc"
