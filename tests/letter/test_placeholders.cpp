/*
 * Checks the placeholder functions below the level of whole letters, together with the mail header
 * lines of MessageStamp. The names offered for a result's columns are fed back into the search for
 * unknown names, so that the two agree. Replacement is tested first on a plain text, then through
 * PersonalisedText() and through PlaceholderValues with columns, where an inserted value must
 * never be expanded again. Later tests vary second, offset, locale and column order one after the
 * other, since texts kept from an earlier call must not leak into the next. Expected dates such as
 * 05.03.1999 rely on the default locale, which is changed in one place and restored there.
 */
#include "core/run/MessageStamp.h"
#include "core/letter/Placeholders.h"

#include <QtTest>

namespace {

QStringList names(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

} // namespace

class TestPlaceholders : public QObject
{
    Q_OBJECT

private slots:
    // What the editor's Insert Field offers for the columns of a result.
    void columnPlaceholders_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("placeholders");
        // Splits at blanks, so a column name that itself holds a blank or is empty has to be
        // written out as a QStringList, as in the last row.
        const auto list = [](const char *words) { return QString::fromLatin1(words).split(u' ', Qt::SkipEmptyParts); };
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("upper case, in order") << list("EMail Info Customer_No") << list("%%EMAIL%% %%INFO%% %%CUSTOMER_NO%%");
        // The fixed names are recognised in any case and left out, as a column of that name could
        // not be reached: %%NAME%% gives the recipient's name. Lastname merely contains a fixed
        // name and stays.
        QTest::newRow("the four fixed names win") << list("Name firstname DATE Time Lastname") << list("%%LASTNAME%%");
        QTest::newRow("each once") << list("Info INFO info") << list("%%INFO%%");
        // A hyphen, a blank, a letter outside ASCII or an empty name keeps a column from being
        // offered. This is stricter than expansion: columns_data() fills %%Zip Code%% although
        // "first name" is not offered here.
        QTest::newRow("no placeholder can name them")
            << QStringList{QStringLiteral("e-mail"), QStringLiteral("first name"), QStringLiteral("Straße"), QString()}
            << QStringList();
    }
    void columnPlaceholders()
    {
        QFETCH(QStringList, columns);
        QFETCH(QStringList, placeholders);
        QCOMPARE(ColumnPlaceholders(columns), placeholders);
        // Every one offered is one the run fills in.
        QVERIFY(UnknownPlaceholders({placeholders.join(u' ')}, columns).isEmpty());
    }

    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");
        QTest::newRow("twice") << "%%NAME%% and %%NAME%%" << "%%NAME%%" << "Doe" << "Doe and Doe" << 2;
        // Unlike PlaceholderValues::expand(), this replacement respects case and leaves the text
        // as it was, with a count of 0.
        QTest::newRow("case-sensitive") << "%%name%%" << "%%NAME%%" << "Doe" << "%%name%%" << 0;
        // The search goes on behind the inserted value. Starting again at its beginning would find
        // %%NAME%% inside x%%NAME%%y over and over.
        QTest::newRow("value holding the placeholder") << "a %%NAME%% b" << "%%NAME%%" << "x%%NAME%%y"
                                                       << "a x%%NAME%%y b" << 1;
        QTest::newRow("empty value") << "%%NAME%%!" << "%%NAME%%" << "" << "!" << 1;
        QTest::newRow("adjacent") << "%%NAME%%%%NAME%%" << "%%NAME%%" << "1" << "11" << 2;
        // The first match begins at the second of the three percent signs, so one sign is left
        // over on either side of X.
        QTest::newRow("overlap resumes behind") << "%%%NAME%%%" << "%%NAME%%" << "X" << "%X%" << 1;
    }

    void replace()
    {
        QFETCH(QString, text);
        QFETCH(QString, placeholder);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QFETCH(int, count);
        // The text is changed in place and the return value is the number of replacements, so the
        // call has to come before the comparison of the text.
        QCOMPARE(ReplacePlaceholder(value, placeholder, text), count);
        QCOMPARE(text, expected);
    }

    void orderOfReplacement()
    {
        // A value that brings in a placeholder is never expanded again, whichever name brought it.
        QCOMPARE(PersonalisedText(QStringLiteral("Hi %%FIRSTNAME%%"), QStringLiteral("%%NAME%%"), QStringLiteral("Doe")),
                 QStringLiteral("Hi %%NAME%%"));
        // The other direction: the last name is itself %%NAME%%, so going over the text again
        // would never come to an end or would change nothing visible; the mark has to stay as the
        // value.
        QCOMPARE(PersonalisedText(QStringLiteral("Hi %%NAME%%"), QStringLiteral("Jo"), QStringLiteral("%%NAME%%")),
                 QStringLiteral("Hi %%NAME%%"));
        // PersonalisedText() is given no moment, so the digits cannot be known beforehand and the
        // pattern checks their shape. Its anchors also make sure that no mark is left around them.
        const QString stamped = PersonalisedText(QStringLiteral("%%DATE%% %%TIME%%"), QString(), QString());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")).match(stamped).hasMatch());
    }

    void stamps()
    {
        // A negative offset with a half hour, -16200 seconds, tests that the sign is written once
        // and the rest split into 04 and 30. Dividing with the sign kept would give -4 hours and
        // -30 minutes.
        const QDateTime t(QDate(1999, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, -(4 * 3600 + 30 * 60));
        QCOMPARE(MessageStamp::dateHeader(t), QStringLiteral("Date: Fri, 05 Mar 1999 14:07:09 -0430"));
        // Two calls with equal arguments must differ, as a message ID has to be unique for each
        // message.
        const QString a = MessageStamp::messageIdHeader(QStringLiteral("me@example.org"), QStringLiteral("host"));
        const QString b = MessageStamp::messageIdHeader(QStringLiteral("me@example.org"), QStringLiteral("host"));
        QVERIFY(a != b);
        QVERIFY(QRegularExpression(QStringLiteral("^Message-ID: <[a-z0-9.]+@example\\.org>$")).match(a).hasMatch());
        // The part behind the @ of the address is used if there is one that fits. "broken" has no
        // @, and "a b>" holds a blank and a bracket that would end the ID early, so both fall back
        // to the host name.
        QVERIFY(MessageStamp::messageIdHeader(QStringLiteral("broken"), QStringLiteral("pc1")).endsWith(QStringLiteral("@pc1>")));
        QVERIFY(MessageStamp::messageIdHeader(QStringLiteral("x@a b>"), QStringLiteral("pc1")).endsWith(QStringLiteral("@pc1>")));
    }

    // Every column of the row, named in any case; the four fixed names keep their meaning.
    void columns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("column as named") << "%%City%%" << "Köln";
        QTest::newRow("column in other case") << "%%CITY%%, %%city%%" << "Köln, Köln";
        // The row has a column Name holding "column value", yet the recipient's name Doe is
        // inserted.
        QTest::newRow("fixed names win over columns") << "%%NAME%% %%FirstName%%" << "Doe Jo";
        QTest::newRow("time and date") << "%%date%% %%TIME%%" << "05.03.1999 14:07";
        QTest::newRow("unknown stays") << "%%FOO%% %%City%%" << "%%FOO%% Köln";
        QTest::newRow("lone marks") << "50%% off, %%City%% 20%%" << "50%% off, Köln 20%%";
        // The outer marks enclose nothing that is a name, so they stay as text and the inner pair
        // around CITY is still found.
        QTest::newRow("mark before a placeholder") << "%%%%CITY%%%%" << "%%Köln%%";
        QTest::newRow("value with marks is not expanded again") << "%%Note%% / %%City%%" << "%%CITY%% 100%% / Köln";
        QTest::newRow("value bringing a fixed name") << "%%Code%%" << "%%NAME%%";
        QTest::newRow("column with blank in its name") << "%%Zip Code%%" << "50667";
        QTest::newRow("empty value") << "[%%Empty%%]" << "[]";
    }

    void columns()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QDateTime t(QDate(1999, 3, 5), QTime(14, 7, 9));
        // Column names and values pair by position. The null QString() for Empty must insert
        // nothing rather than leave the placeholder standing.
        const PlaceholderValues values(t, QStringLiteral("Jo"), QStringLiteral("Doe"),
                                       {QStringLiteral("City"), QStringLiteral("Name"), QStringLiteral("Note"),
                                        QStringLiteral("Code"), QStringLiteral("Zip Code"), QStringLiteral("Empty")},
                                       {QString::fromUtf8("Köln"), QStringLiteral("column value"), QStringLiteral("%%CITY%% 100%%"),
                                        QStringLiteral("%%NAME%%"), QStringLiteral("50667"), QString()});
        QCOMPARE(values.expand(text), QString::fromUtf8(expected.toUtf8()));
    }

    // An encoder sees each inserted value, never the text around it.
    void encodedValues()
    {
        // An invalid date does no harm here because the text asks for neither date nor time.
        const PlaceholderValues values(QDateTime(), QStringLiteral("A&B"), QStringLiteral("x y"));
        // The encoder's mark "!" shows where it was applied: "A&B" becomes "A&B!" and "x y"
        // becomes "X Y!", while the lower-case "?f=" and the "&n=" between them pass through
        // untouched.
        QCOMPARE(values.expand(QStringLiteral("?f=%%FIRSTNAME%%&n=%%NAME%%"), [](const QString &v) { return v.toUpper() + u'!'; }),
                 QStringLiteral("?f=A&B!&n=X Y!"));
    }

    // The names the warning before the run lists: those of no column and none of the fixed four.
    void unknownNames_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("unknown");
        QTest::newRow("all known") << names({"Hi %%firstname%% %%NAME%%", "%%Date%% %%time%% %%email%%"}) << QStringList();
        QTest::newRow("one unknown in the subject") << names({"Offer %%FOO%%", "Hi %%NAME%%"}) << names({"%%FOO%%"});
        // Names are compared without regard to case and reported in the spelling met first, across
        // all texts: %%B%% and %%a%% in the second text add nothing to %%b%% and %%A%%.
        QTest::newRow("each once, in order") << names({"%%b%% %%A%%", "%%B%% %%a%% %%c%%"})
                                              << names({"%%b%%", "%%A%%", "%%c%%"});
        QTest::newRow("percent signs are no name") << names({"50%% off, 20%% more", "100 %%%% sure"}) << QStringList();
        // City is a column, so X is the one name to report, however the marks behind it are read.
        QTest::newRow("behind an unknown name") << names({"%%X%%City%%"}) << names({"%%X%%"});
        // A known name uses up its closing marks. They cannot open FOO as well, so FOO%% is left
        // as plain text, just as expansion would leave it.
        QTest::newRow("behind a known name") << names({"%%NAME%%FOO%%"}) << QStringList();
        QTest::newRow("keywords and formats are no names")
            << names({"%%IF City%%a%%ELSE%%b%%ENDIF%% %%if email = x%%%%endif%% %%DATE:yyyy%% %%City|x%%"}) << QStringList();
    }

    void unknownNames()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, unknown);
        QCOMPARE(UnknownPlaceholders(texts, {QStringLiteral("EMail"), QStringLiteral("City")}), unknown);
    }

    void warningText()
    {
        // One name takes "matches", several are joined by commas and take "match".
        QCOMPARE(UnknownPlaceholderWarning({QStringLiteral("%%FOO%%")}),
                 QStringLiteral("%%FOO%% matches no column of the result. Send anyway?"));
        QCOMPARE(UnknownPlaceholderWarning({QStringLiteral("%%FOO%%"), QStringLiteral("%%BAR%%")}),
                 QStringLiteral("%%FOO%%, %%BAR%% match no column of the result. Send anyway?"));
    }

    // The texts of a second are made once per thread: the next second, another zone, another
    // locale and other columns each get their own.
    void stampsAndColumnsOfOneSecond()
    {
        const QDateTime t(QDate(1999, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 3600);
        QCOMPARE(MessageStamp::dateHeader(t), QStringLiteral("Date: Fri, 05 Mar 1999 14:07:09 +0100"));
        // The header shows whole seconds, so 400 ms later the text is the same, while one second
        // later it must be made anew.
        QCOMPARE(MessageStamp::dateHeader(t.addMSecs(400)), QStringLiteral("Date: Fri, 05 Mar 1999 14:07:09 +0100"));
        QCOMPARE(MessageStamp::dateHeader(t.addSecs(1)), QStringLiteral("Date: Fri, 05 Mar 1999 14:07:10 +0100"));
        // The same moment elsewhere.
        QCOMPARE(MessageStamp::dateHeader(t.toOffsetFromUtc(7200)), QStringLiteral("Date: Fri, 05 Mar 1999 15:07:09 +0200"));

        // Builds a new PlaceholderValues for each call, so whatever carries over from one call to
        // the next is kept outside the object.
        const auto expand = [](const QDateTime &when, const QString &text, const QStringList &columns = {},
                               const QStringList &values = {}) {
            return PlaceholderValues(when, QStringLiteral("Jo"), QStringLiteral("Doe"), columns, values).expand(text);
        };
        const QString stamp = QStringLiteral("%%DATE%% %%TIME%%");
        QCOMPARE(expand(t, stamp), QStringLiteral("05.03.1999 14:07"));
        QCOMPARE(expand(t.addSecs(60), stamp), QStringLiteral("05.03.1999 14:08"));
        // The same instant as the line before, read two hours ahead of UTC instead of one: 14:08
        // becomes 15:08. Comparing instants alone would wrongly reuse the earlier text.
        QCOMPARE(expand(t.addSecs(60).toOffsetFromUtc(7200), stamp), QStringLiteral("05.03.1999 15:08"));
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString american = expand(t, stamp);
        QLocale::setDefault(before);
        // Checked up to the blank behind the date, because the American time may have a plain or a
        // narrow blank before AM/PM. The result is compared after the old locale is back, so a
        // failure leaves nothing changed.
        QVERIFY2(american.startsWith(QLatin1String("3/5/1999 ")), qPrintable(american));
        // The same moment as in the American call, now under the old locale again: the text made
        // for en_US must not come back.
        QCOMPARE(expand(t, stamp), QStringLiteral("05.03.1999 14:07"));

        QCOMPARE(expand(t, QStringLiteral("%%City%%/%%Zip%%"), {QStringLiteral("City"), QStringLiteral("Zip")},
                        {QStringLiteral("Bonn"), QStringLiteral("53111")}),
                 QStringLiteral("Bonn/53111"));
        // The same two names in swapped order. With the positions of the call before, City would
        // read 50667 and Zip would read Köln.
        QCOMPARE(expand(t, QStringLiteral("%%City%%/%%Zip%%"), {QStringLiteral("Zip"), QStringLiteral("City")},
                        {QStringLiteral("50667"), QStringLiteral("Köln")}),
                 QStringLiteral("Köln/50667"));
        // A column named like a fixed one, and twice in other case: the first one counts.
        QCOMPARE(expand(t, QStringLiteral("%%NAME%% %%CITY%%"), {QStringLiteral("Name"), QStringLiteral("city"), QStringLiteral("CITY")},
                        {QStringLiteral("column"), QStringLiteral("first"), QStringLiteral("second")}),
                 QStringLiteral("Doe first"));
    }

    void formats()
    {
        const QDateTime t(QDate(1999, 3, 5), QTime(14, 7, 9));
        // The 9 seconds of the moment are cut off, and both functions give the same forms that
        // %%TIME%% and %%DATE%% insert.
        QCOMPARE(PlaceholderTime(t), QStringLiteral("14:07"));
        QCOMPARE(PlaceholderDate(t), QStringLiteral("05.03.1999"));
    }
};

// Creates a QCoreApplication but no GUI, so the tests also run without a display.
QTEST_GUILESS_MAIN(TestPlaceholders)
#include "test_placeholders.moc"
