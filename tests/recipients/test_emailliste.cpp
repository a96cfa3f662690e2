/*
 * Checks how RecipientList hands out IDs, finds and removes records, and how RecipientLine joins
 * the fields of one record into a single line of text. Two kinds of number are in play: Remove
 * takes an ID, while Item and RemoveRows take positions, and after a removal the two no longer
 * agree.
 */
#include "core/recipients/RecipientLine.h"
#include "core/recipients/RecipientList.h"
#include "core/platform/Exceptions.h"

#include <QtTest>

// The recipient list and the text of a result-list line.
class TestRecipientList : public QObject
{
    Q_OBJECT

    static QList<qint32> ids(const RecipientList &list)
    {
        QList<qint32> result;
        for (int i = 0; i < list.Count(); ++i)
            result << list.Item(i).ID;
        return result;
    }

private slots:
    void addNumbersByCountAndRemoveTakesTheRecord()
    {
        RecipientList list;
        for (int i = 0; i < 6; ++i) {
            const Recipient p = list.Add(QStringLiteral("Last%1").arg(i), QStringLiteral("First%1").arg(i),
                                       QStringLiteral("p%1@example.com").arg(i));
            // The ID is the count before adding, so it starts at 0 and equals the position as long
            // as nothing was removed.
            QCOMPARE(p.ID, i);
            QCOMPARE(list.Item(i).Email, p.Email);
        }
        QCOMPARE(list.Item(2).Lastname, QStringLiteral("Last2"));
        QCOMPARE(list.Item(2).Firstname, QStringLiteral("First2"));
        QCOMPARE(list.Item(2).Email, QStringLiteral("p2@example.com"));

        QVERIFY(list.Remove(1));
        QVERIFY(list.Remove(4));
        // The ID is gone by now, so this returns false, as does an ID that was never given out.
        QVERIFY(!list.Remove(4));
        QVERIFY(!list.Remove(99));
        QCOMPARE(ids(list), (QList<qint32>{0, 2, 3, 5}));

        // Added after a removal: the ID is the count, so it may repeat one that is
        // still there; Remove then takes the first of them.
        QCOMPARE(list.Add(QString(), QString(), QStringLiteral("late@example.org")).ID, 4);
        // Five records are left at this point, so the new one gets 5, which the last of the first
        // six still has.
        QCOMPARE(list.Add(QString(), QString(), QStringLiteral("later@example.org")).ID, 5);
        QCOMPARE(ids(list), (QList<qint32>{0, 2, 3, 5, 4, 5}));
        QVERIFY(list.Remove(5));
        QCOMPARE(ids(list), (QList<qint32>{0, 2, 3, 4, 5}));
        // The earlier record with ID 5 went, and the later one moved up from position 5 to 4.
        QCOMPARE(list.Item(4).Email, QStringLiteral("later@example.org"));
        QVERIFY(list.Remove(4));
        QVERIFY(list.Remove(5));
        QCOMPARE(ids(list), (QList<qint32>{0, 2, 3}));

        list.Clear();
        QCOMPARE(list.Count(), 0);
        QCOMPARE(list.Add(QString(), QString(), QString()).ID, 0);
        // With one record only position 0 is valid; both ends of the range are checked.
        QVERIFY_THROWS_EXCEPTION(EListError, list.Item(1));
        QVERIFY_THROWS_EXCEPTION(EListError, list.Item(-1));
    }

    void removeRowsTakesTheGivenRowsInOnePass()
    {
        RecipientList list;
        for (int i = 0; i < 6; ++i)
            list.Add(QString(), QString(), QStringLiteral("p%1@example.com").arg(i));
        // A row beyond the list is no row of it.
        QCOMPARE(list.RemoveRows({0, 3, 5, 6}), 3);
        // The rows mean positions before the call. Taken one by one with the rest moving up, row 3
        // would hit ID 4 after row 0 had gone, and 1, 2, 3, 5 would remain.
        QCOMPARE(ids(list), (QList<qint32>{1, 2, 4}));
        QCOMPARE(list.Item(2).Email, QStringLiteral("p4@example.com"));
        QCOMPARE(list.RemoveRows({}), 0);
        QCOMPARE(list.RemoveRows({0, 1, 2}), 3);
        QCOMPARE(list.Count(), 0);
    }

    void lineText_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringLiteral("Jürgen") << QStringLiteral("Müller")
                               << QStringLiteral("j@example.org") << QStringLiteral("中文")
                               << QStringLiteral("7: Jürgen Müller - j@example.org 中文");
        QTest::newRow("no info") << QStringLiteral("A") << QStringLiteral("B") << QStringLiteral("a@example.com")
                                 << QString() << QStringLiteral("7: A B - a@example.com ");
        // The separators stay even when the fields are empty: three blanks before the dash, two
        // after it.
        QTest::newRow("all empty") << QString() << QString() << QString() << QString()
                                   << QStringLiteral("7:   -  ");
        // Each break, tab or control character becomes one blank, and CR LF together just one, so
        // a record stays on one line.
        QTest::newRow("breaks") << QStringLiteral("Two\nLines") << QStringLiteral("Tab\tHere")
                                << QStringLiteral("x@example.com") << QStringLiteral("CR\r\nLF\rCR\u2028end\x01")
                                << QStringLiteral("7: Two Lines Tab Here - x@example.com CR LF CR end ");
    }
    void lineText()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, email);
        QFETCH(QString, info);
        QFETCH(QString, line);
        QCOMPARE(RecipientLine(7, first, last, email, info), line);
    }
};

QTEST_GUILESS_MAIN(TestRecipientList)
#include "test_emailliste.moc"
