/*
 * Checks how a letter's text is expanded for one recipient and which faults are named before a
 * run. The rows of render_data() and localeFormats_data() go through a PlaceholderValues built by
 * row() and on into expand(), while problems() hands subject and text to TemplateProblems() with
 * the column names alone, as finding faults needs no values. html() adds an escaping callback and
 * the Html syntax. The tests share the constant column list and the process-wide default locale,
 * which localeFormats() changes and puts back before it compares.
 */
#include "core/letter/LetterTemplate.h"
#include "core/letter/Placeholders.h"

#include <QtTest>

namespace {

// The names pair by position with the values in row(), so a name added or moved here needs the
// same change there. Town, Nick, FOO and BAR must stay absent, as the tests use them as unknown
// names.
const QStringList Columns{QStringLiteral("City"), QStringLiteral("Note"), QStringLiteral("Empty"),
                          QStringLiteral("Blank"), QStringLiteral("Title"), QStringLiteral("Zip Code")};

// A row as the recipient query gives it: a NULL arrives as an empty text.
PlaceholderValues row(const QString &city, const QString &title = QStringLiteral("Dr."))
{
    // Day and month differ and are below ten, and the hour is past noon, so swapped order, lost
    // padding and a 12-hour clock all show: 05.03. against 5.3., 14:07 against 2:07.
    const QDateTime moment(QDate(1999, 3, 5), QTime(14, 7, 9));
    // Note carries a placeholder and a whole block as data. If inserted values were scanned again,
    // its %%CITY%% would turn into the city and the block would vanish.
    return PlaceholderValues(moment, QStringLiteral("Jo"), QStringLiteral("Doe"), Columns,
                             {city, QStringLiteral("%%CITY%% 100%% %%IF CITY%%x%%ENDIF%%"), QString(),
                              QStringLiteral("   "), title, QStringLiteral("50667")});
}

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

} // namespace

