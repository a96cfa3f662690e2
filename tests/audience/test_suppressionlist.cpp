/*
 * Exercises the suppression list, its CSV reader and writer, the gate that matches recipients
 * against it, the recipient tokens and the audience settings, without a display. Cases about
 * persistence write into a QTemporaryDir of their own and open the same path again with a second
 * object, so what they compare has been through the disk. Table-driven cases come in pairs: the
 * slot with the suffix _data fills rows, and Qt Test calls the slot of the same name once for
 * each. The cases share no state, so one can be run alone. The CSV writer is also checked by
 * Python's csv module, so python3 must be on the path.
 */
#include "core/settings/AudienceSettingsFile.h"
#include "core/journal/JournalEvents.h"
#include "core/audience/RecipientToken.h"
#include "core/settings/SettingsFile.h"
#include "core/audience/SuppressionCsv.h"
#include "core/audience/SuppressionGate.h"
#include "core/audience/SuppressionList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The time is fixed and in UTC, so a test can compare it exactly after a round trip, whatever the
// clock or time zone of the machine. Fields not set here keep the defaults of SuppressionEntry.
SuppressionEntry entry(const QString &address, SuppressionReason reason)
{
    SuppressionEntry e;
    e.Address = address;
    e.Reason = reason;
    e.Time = QDateTime(QDate(2026, 12, 20), QTime(8, 15), Qt::UTC);
    return e;
}

// The rows Python's csv module reads from bytes.
QJsonArray pythonRows(const QByteArray &csv)
{
    // The bytes go in through standard input and the rows come back as JSON, one array of strings
    // per row. With newline='' Python leaves CR LF and breaks inside quoted fields to the csv
    // module instead of translating them first.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, io, json, sys; "
                                 "print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.buffer.read().decode('utf-8'), newline='')))))")});
    python.waitForStarted();
    python.write(csv);
    // read() in the script returns only at the end of input, so without this the child would wait
    // for more and waitForFinished() would run into its timeout.
    python.closeWriteChannel();
    python.waitForFinished();
    // If Python is absent or fails, the output is empty and so is the array; the caller then sees
    // a wrong number of rows.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

// The suppression list, its CSV form, the recipients' tokens and the settings that go with them.
class TestSuppressionList : public QObject
{
    Q_OBJECT

private slots:
    // Adds three entries of which two differ only in case, then reads the file through a second
    // list: the duplicate is refused, and the spelling and the reason that came first are kept.
    void addressesAreOnePersonWhateverTheirCase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lettrovia.suppression"));
        {
            // The block ends this list before the file is examined and opened again, so the second
            // half sees what reached the disk.
            SuppressionList list(path);
            QVERIFY(list.Add(entry(QStringLiteral("Ada.Lovelace@Example.COM"), SuppressionReason::HardBounce)));
            // The first reason stays: a later unsubscribe does not hide the bounce.
            QVERIFY(!list.Add(entry(QStringLiteral("ada.lovelace@example.com"), SuppressionReason::Unsubscribed)));
            QVERIFY(list.Add(entry(QStringLiteral("bob@example.org"), SuppressionReason::AddedByHand)));
        }
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The file holds people's addresses, so the owner alone may read and write it. The mask
        // drops the file-type bits of st_mode, which would spoil the comparison.
        QCOMPARE(info.st_mode & 0777, 0600u);

