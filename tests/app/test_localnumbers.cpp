/*
 * Checks that the texts a person reads about a mailing follow the chosen language and number
 * format. Each data row names a locale and the exact texts expected for it; speak() installs the
 * translation and the default locale, and the test then feeds the same fixed numbers to the
 * functions that build the texts. Translation and default locale are shared by the whole process,
 * so speak() has to come before any text is built, and cleanup() takes both back after each row.
 * No window is needed, as all texts come from the core classes.
 */
#include "core/report/MailingReport.h"
#include "core/report/MailingReportDocument.h"
#include "core/run/MailingRun.h"
#include "core/commandline/TerminalProgress.h"
#include "core/mailbox/MailboxProcessor.h"
#include "core/platform/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <QTranslator>

// The counts of a run, of its report and of a mailbox run as a person reads them: in the words of
// the translation and the digits of the locale, with its group separator, however large the mailing.
class TestLocalNumbers : public QObject
{
    Q_OBJECT

    // The program's translation and digits for locale; English has no translation to load.
    static void speak(const QString &locale)
    {
        // Both halves are needed: the default locale decides digits and separators, the translator
        // decides the words. The install call returns the language it loaded, "de" for "de_DE",
        // and an empty string for "en_US".
        const QLocale chosen(locale);
        QLocale::setDefault(chosen);
        QCOMPARE(Translations::install(*QCoreApplication::instance(), chosen, {QStringLiteral(LETTROVIA_QM_DIR)}),
                 locale.startsWith(QLatin1String("en")) ? QString() : locale.left(2));
    }

private slots:
    void cleanup()
    {
        // The installed translators are found as children of the application. Left in place, the
        // one of a finished row would still translate the texts of the next.
        for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QLocale::setDefault(QLocale::system());
    }

    void countsAfterTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("mailbox");
        // The numbers belong together: 12,345 + 1,000 + 2,500 = 15,845 done, which leaves 4,155 of
        // 20,000 not tried. Over the 10,000 ms given to BarText() that makes 1,584.5 a second, and
        // 7,000 ms left read as 0:07.
        QTest::newRow("English") << "en_US" << "Recipient 12,345 of 20,000" << "Sent: 12,345   Failed: 1,000   Uncertain: 2,500"
                                 << "12,345 sent, 1,000 failed, 2,500 uncertain"
                                 << "Mailing stopped: 12,345 messages sent, 1,000 failed, 2,500 uncertain, 4,155 not tried."
                                 << "] 15,845/20,000  1,584.5/s  Time left: 0:07  Failed: 1,000  Uncertain: 2,500"
                                 << "12,345 messages read: 1 hard bounce, 2 soft bounces, 0 complaints, 1,000 unsubscribed, "
                                    "3 left for a person";
        QTest::newRow("German") << "de_DE" << "Empfänger 12.345 von 20.000" << "Gesendet: 12.345   Fehlgeschlagen: 1.000   Ungewiss: 2.500"
                                << "12.345 gesendet, 1.000 fehlgeschlagen, 2.500 ungewiss"
                                << "Serienbrief angehalten: 12.345 Nachrichten gesendet, 1.000 fehlgeschlagen, 2.500 ungewiss, "
                                   "4.155 nicht versucht."
                                << "] 15.845/20.000  1.584,5/s  Restzeit: 0:07  Fehlgeschlagen: 1.000  Ungewiss: 2.500"
                                << "12.345 Nachrichten gelesen: 1 dauerhafter Rückläufer, 2 vorübergehende Rückläufer, 0 Beschwerden, "
                                   "1.000 abgemeldet, 3 zur Durchsicht von Hand";
        // French groups digits with a narrow no-break space.
        QTest::newRow("French") << "fr_FR" << QStringLiteral("Destinataire 12\u202F345 sur 20\u202F000")
                                << QStringLiteral("Envoyés : 12\u202F345   Échecs : 1\u202F000   Incertains : 2\u202F500")
                                << QStringLiteral("12\u202F345 envoyés, 1\u202F000 en échec, 2\u202F500 incertains")
                                << QStringLiteral("Publipostage arrêté : 12\u202F345 messages envoyés, 1\u202F000 en échec, "
                                                  "2\u202F500 incertains, 4\u202F155 non tentés.")
                                << QStringLiteral("] 15\u202F845/20\u202F000  1\u202F584,5/s  Temps restant : 0:07  "
                                                  "Échecs : 1\u202F000  Incertains : 2\u202F500")
                                << QStringLiteral("Boîte lue, 12\u202F345 messages : 1 retour définitif, 2 retours temporaires, "
                                                  "0 plaintes, désinscriptions : 1\u202F000, à traiter à la main : 3");
    }
    void countsAfterTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, recipient);
        QFETCH(QString, counts);
        QFETCH(QString, outcome);
        QFETCH(QString, closing);
        QFETCH(QString, bar);
        QFETCH(QString, mailbox);
        speak(locale);
        MailingStanding standing;
        standing.Total = 20000;
        standing.Current = 12345;
        standing.Sent = 12345;
        standing.Failed = 1000;
        standing.Uncertain = 2500;
        standing.MsLeft = 7000;
        QCOMPARE(standing.RecipientText(), recipient);
        QCOMPARE(standing.CountsText(), counts);
        QCOMPARE(standing.OutcomeText(), outcome);
        // The arguments are sent, failed, not tried, stopped and uncertain; true picks the wording
        // of a stopped mailing.
        QCOMPARE(MailingRun::ClosingText(12345, 1000, 4155, true, 2500), closing);
        const QString shown = TerminalProgress::BarText(standing, 10000);
        // Only the end is compared, from the closing bracket on, so the drawn length of the bar
        // does not matter.
        QVERIFY2(shown.endsWith(bar), qPrintable(shown));

        // Complaints are left unset and expected as 0, while 1 and 2 bounces cover the singular
        // and plural forms of the translation.
        MailboxProcessor::Totals read;
        read.Read = 12345;
        read.HardBounces = 1;
        read.SoftBounces = 2;
        read.Unsubscribes = 1000;
        read.LeftForPerson = 3;
        QCOMPARE(MailboxProcessor::StatusText(read), mailbox);
    }

    void reportAfterTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("acceptedRow");
        QTest::newRow("English") << "en_US" << "<h2>Recipients by state</h2>" << "<td>accepted</td><td align=\"right\">12,345</td>";
        QTest::newRow("German") << "de_DE" << "<h2>Empfänger nach Zustand</h2>" << "<td>angenommen</td><td align=\"right\">12.345</td>";
        QTest::newRow("French") << "fr_FR" << "<h2>Destinataires par état</h2>"
                                << QStringLiteral("<td>acceptés</td><td align=\"right\">12\u202F345</td>");
    }
    void reportAfterTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, heading);
        QFETCH(QString, acceptedRow);
        speak(locale);
        MailingReport report;
        report.Subject = QStringLiteral("Summer");
        // Only the accepted count is set. It is looked up together with its table markup, so the
        // number has to stand in the row of the right state and not just somewhere in the page.
        report.Counts[MailingReport::Accepted] = 12345;
        const QString html = MailingReportDocument::Html(report, false);
        QVERIFY2(html.contains(heading), qPrintable(html));
        QVERIFY2(html.contains(acceptedRow), qPrintable(html));
    }
};

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestLocalNumbers)
#include "test_localnumbers.moc"
