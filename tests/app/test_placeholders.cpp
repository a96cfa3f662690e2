/*
 * Checks how placeholders in a text are replaced and how date, time and Message-ID strings are
 * formed. A data table drives the single replacement and compares both the returned count and the
 * text changed in place, then the combined replacement is checked for names that bring in further
 * placeholders. Date formats are checked against a fixed moment, while text stamped with the
 * present moment is matched by shape only. The cases share no state.
 */
#include "app/MessageStamp.h"
#include "app/Placeholders.h"

#include <QtTest>

class TestPlaceholders : public QObject
{
    Q_OBJECT

private slots:
    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");
        QTest::newRow("twice") << "%%NAME%% and %%NAME%%" << "%%NAME%%" << "Doe" << "Doe and Doe" << 2;
        QTest::newRow("case-sensitive") << "%%name%%" << "%%NAME%%" << "Doe" << "%%name%%" << 0;
        // The count of 1 shows that the search goes on behind the inserted value; searching the
        // value again would find the placeholder in it without end.
        QTest::newRow("value holding the placeholder") << "a %%NAME%% b" << "%%NAME%%" << "x%%NAME%%y"
                                                       << "a x%%NAME%%y b" << 1;
        QTest::newRow("empty value") << "%%NAME%%!" << "%%NAME%%" << "" << "!" << 1;
        QTest::newRow("adjacent") << "%%NAME%%%%NAME%%" << "%%NAME%%" << "1" << "11" << 2;
        // At index 0 a third percent sign stands where the N is needed, so the match starts at
        // index 1 and one sign is left over on either side.
        QTest::newRow("overlap resumes behind") << "%%%NAME%%%" << "%%NAME%%" << "X" << "%X%" << 1;
    }

    void replace()
    {
        QFETCH(QString, text);
        QFETCH(QString, placeholder);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QFETCH(int, count);
        // The text is the last argument and is changed in place, so the count has to be taken
        // before the text is compared.
        QCOMPARE(ReplacePlaceholder(value, placeholder, text), count);
        QCOMPARE(text, expected);
    }

    void orderOfReplacement()
    {
        // A value that brings in a placeholder is never expanded again, whichever name brought it.
        QCOMPARE(PersonalisedText(QStringLiteral("Hi %%FIRSTNAME%%"), QStringLiteral("%%NAME%%"), QStringLiteral("Doe")),
                 QStringLiteral("Hi %%NAME%%"));
        // Here the last name holds its own placeholder, which must stay as it is.
        QCOMPARE(PersonalisedText(QStringLiteral("Hi %%NAME%%"), QStringLiteral("Jo"), QStringLiteral("%%NAME%%")),
                 QStringLiteral("Hi %%NAME%%"));
        const QString stamped = PersonalisedText(QStringLiteral("%%DATE%% %%TIME%%"), QString(), QString());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")).match(stamped).hasMatch());
    }

    void stamps()
    {
        // The offset is -16200 seconds, expected as -0430: the sign goes in front once and the
        // half hour is written as minutes.
        const QDateTime t(QDate(1999, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, -(4 * 3600 + 30 * 60));
        QCOMPARE(MessageStamp::dateHeader(t), QStringLiteral("Date: Fri, 05 Mar 1999 14:07:09 -0430"));
        const QString a = MessageStamp::messageIdHeader(QStringLiteral("me@example.org"), QStringLiteral("host"));
        const QString b = MessageStamp::messageIdHeader(QStringLiteral("me@example.org"), QStringLiteral("host"));
        QVERIFY(a != b);
        QVERIFY(QRegularExpression(QStringLiteral("^Message-ID: <[a-z0-9.]+@example\\.org>$")).match(a).hasMatch());
        // An address without an @ gives no domain, so the host stands in; a domain with a blank or
        // an angle bracket is refused in the same way.
        QVERIFY(MessageStamp::messageIdHeader(QStringLiteral("broken"), QStringLiteral("pc1")).endsWith(QStringLiteral("@pc1>")));
        QVERIFY(MessageStamp::messageIdHeader(QStringLiteral("x@a b>"), QStringLiteral("pc1")).endsWith(QStringLiteral("@pc1>")));
    }

    void formats()
    {
        const QDateTime t(QDate(1999, 3, 5), QTime(14, 7, 9));
        // The seconds are cut off, and day and month keep their leading zero.
        QCOMPARE(PlaceholderTime(t), QStringLiteral("14:07"));
        QCOMPARE(PlaceholderDate(t), QStringLiteral("05.03.1999"));
    }
};

QTEST_GUILESS_MAIN(TestPlaceholders)
#include "test_placeholders.moc"