        SuppressionList list(path);
        QCOMPARE(list.Count(), 2);
        // Differs from the stored form in case and by a trailing blank. Both are ignored for the
        // match, while the entry found keeps its own spelling.
        const std::optional<SuppressionEntry> ada = list.Find(QStringLiteral("ADA.LOVELACE@example.com "));
        QVERIFY(ada);
        QCOMPARE(ada->Address, QStringLiteral("Ada.Lovelace@Example.COM"));
        QCOMPARE(ada->Reason, SuppressionReason::HardBounce);
        QCOMPARE(ada->Time, QDateTime(QDate(2026, 12, 20), QTime(8, 15), Qt::UTC));
        // A "%" or "_" in the search is a character, not a pattern.
        QCOMPARE(list.Entries(QStringLiteral("LOVELACE")).size(), 1);
        QCOMPARE(list.Entries(QStringLiteral("%")).size(), 0);
        // The map is keyed by the lower-case address, so a caller has to fold an address before
        // looking it up here.
        QCOMPARE(list.Reasons().value(QStringLiteral("ada.lovelace@example.com")), QStringLiteral("hard bounce"));
        QVERIFY(list.Remove(QStringLiteral("Bob@Example.org")));
        // Nothing is left to remove, and the list says so with false, although the spelling
        // differs from that of the first removal.
        QVERIFY(!list.Remove(QStringLiteral("bob@example.org")));
        QCOMPARE(list.Count(), 1);
    }

    // A row gives the limit, the window in days and the days on which bounces arrive. With 3 in
    // 30, the days 0, 10 and 20 lie within one window and suppress. The days 0, 40 and 80 also
    // make three bounces, but they are 40 days apart, so no window of 30 days holds more than one.
    void softBouncesSuppressWithinTheirWindow_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("days");
        QTest::addColumn<QList<int>>("bounceDays");
        QTest::addColumn<QString>("reason"); // empty: not suppressed
        QTest::newRow("3 in 30 days") << 3 << 30 << QList<int>{0, 10, 20} << QStringLiteral("3 soft bounces");
        QTest::newRow("3, spread over 80 days") << 3 << 30 << QList<int>{0, 40, 80} << QString();
        QTest::newRow("two in a row") << 3 << 30 << QList<int>{0, 1} << QString();
        // The bounce of day 0 is 20 days older than the next and falls out of the window of 7.
        // Days 20 and 23 make two, which is why the reason says 2 and not 3.
        QTest::newRow("2 in 7 days, after an old one") << 2 << 7 << QList<int>{0, 20, 23} << QStringLiteral("2 soft bounces");
    }

    void softBouncesSuppressWithinTheirWindow()
    {
        QFETCH(int, limit);
        QFETCH(int, days);
        QFETCH(QList<int>, bounceDays);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        SuppressionList list(dir.filePath(QStringLiteral("s")));
        const QDateTime start(QDate(2026, 10, 1), QTime(12, 0), Qt::UTC);
        bool suppressed = false;
        // The call stands to the left of || so that it runs for each day; the other way round, the
        // first true would keep the later bounces from being recorded and the count at the end
        // would be short.
        for (const int day : bounceDays)
            suppressed = list.AddSoftBounce(QStringLiteral("carl@example.net"), start.addDays(day), QStringLiteral("<r@x>"), 4, limit, days)
                         || suppressed;
        QCOMPARE(suppressed, !reason.isEmpty());
        const std::optional<SuppressionEntry> found = list.Find(QStringLiteral("carl@example.net"));
        // The returned flag and the stored entry have to agree: an address that is not suppressed
        // yet must not be found in the list.
        QCOMPARE(found.has_value(), !reason.isEmpty());
        if (found) {
            QCOMPARE(suppressionReasonText(*found), reason);
            QCOMPARE(found->SourceMailing, qint64(4));
        }
        // Counts each bounce recorded, inside the window or not: the days 0, 40 and 80 give 3
        // although the address is not suppressed.
        QCOMPARE(list.SoftBounceCount(QStringLiteral("CARL@example.net")), int(bounceDays.size()));
    }

    // Reads the written bytes twice, with Python's module and with Read(), so that a mistake
    // shared by the program's own writer and reader would still show.
    void csvGoesOutAsPythonReadsItAndComesBack()
    {
        // Address and message ID both hold commas and double quotes. Such a field has to be quoted
        // and its inner quotes doubled, or the columns after it would shift.
        SuppressionEntry odd = entry(QStringLiteral("\"odd, but\"@example.org"), SuppressionReason::SoftBounces);
        odd.SoftBounces = 3;
        odd.SourceMessage = QStringLiteral("<a,b\"c\"@mx>");
        odd.SourceMailing = 12;
        const QList<SuppressionEntry> entries{entry(QStringLiteral("ada@example.com"), SuppressionReason::Complaint), odd};
        const QByteArray csv = SuppressionCsv::Write(entries);

        const QJsonArray rows = pythonRows(csv);
        // The header and the two entries. The column indices used below follow that header: 0 is
        // the address, 1 the reason, 4 the message.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toArray().at(0).toString(), QStringLiteral("address"));
        QCOMPARE(rows[2].toArray().at(0).toString(), odd.Address);
        QCOMPARE(rows[2].toArray().at(1).toString(), QStringLiteral("soft bounces"));
        QCOMPARE(rows[2].toArray().at(4).toString(), odd.SourceMessage);

        const SuppressionCsv::ReadResult back = SuppressionCsv::Read(csv);
        // No problems and two entries also mean that the header was recognised and not taken for a
        // row with a bad address.
        QVERIFY(back.Problems.isEmpty());
        QCOMPARE(back.Entries.size(), 2);
        QCOMPARE(back.Entries[1].Address, odd.Address);
        QCOMPARE(back.Entries[1].Reason, SuppressionReason::SoftBounces);
        QCOMPARE(back.Entries[1].SoftBounces, 3);
        QCOMPARE(back.Entries[1].Time, odd.Time);
        QCOMPARE(back.Entries[1].SourceMessage, odd.SourceMessage);
        QCOMPARE(back.Entries[1].SourceMailing, qint64(12));
    }

    void importTakesWhatItCanAndNamesTheRest_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("bare addresses, no header") << QByteArray("ada@example.com\nbob@example.org\n")
                                                   << QStringList{QStringLiteral("ada@example.com"), QStringLiteral("bob@example.org")}
                                                   << QStringList();
        // The header uses names the writer does not use, and one line is blank; neither is a
        // problem. The literal is split after the BOM because the E of Email is a hexadecimal
        // digit and would be read as part of the escape before it.
        QTest::newRow("a spreadsheet's file: BOM, CR LF, unknown reason")
            << QByteArray("\xEF\xBB\xBF" "Email,Why\r\nada@example.com,moved away\r\n\r\n")
            << QStringList{QStringLiteral("ada@example.com")} << QStringList();
        QTest::newRow("lines without an address")
            << QByteArray("address,reason\nada@example.com,complaint\n,complaint\nnot an address,unsubscribed\n")
            << QStringList{QStringLiteral("ada@example.com")}
            << QStringList{QStringLiteral("line 3: no address"), QStringLiteral("line 4: not an address: not an address")};
        // The line break lies inside quotes and belongs to the message field, so this is one entry
        // and not a second line without an address.
        QTest::newRow("a quoted field across lines") << QByteArray("address,reason,soft bounces,time,message\n"
                                                                   "ada@example.com,hard bounce,0,,\"<x\n y>\"\n")
                                                     << QStringList{QStringLiteral("ada@example.com")} << QStringList();
    }

    void importTakesWhatItCanAndNamesTheRest()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, problems);
        const SuppressionCsv::ReadResult read = SuppressionCsv::Read(csv);
        QStringList got;
        for (const SuppressionEntry &e : read.Entries)
            got << e.Address;
        QCOMPARE(got, addresses);
        QCOMPARE(read.Problems, problems);
        for (const SuppressionEntry &e : read.Entries) {
            // None of the files gives a time, and one has an empty time field, yet each entry has
            // to come out with a valid one.
            QVERIFY(e.Time.isValid());
            // Leaves out the files that name a known reason. A bare address, or a reason such as
            // "moved away", has to become AddedByHand.
            if (!csv.contains("hard bounce") && !csv.contains("complaint"))
                QCOMPARE(e.Reason, SuppressionReason::AddedByHand);
        }
    }

    void theGateNamesEveryReason()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s"));
        {
            // Reasons() below takes the path and not an open list, so the block closes this list
            // first.
            SuppressionList list(path);
            list.Add(entry(QStringLiteral("a@example.com"), SuppressionReason::Unsubscribed));
            list.Add(entry(QStringLiteral("b@example.com"), SuppressionReason::AddedByHand));
        }
        const QHash<QString, QString> reasons = SuppressionGate::Reasons(path, nullptr, QString());
        QCOMPARE(reasons.value(QStringLiteral("a@example.com")), QStringLiteral("unsubscribed"));
        QCOMPARE(reasons.value(QStringLiteral("b@example.com")), QStringLiteral("added by hand"));
        Recipient upper;
        upper.Email = QStringLiteral("A@EXAMPLE.COM");
        Recipient other;
        other.Email = QStringLiteral("c@example.com");
        // One of the two counts: the upper-case address has to match the lower-case key, and the
        // other address is in no entry.
        QCOMPARE(SuppressionGate::CountIn({upper, other}, reasons), 1);
    }

    // Changes one thing at a time, the address, the mailing number, the secret or a single digit
    // of the token, and expects the check to fail each time. A change of case alone must not
    // matter.
    void tokensVerifyOnlyForTheirAddressAndMailing()
    {
        const QByteArray secret = QByteArrayLiteral("0123456789abcdef0123456789abcdef");
        const RecipientToken seven(secret, 7);
        const QString token = seven.Of(QStringLiteral("Ada@Example.com"));
        QVERIFY(token.startsWith(QStringLiteral("7x")));
        // "7x" and 20 digits make 22 characters.
        QCOMPARE(token.size(), 22);
        QVERIFY(seven.Verifies(token, QStringLiteral("ada@example.com")));
        QVERIFY(seven.Verifies(token.toUpper(), QStringLiteral("ada@example.com"))); // local parts may lose their case
        QVERIFY(!seven.Verifies(token, QStringLiteral("bob@example.com")));
        QVERIFY(!RecipientToken(secret, 8).Verifies(token, QStringLiteral("ada@example.com")));
        QVERIFY(!RecipientToken(QByteArrayLiteral("another secret"), 7).Verifies(token, QStringLiteral("ada@example.com")));
        QString altered = token;
        // Swaps one digit after the prefix for another valid one, so the token keeps its form and
        // fails by its content. Where the digit is 0 already it becomes 1, since writing the same
        // digit would change nothing.
        altered[5] = altered[5] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        QVERIFY(!seven.Verifies(altered, QStringLiteral("ada@example.com")));

        // MailingOf() is given neither secret nor address, so it judges the form alone. The three
        // refused after this have too few digits, the mailing number 0, and a g among the digits.
        QCOMPARE(RecipientToken::MailingOf(token), std::optional<qint64>(7));
        QCOMPARE(RecipientToken::MailingOf(QStringLiteral("7x123")), std::nullopt);
        QCOMPARE(RecipientToken::MailingOf(QStringLiteral("0x0123456789abcdef0123")), std::nullopt);
        QCOMPARE(RecipientToken::MailingOf(QStringLiteral("7x0123456789abcdefg123")), std::nullopt);
        // The tag before the plus is compared without regard to case, and it has to be the one
        // asked for: the same token behind "bounce" gives an empty string.
        QCOMPARE(RecipientToken::TokenIn(QStringLiteral("Unsubscribe+") + token + QStringLiteral("@example.org"), QStringLiteral("unsubscribe")), token);
        QCOMPARE(RecipientToken::TokenIn(QStringLiteral("bounce+") + token + QStringLiteral("@example.org"), QStringLiteral("unsubscribe")), QString());
        QCOMPARE(RecipientToken::Tagged(QStringLiteral("bounce@example.org"), token), QStringLiteral("bounce+%1@example.org").arg(token));
    }

    void settingsComeBackAndOlderFilesKeepTheirLayout()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lettrovia.ini"));
        SettingsFile file(path);
        MailSettings mail = file.readSettings();
        // The file does not exist yet, so reading it yields the defaults, which the next lines pin
        // to their values.
        QCOMPARE(mail.Audience, AudienceSettings());
        QCOMPARE(mail.Audience.Mailbox.Folder, QStringLiteral("INBOX"));
        QCOMPARE(mail.Audience.Suppression.SoftBounces, 3);
        QCOMPARE(mail.Audience.Suppression.SoftBounceDays, 30);
        file.writeSettings(mail);
        // Defaults are not written into a file that never had them.
        const QByteArray plain = TestSupportRead(path);
        QVERIFY(!plain.contains("[Mailbox]"));
        QVERIFY(!plain.contains("[Suppression]"));
        QVERIFY(!plain.contains("BounceAddress"));

        mail.Audience.BounceAddress = QStringLiteral("bounce@example.org");
        mail.Audience.Mailbox.Host = QStringLiteral("imap.example.org");
        // Values unlike the defaults, such as 5 for 3 and 14 for 30, so that a setting lost on the
        // way out or in shows up in the comparison.
        mail.Audience.Mailbox.Port = 1993;
        mail.Audience.Mailbox.Security = SmtpSecurity::StartTls;
        mail.Audience.Mailbox.Username = QStringLiteral("bounces");
        mail.Audience.Mailbox.ProcessedFolder = QStringLiteral("Done/Bounces");
        mail.Audience.Suppression.Statement = QStringLiteral("select EMail from optout");
        mail.Audience.Suppression.SoftBounces = 5;
        mail.Audience.Suppression.SoftBounceDays = 14;
        mail.Audience.Suppression.WriteBack = QStringLiteral("update mailing set OptOut = ? where EMail = ?");
        file.writeSettings(mail);
        QCOMPARE(SettingsFile(path).readSettings().Audience, mail.Audience);
        const QByteArray written = TestSupportRead(path);
        QVERIFY(written.contains("Security=starttls"));
        // The search runs over a lower-case copy, so a key spelled with a capital is found as
        // well.
        QVERIFY(!written.toLower().contains("password"));
    }

    // The file is written by hand, because values such as "ssl3" or "many" have no counterpart in
    // the typed settings.
    void badSettingValuesGiveTheDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lettrovia.ini"));
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Mailbox]\nHost=imap.example.org\nSecurity=ssl3\nPort=99999\nFolder=\n"
                  "[Suppression]\nSoftBounces=0\nSoftBounceDays=many\n");
        // QFile buffers its writes, so the text has to be flushed by closing before another object
        // reads the path.
        ini.close();
        const AudienceSettings s = SettingsFile(path).readSettings().Audience;
        QCOMPARE(s.Mailbox.Security, SmtpSecurity::Tls);
        // A port that is too high is brought down to the limit, 99999 to 65535, and not replaced
        // by the default. The 0 and the "many" of the next section do give way to their defaults,
        // 3 and 30.
        QCOMPARE(s.Mailbox.Port, 65535);
        QCOMPARE(s.Mailbox.Folder, QStringLiteral("INBOX"));
        QCOMPARE(s.Suppression.SoftBounces, 3);
        QCOMPARE(s.Suppression.SoftBounceDays, 30);
        QCOMPARE(s.Mailbox.PortInUse(), 65535);
        MailboxSettings plain;
        plain.Security = SmtpSecurity::None;
        // Without a port of its own the mailbox takes IMAP's standard one by its security: 143 for
        // none, 993 for the default, TLS. A port that is set, like 65535 above, wins.
        QCOMPARE(plain.PortInUse(), 143);
        QCOMPARE(MailboxSettings().PortInUse(), 993);
    }

private:
    // A file that cannot be opened reads as empty and does not fail the test by itself.
    static QByteArray TestSupportRead(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Creates a main() with a QCoreApplication, so no display is needed. The .moc file is included
// after it because a class with Q_OBJECT in a .cpp file has its meta-object code generated there.
QTEST_GUILESS_MAIN(TestSuppressionList)
#include "test_suppressionlist.moc"