class TestLetterTemplate : public QObject
{
    Q_OBJECT

private slots:
    void render_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("expected");
        QTest::newRow("value") << "%%City%%" << "Oslo" << "Oslo";
        QTest::newRow("fallback unused") << "%%CITY|somewhere%%" << "Oslo" << "Oslo";
        QTest::newRow("fallback for empty (NULL)") << "[%%Empty|none%%]" << "Oslo" << "[none]";
        QTest::newRow("fallback for blank") << "[%%blank|none%%]" << "Oslo" << "[none]";
        QTest::newRow("empty fallback") << "[%%Empty|%%]" << "Oslo" << "[]";
        // Title holds Dr., so the value wins here; what the row shows is that blanks inside a
        // fallback do not stop the placeholder from being recognised.
        QTest::newRow("fallback with blanks") << "Dear %%Title|Sir or Madam%%," << "" << "Dear Dr.,";
        // Four percent signs in a row are two marks: the first pair closes City, the second opens
        // ENDIF.
        QTest::newRow("if holds") << "a%%IF City%% in %%City%%%%ENDIF%%." << "Oslo" << "a in Oslo.";
        QTest::newRow("if fails without else") << "a%%IF City%% in %%City%%%%ENDIF%%." << "" << "a.";
        QTest::newRow("else") << "%%IF City%%here%%ELSE%%nowhere%%ENDIF%%" << "" << "nowhere";
        QTest::newRow("blank value counts as empty") << "%%IF Blank%%x%%ELSE%%y%%ENDIF%%" << "" << "y";
        QTest::newRow("compare ignores case") << "%%IF City = oslo%%N%%ELSE%%S%%ENDIF%%" << "OSLO" << "N";
        QTest::newRow("compare differs") << "%%IF City = Oslo%%N%%ELSE%%S%%ENDIF%%" << "Bergen" << "S";
        QTest::newRow("compare with quotes") << "%%IF City = \"New York\"%%NY%%ENDIF%%" << "new york" << "NY";
        // Nothing after the equals sign means a comparison with the empty text, so the condition
        // holds just when City is empty.
        QTest::newRow("compare with empty") << "%%IF City =%%none%%ENDIF%%" << "" << "none";
        QTest::newRow("keywords in any case") << "%%if city%%a%%else%%b%%endif%%" << "x" << "a";
        // The three nested rows share one template. Oslo takes both IFs and gives <O>, Rome takes
        // the inner ELSE and gives <Rome>, and an empty city skips the inner block whole and takes
        // the outer ELSE. An ELSE tied to the wrong IF would break at least one of them.
        QTest::newRow("nested, inner holds")
            << "%%IF City%%<%%IF City = Oslo%%O%%ELSE%%%%City%%%%ENDIF%%>%%ELSE%%-%%ENDIF%%" << "Oslo" << "<O>";
        QTest::newRow("nested, inner fails")
            << "%%IF City%%<%%IF City = Oslo%%O%%ELSE%%%%City%%%%ENDIF%%>%%ELSE%%-%%ENDIF%%" << "Rome" << "<Rome>";
        QTest::newRow("nested, outer fails")
            << "%%IF City%%<%%IF City = Oslo%%O%%ELSE%%%%City%%%%ENDIF%%>%%ELSE%%-%%ENDIF%%" << "" << "-";
        // Only the marks vanish, the line breaks around them stay. That is why an empty line is
        // left above and below "from Oslo".
        QTest::newRow("blocks over lines") << "Hi\r\n%%IF City%%\r\nfrom %%City%%\r\n%%ENDIF%%\r\nBye" << "Oslo"
                                           << "Hi\r\n\r\nfrom Oslo\r\n\r\nBye";
        QTest::newRow("value with marks is not template text") << "%%Note%%" << "Oslo" << "%%CITY%% 100%% %%IF CITY%%x%%ENDIF%%";
        QTest::newRow("value bringing a block") << "%%City%%" << "%%IF CITY%%a%%ENDIF%%" << "%%IF CITY%%a%%ENDIF%%";
        // The marks after 50 and before City enclose " off, ", which is no name. The scan must let
        // the second pair open City instead of using it up as a closing mark.
        QTest::newRow("lone marks stay") << "50%% off, %%City%% 20%%" << "Oslo" << "50%% off, Oslo 20%%";
        QTest::newRow("mark before a placeholder") << "%%%%CITY%%%%" << "Oslo" << "%%Oslo%%";
        QTest::newRow("unknown stays") << "%%FOO%% %%City%%" << "Oslo" << "%%FOO%% Oslo";
        QTest::newRow("column with blank") << "%%IF Zip Code%%%%zip code%%%%ENDIF%%" << "" << "50667";
        QTest::newRow("fixed names") << "%%FIRSTNAME|x%% %%IF NAME = doe%%D%%ENDIF%%" << "" << "Jo D";
        QTest::newRow("date format") << "%%DATE:yyyy-MM-dd%% %%date:d.M.%%" << "" << "1999-03-05 5.3.";
        QTest::newRow("time format") << "%%TIME:HH.mm.ss%%" << "" << "14.07.09";
        // Plain DATE and TIME follow the default locale, which Qt takes from the environment at
        // start, so this row expects the process to run under C.
        QTest::newRow("plain date and time under C") << "%%DATE%% %%TIME%%" << "" << "05.03.1999 14:07";
        // Expansion does not refuse an unbalanced text: with an empty city everything behind the
        // open IF is dropped. The same fault is reported by TemplateProblems(), see "open block"
        // below.
        QTest::newRow("open block runs to the end") << "a%%IF City%%b" << "" << "a";
        QTest::newRow("stray endif is dropped") << "a%%ENDIF%%b" << "" << "ab";
    }

    void render()
    {
        QFETCH(QString, text);
        QFETCH(QString, city);
        QFETCH(QString, expected);
        QCOMPARE(row(city).expand(text), expected);
    }

    // Values are escaped where they are inserted; the author's words, fallbacks included, are not.
    void html()
    {
        const PlaceholderValues values = row(QStringLiteral("A&B <i>"));
        const auto escape = [](const QString &value) { return value.toHtmlEscaped(); };
        // The condition is written as HTML source, so its entities are decoded before comparing:
        // "a&amp;b &lt;i&gt;" becomes "a&b <i>" and matches the raw value "A&B <i>" without regard
        // to case. Escaping applies to the inserted city alone, so the fallback keeps its <i>
        // tags.
        QCOMPARE(values.expand(QStringLiteral("<p>%%IF City&nbsp;=&nbsp;a&amp;b &lt;i&gt;%%<b>%%City%%</b>%%ENDIF%%"
                                              "%%Empty|<i>none</i>%%</p>"),
                               escape, LetterTemplate::Syntax::Html),
                 QStringLiteral("<p><b>A&amp;B &lt;i&gt;</b><i>none</i></p>"));
    }

    void localeFormats_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("German") << "de_DE" << "05.03.1999 14:07";
        QTest::newRow("American") << "en_US" << "3/5/1999 2:07\u202fPM";
        QTest::newRow("British") << "en_GB" << "05/03/1999 14:07";
    }

    void localeFormats()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const QString text = row(QString()).expand(QStringLiteral("%%DATE%% %%TIME%%"));
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and later tests would then run under the changed locale.
        QLocale::setDefault(before);
        // Qt's data may write a plain or a narrow blank before AM/PM.
        QCOMPARE(QString(text).replace(QChar(0x202F), QLatin1Char(' ')), QString(expected).replace(QChar(0x202F), QLatin1Char(' ')));
    }

    // What the run names before it starts, with the line where each fault stands.
    void problems_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withUnknownNames");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("sound") << "Hi %%Title|you%%" << "%%IF City%%a%%ELSE%%b%%ENDIF%%\r\n%%DATE:yyyy%%" << true
                               << QStringList();
        QTest::newRow("open block") << "" << "Hi\r\n\r\n%%IF City%%\r\nx" << false
                                    << texts({"Line 3: %%IF CITY%% is not closed with %%ENDIF%%."});
        QTest::newRow("open inner block names the inner if")
            << "" << "%%IF City%%\n%%IF Title%%\n%%ENDIF%%\n%%IF Note%%x" << false
            << texts({"Line 1: %%IF CITY%% is not closed with %%ENDIF%%.",
                           "Line 4: %%IF NOTE%% is not closed with %%ENDIF%%."});
        QTest::newRow("else without if") << "" << "a\nb %%ELSE%% c" << false << texts({"Line 2: %%ELSE%% without %%IF%%."});
        QTest::newRow("endif without if") << "%%ENDIF%%" << "" << false << texts({"Subject: %%ENDIF%% without %%IF%%."});
        QTest::newRow("second else") << "" << "%%IF City%%a\n%%ELSE%%b\n%%ELSE%%c%%ENDIF%%" << false
                                     << texts({"Line 3: A second %%ELSE%% for the %%IF%% of line 1."});
        // A condition or a fallback on an unknown column is a fault even when withUnknownNames is
        // false; the flag decides just about plain names such as %%FOO%%.
        QTest::newRow("unknown column in a condition") << "" << "\n%%IF Town = Oslo%%x%%ENDIF%%" << false
                                                       << texts({"Line 2: %%IF TOWN%% names no column of the result."});
        QTest::newRow("unknown column with fallback") << "Hi %%Nick|you%%" << "" << false
                                                      << texts({"Subject: %%NICK%% names no column of the result."});
        QTest::newRow("plain unknown name asked apart") << "%%FOO%%" << "%%BAR%%" << false << QStringList();
        QTest::newRow("plain unknown names for the command line") << "%%FOO%%" << "x\n%%BAR%%" << true
                                                                  << texts({"Subject: %%FOO%% names no column of the result.",
                                                                                 "Line 2: %%BAR%% names no column of the result."});
        QTest::newRow("lone marks are no fault") << "50%% off" << "100%% sure, 20%%" << true << QStringList();
    }

    void problems()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(bool, withUnknownNames);
        QFETCH(QStringList, expected);
        QCOMPARE(TemplateProblems(subject, text, Columns, withUnknownNames), expected);
    }
};

// Runs without an application object. The moc include below is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestLetterTemplate)
#include "test_lettertemplate.moc"
