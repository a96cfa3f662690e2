/*
 * Tests the journal file itself: which files are accepted, upgraded or refused, how marks find
 * their entries, and what makes two letters the same mailing. It also checks the failure report's
 * CSV. A typical test fills a journal in an inner block so that it is closed, changes or inspects
 * the file from outside through Python, then opens it again and compares. The tests share no
 * state, and those that need files make their own temporary folder. Several need python3 on the
 * path.
 */
#include "core/journal/FailureReport.h"
#include "core/journal/SendJournal.h"
#include "core/run/MailingJournal.h"
#include "TestSupport.h"

#include <QProcess>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Has no data members, and its helpers are static. A function ending in _data supplies the rows
// for the test of the same name, which then runs once for each row.
class TestSendJournal : public QObject
{
    Q_OBJECT

    static JournalEntry entry(const QString &address, JournalState state = JournalState::Pending)
    {
        // The name outside ASCII and the info with quotes and a semicolon go into every entry
        // built here, so faults in encoding or quoting show up in tests about other things too.
        // Reason, time and message id are left for the caller to set.
        JournalEntry e;
        e.Address = address;
        e.Firstname = QStringLiteral("Anna");
        e.Lastname = QStringLiteral("Ødegård");
        e.Info = QStringLiteral("it's; \"quoted\"");
        e.State = state;
        return e;
    }

    // Runs SQL on the file through Python's sqlite3 module, as another program would.
    static QString sqlite(const QString &path, const QString &script)
    {
        // Prints the file's format number after the script, so an empty script simply asks for it.
        // A separate process means a separate connection, with nothing shared with a journal open
        // in the test.
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3, sys\n"
                                     "c = sqlite3.connect(sys.argv[1])\n"
                                     "c.executescript(sys.argv[2])\n"
                                     "print(c.execute('PRAGMA user_version').fetchone()[0])\n"
                                     "c.close()\n"),
                      path, script});
        // The text "failed: " can never equal a format number, so callers that compare the result
        // get Python's error message in the test output.
        if (!python.waitForFinished() || python.exitCode() != 0)
            return QStringLiteral("failed: ") + QString::fromUtf8(python.readAllStandardError());
        return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    }

    // Reads the raw file, not its tables, so that even a change that leaves the contents alone,
    // such as a rewritten header, is noticed.
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // A journal this version cannot read for sure is refused whole, with the file and the reason,
    // and left as it was: nobody is sent the letter on a guess.
    void journalOfAnotherFormatIsRefused_data()
    {
        // The columns are QString although the rows give plain literals; Qt Test converts those.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        // The journal's own format number is 1, so 7 stands for any later one. The tables are left
        // as they were: the number alone has to be enough for a refusal.
        QTest::newRow("newer format") << "PRAGMA user_version = 7"
                                      << "was written by a newer version of Lettrovia (journal format 7, this version knows up to 1)";
        QTest::newRow("unknown column") << "ALTER TABLE recipient ADD COLUMN bounced TEXT"
                                        << "has a column this version does not know (recipient.bounced)";
        // States are stored as words, and the database takes any text there. It is therefore up to
        // the journal to notice a word it does not know.
        QTest::newRow("unknown state") << "UPDATE recipient SET state = 'deferred'"
                                       << "holds a recipient state this version does not know (\"deferred\")";
        // Python's SQLite has to be recent enough to know DROP COLUMN.
        QTest::newRow("column missing") << "ALTER TABLE recipient DROP COLUMN address"
                                        << "lacks the column recipient.address";
    }

    // Writes a proper journal, changes one thing from outside, and then expects opening it to
    // throw and to leave the file untouched.
    void journalOfAnotherFormatIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        {
            // The block closes the journal before Python changes the file. An open connection
            // could hold a lock or write later and spoil the comparison of bytes.
            SendJournal journal(path);
            const qint64 m = journal.OpenMailing("id", QStringLiteral("me@example.org"), QStringLiteral("Hi"), QStringLiteral("select 1"));
            // Gives the row that changes a state an entry to work on; with an empty table its
            // UPDATE would do nothing.
            journal.Mark(m, entry(QStringLiteral("a@example.org"), JournalState::Accepted));
        }
        QCOMPARE(sqlite(path, change), change.startsWith(QLatin1String("PRAGMA")) ? QStringLiteral("7") : QStringLiteral("1"));
        const QByteArray before = fileBytes(path);
        try {
            SendJournal journal(path);
            // Reached only if the constructor did not throw. An exception of another type is not
            // caught below and fails the test as well.
            QFAIL("the journal was taken");
        } catch (const EJournalError &error) {
            // Both values go into one arg() call, which replaces them in a single pass. In chained
            // calls, a "%2" inside the path would be taken for a placeholder.
            QCOMPARE(error.message(), QStringLiteral("The send journal %1 %2. Nothing was sent. Use the version of Lettrovia that "
                                                     "wrote it, or move the file away to begin a new journal.").arg(path, reason));
        }
        // A refusal must not upgrade, repair or even touch the file, or the version that wrote it
        // might no longer read it.
        QCOMPARE(fileBytes(path), before);
    }

    // A journal of the first versions (no format number, fewer columns) is brought up to date
    // and keeps what it knew.
    void olderJournalIsBroughtUpToDate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        // The old tables lack the info column, and the missing format number reads as 0. The key
        // is the address in lower case, while the address column keeps its spelling, so both forms
        // appear in the row.
        QCOMPARE(sqlite(path, QStringLiteral(
                     "CREATE TABLE mailing (id INTEGER PRIMARY KEY, identity TEXT NOT NULL UNIQUE, sender TEXT NOT NULL,"
                     " subject TEXT NOT NULL, sql TEXT NOT NULL, created TEXT NOT NULL);"
                     "CREATE TABLE recipient (mailing INTEGER NOT NULL REFERENCES mailing(id), key TEXT NOT NULL,"
                     " address TEXT NOT NULL, firstname TEXT NOT NULL DEFAULT '', lastname TEXT NOT NULL DEFAULT '',"
                     " state TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', time TEXT NOT NULL DEFAULT '',"
                     " PRIMARY KEY (mailing, key));"
                     "INSERT INTO mailing VALUES (1, 'id', 'me@example.org', 'Hi', 'select 1', '2026-01-01');"
                     "INSERT INTO recipient (mailing, key, address, firstname, state, reason)"
                     " VALUES (1, 'a@example.org', 'A@example.org', 'Ann', 'accepted', '250 Ok');")),
                 QStringLiteral("0"));
        {
            SendJournal journal(path);
            // The result 1 is the id of the row inserted above: the mailing was found by its
            // identity, not created a second time.
            QCOMPARE(journal.OpenMailing("id", QStringLiteral("me@example.org"), QStringLiteral("Hi"), QStringLiteral("select 1")), 1);
            const QList<JournalEntry> entries = journal.Entries(1);
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries[0].Address, QStringLiteral("A@example.org"));
            QCOMPARE(entries[0].Firstname, QStringLiteral("Ann"));
            QCOMPARE(entries[0].State, JournalState::Accepted);
            QCOMPARE(entries[0].Reason, QStringLiteral("250 Ok"));
            // A column added by the upgrade has to read as empty for entries that were written
            // before it existed.
            QCOMPARE(entries[0].Info, QString());
            JournalEntry b = entry(QStringLiteral("b@example.org"), JournalState::Refused);
            // The upgraded table must also take the newer fields, not just show the old ones, so a
            // message id is written and read back.
            b.MessageId = QStringLiteral("<2@example.org>");
            journal.Mark(1, b);
            QCOMPARE(journal.Entries(1).last().MessageId, QStringLiteral("<2@example.org>"));
        }
        // The upgrade is recorded in the file. Without the new number it would count as an old
        // journal again at the next opening.
        QCOMPARE(sqlite(path, QString()), QStringLiteral("1"));
    }

    // Closes a journal with one accepted, one sending and one pending entry and opens it again.
    // Accepted and pending must come back as they were; sending must not, because nobody can know
    // any more whether that message was taken.
    void statesSurviveReopeningAndSendingBecomesUncertain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        const QByteArray id = SendJournal::Identity(QStringLiteral("me@example.org"), QStringLiteral("Hi"),
                                                    QStringLiteral("text"), QString());
        {
            SendJournal journal(path);
            const qint64 m = journal.OpenMailing(id, QStringLiteral("me@example.org"), QStringLiteral("Hi"),
                                                 QStringLiteral("select 1"));
            // All three are listed first, so the marks below have to update existing entries and
            // not add new ones.
            journal.MarkPending(m, {entry(QStringLiteral("a@example.org")), entry(QStringLiteral("björn@example.org")),
                                    entry(QStringLiteral("c@example.org"))});
            JournalEntry a = entry(QStringLiteral("a@example.org"), JournalState::Accepted);
            a.Reason = QStringLiteral("250 2.0.0 Ok: queued");
            a.Time = QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
            a.MessageId = QStringLiteral("<1@example.org>");
            journal.Mark(m, a);
            // The process dies between the end of data and the reply: the entry stays "sending".
            journal.Mark(m, entry(QStringLiteral("björn@example.org"), JournalState::Sending));
        }
        SendJournal journal(path);
        // The query differs from the one at the first opening, but the identity is the same, so
        // this returns the same mailing.
        const qint64 m = journal.OpenMailing(id, QStringLiteral("me@example.org"), QStringLiteral("Hi"),
                                             QStringLiteral("select 2"));
        const QList<JournalEntry> all = journal.Entries(m);
        // Three entries, not four: marking björn changed the entry that was listed as pending.
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].State, JournalState::Accepted);
        QCOMPARE(all[0].Reason, QStringLiteral("250 2.0.0 Ok: queued"));
        // Compared as UTC on both sides, so the result does not depend on the time zone of the
        // machine.
        QCOMPARE(all[0].Time, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(all[0].MessageId, QStringLiteral("<1@example.org>"));
        QCOMPARE(all[0].Lastname, QStringLiteral("Ødegård"));
        QCOMPARE(all[0].Info, QStringLiteral("it's; \"quoted\""));
        // An address outside ASCII finds its own entry (no second one): the key is matched as stored.
        QCOMPARE(all[1].Address, QStringLiteral("björn@example.org"));
        QCOMPARE(all[1].State, JournalState::Uncertain);
        QCOMPARE(all[2].State, JournalState::Pending);

        // Listing the recipients again keeps what they already have; the case of an address does not matter.
        journal.MarkPending(m, {entry(QStringLiteral("A@Example.org")), entry(QStringLiteral("d@example.org"))});
        QCOMPARE(journal.Entries(m, {JournalState::Accepted}).size(), 1);
        QCOMPARE(journal.Entries(m, {JournalState::Pending}).size(), 2);
        QCOMPARE(journal.Entries(m).size(), 4);
    }

    // A run's marks find their entries by row number: an entry another program stored anew
    // meanwhile (its row number now another entry's) is still marked, and only it.
    void markFindsItsEntryAfterTheRowsMoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        SendJournal journal(path);
        const qint64 m = journal.OpenMailing("moved", QStringLiteral("me@example.org"), QStringLiteral("Hi"), QString());
        journal.MarkPending(m, {entry(QStringLiteral("a@example.org")), entry(QStringLiteral("b@example.org")),
                                entry(QStringLiteral("c@example.org"))});
        // Marks one entry before the rows move, so that the journal has already worked with this
        // mailing when the file changes under it.
        journal.Mark(m, entry(QStringLiteral("b@example.org"), JournalState::Sending));
        // c's row number goes to x, and c comes back under a new one.
        const QString moved = sqlite(path, QStringLiteral("CREATE TEMP TABLE kept AS SELECT * FROM recipient WHERE key = 'c@example.org';"
                                                          "DELETE FROM recipient WHERE key = 'c@example.org';"
                                                          "INSERT INTO recipient (mailing, key, address, state) VALUES (%1, "
                                                          "'x@example.org', 'x@example.org', 'pending');"
                                                          "INSERT INTO recipient (mailing, key, address, firstname, lastname, info, state) "
                                                          "SELECT mailing, key, address, firstname, lastname, info, state FROM kept;")
                                                .arg(m));
        // Stops here with Python's message if the script did not run, as the marks below would
        // then prove nothing.
        QVERIFY2(!moved.startsWith(QLatin1String("failed")), qPrintable(moved));
        journal.Mark(m, entry(QStringLiteral("c@example.org"), JournalState::Accepted));
        journal.Mark(m, entry(QStringLiteral("a@example.org"), JournalState::Refused));
        // Sorted before the comparison because c now stands in another place. x has to be there
        // and still pending, b still sending.
        QStringList found;
        for (const JournalEntry &e : journal.Entries(m))
            found << e.Address.section(QLatin1Char('@'), 0, 0) + QLatin1Char(' ') + journalStateName(e.State);
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("a refused"), QStringLiteral("b sending"), QStringLiteral("c accepted"),
                                     QStringLiteral("x pending")}));
    }

    // A run writes its list as pending before it starts: a resume leaves every outcome, a run
    // anew makes its own recipients pending again and no others, also when an entry came into
    // the journal after the run read it.
    void listPendingBeforeTheRun_data()
    {
        // All rows start from the same journal: a accepted, b failed. The last column lists the
        // states after the run has written its list.
        QTest::addColumn<bool>("anew");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("entryCameMeanwhile");
        QTest::addColumn<QStringList>("states");
        const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // On a resume b stays failed and is not set back to pending; only c, which the journal did
        // not know, is added.
        QTest::newRow("resume") << false << abc << false
                                << QStringList{QStringLiteral("a accepted"), QStringLiteral("b failed"), QStringLiteral("c pending")};
        QTest::newRow("anew, the whole mailing") << true << QStringList{QStringLiteral("a"), QStringLiteral("b")} << false
                                                 << QStringList{QStringLiteral("a pending"), QStringLiteral("b pending")};
        QTest::newRow("anew, with a new recipient") << true << abc << false
                                                    << QStringList{QStringLiteral("a pending"), QStringLiteral("b pending"), QStringLiteral("c pending")};
        // Here b is in the mailing but not in the list, so its failure has to survive although the
        // run starts anew.
        QTest::newRow("anew, part of the mailing") << true << QStringList{QStringLiteral("a"), QStringLiteral("c")} << false
                                                   << QStringList{QStringLiteral("a pending"), QStringLiteral("b failed"), QStringLiteral("c pending")};
        // The list covers all that the journal held when the run read it. Resetting the whole
        // mailing in one go would look right from there, but would wipe out the accepted state of
        // x.
        QTest::newRow("anew, an entry came meanwhile") << true << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true
                                                       << QStringList{QStringLiteral("a pending"), QStringLiteral("b pending"), QStringLiteral("x accepted")};
    }

    // The order is the point of the test: outcomes of an earlier run are stored, the mailing reads
    // them, another connection may then add an entry, and only after that is the list marked as
    // pending.
    void listPendingBeforeTheRun()
    {
        QFETCH(bool, anew);
        QFETCH(QStringList, list);
        QFETCH(bool, entryCameMeanwhile);
        QFETCH(QStringList, states);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        MailingJob job;
        job.SenderAddress = QStringLiteral("me@example.org");
        job.Subject = QStringLiteral("Hi");
        job.MailText = QStringLiteral("text");
        // Must be made from the same fields as the job. With another identity the MailingJournal
        // would open an empty mailing and never see a and b.
        const QByteArray id = SendJournal::Identity(job.SenderAddress, job.Subject, job.MailText, QString());
        const QDateTime sent(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        {
            SendJournal earlier(path);
            const qint64 m = earlier.OpenMailing(id, job.SenderAddress, job.Subject, QString());
            JournalEntry a = entry(QStringLiteral("a@example.org"), JournalState::Accepted);
            a.Time = sent;
            a.MessageId = QStringLiteral("<1@example.org>");
            earlier.Mark(m, a);
            JournalEntry b = entry(QStringLiteral("b@example.org"), JournalState::Failed);
            b.Reason = QStringLiteral("554 no");
            earlier.Mark(m, b);
        }
        // The domain is written with a capital E, while the stored entries have it in lower case,
        // so each recipient has to find the earlier entry regardless of case.
        for (const QString &name : list)
            job.Recipients << TestSupport::person(name.toUpper(), QStringLiteral("L"), name + QStringLiteral("@Example.org"));
        SendJournal journal(path);
        MailingJournal mailing(journal, job);
        if (entryCameMeanwhile) {
            // A second journal object on the same file, so what the mailing read a moment ago is
            // now out of date.
            SendJournal other(path);
            other.Mark(mailing.Mailing(), entry(QStringLiteral("x@example.org"), JournalState::Accepted));
        }
        mailing.MarkPending(job.Recipients, anew);
        QStringList found;
        for (const JournalEntry &e : journal.Entries(mailing.Mailing())) {
            found << e.Address.section(QLatin1Char('@'), 0, 0).toLower() + QLatin1Char(' ') + journalStateName(e.State);
            // A reason, time or message id left on a pending entry would make it look as if it had
            // already been tried in this run.
            if (e.State == JournalState::Pending) {
                // Nothing of an earlier outcome stays with a pending entry.
                QVERIFY(e.Reason.isEmpty());
                QVERIFY(!e.Time.isValid());
                QVERIFY(e.MessageId.isEmpty());
            }
        }
        found.sort();
        QCOMPARE(found, states);
    }

    // Each row is compared with one fixed letter and changes at most one thing in it, apart from
    // the last, which moves a character between two fields.
    void identity_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("attachment");
        QTest::addColumn<bool>("same");
        // The attachment has the same bytes as the base letter's but another file name, so its
        // content counts and not its path.
        QTest::newRow("same letter") << "me@example.org" << "Hi" << "Dear %%NAME%%" << QByteArray("pdf") << true;
        QTest::newRow("sender in other case") << "ME@example.org" << "Hi" << "Dear %%NAME%%" << QByteArray("pdf") << true;
        QTest::newRow("other sender") << "you@example.org" << "Hi" << "Dear %%NAME%%" << QByteArray("pdf") << false;
        QTest::newRow("other subject") << "me@example.org" << "Hi!" << "Dear %%NAME%%" << QByteArray("pdf") << false;
        QTest::newRow("changed text") << "me@example.org" << "Hi" << "Dear %%NAME%%," << QByteArray("pdf") << false;
        QTest::newRow("changed attachment") << "me@example.org" << "Hi" << "Dear %%NAME%%" << QByteArray("pdf2") << false;
        // A null QByteArray stands for a letter without an attachment; the test then passes an
        // empty path instead of a file.
        QTest::newRow("no attachment") << "me@example.org" << "Hi" << "Dear %%NAME%%" << QByteArray() << false;
        // Field boundaries count: moving text from subject to body is another mailing.
        QTest::newRow("shifted fields") << "me@example.org" << "HiD" << "ear %%NAME%%" << QByteArray("pdf") << false;
    }
    void identity()
    {
        QFETCH(QString, sender);
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QByteArray, attachment);
        QFETCH(bool, same);
        QTemporaryDir dir;
        // A QVERIFY that fails in here returns from the lambda only, but the test is still
        // recorded as failed.
        auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(QStringLiteral("base.pdf"), "pdf");
        write(QStringLiteral("other.pdf"), attachment);
        const QByteArray base = SendJournal::Identity(QStringLiteral("me@example.org"), QStringLiteral("Hi"),
                                                      QStringLiteral("Dear %%NAME%%"), dir.filePath(QStringLiteral("base.pdf")));
        // The file other.pdf is written in any case; for a null attachment its path is just not
        // passed on.
        const QByteArray other = SendJournal::Identity(sender, subject, text,
                                                       attachment.isNull() ? QString() : dir.filePath(QStringLiteral("other.pdf")));
        QCOMPARE(base == other, same);
    }

    // The attachment is part of the identity, so one that cannot be read must stop the run.
    // Counting it as absent would give another identity, and people who already had the letter
    // would look new.
    void unreadableAttachmentIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(EFOpenError, SendJournal::Identity(QStringLiteral("me@example.org"), QStringLiteral("Hi"),
                                                                   QStringLiteral("x"), QStringLiteral("/nonexistent/file.pdf")));
    }

    // The journal holds names and addresses of recipients, so only its owner may read it. With the
    // common umask of 022 a file created without special care would end up as 0644 and fail here.
    void fileIsPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        SendJournal journal(path);
        journal.OpenMailing("x", QStringLiteral("me@example.org"), QStringLiteral("s"), QString());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask removes the file type bits from the mode: 0100600 & 0777 gives 0600.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    // A file that is no database has to be reported as a journal error, not replaced by a new
    // journal, since the file may be something its owner still needs.
    void garbageFileIsReportedAndKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        const QByteArray garbage(4096, 'x');
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        // The object is declared inside the macro, so the exception is expected from the
        // constructor itself.
        QVERIFY_THROWS_EXCEPTION(EJournalError, SendJournal journal(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
    }

    // The two entries hold what is hard for CSV: commas, quotes, letters outside ASCII and a line
    // break inside a field.
    void failureReportReadsBackWithPythonCsv()
    {
        JournalEntry refused = entry(QStringLiteral("bob@example.org"), JournalState::Refused);
        refused.Firstname = QStringLiteral("Bob, \"the\" builder");
        refused.Reason = QStringLiteral("550 5.1.1 <bob@example.org>: Recipient address rejected");
        refused.Time = QDateTime(QDate(2026, 12, 1), QTime(10, 0, 5), Qt::UTC);
        JournalEntry uncertain = entry(QStringLiteral("x@example.org"), JournalState::Uncertain);
        uncertain.Info = QStringLiteral("line one\nline two");
        const QByteArray csv = FailureReport::Csv({refused, uncertain});

        QProcess python;
        // Reads raw bytes and decodes them as UTF-8, so the locale that Python runs under has no
        // influence. newline='' keeps the line breaks as they were written.
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, io, json, sys; "
                                     "print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.buffer.read().decode('utf-8'), newline='')))))")});
        QVERIFY(python.waitForStarted());
        python.write(csv);
        // Python reads to the end of its input, so without this it would wait and
        // waitForFinished() would run into its time-out.
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished());
        QCOMPARE(python.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        // The header and two entries. The line break in the info field must not split its row in
        // two.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toArray().first().toString(), QStringLiteral("address"));
        const QJsonArray bob = rows[1].toArray();
        // The columns are address, first name, last name, info, state, reason and time, which is
        // where the indexes below come from.
        QCOMPARE(bob.size(), 7);
        QCOMPARE(bob[1].toString(), refused.Firstname);
        QCOMPARE(bob[2].toString(), QStringLiteral("Ødegård"));
        QCOMPARE(bob[4].toString(), QStringLiteral("refused"));
        QCOMPARE(bob[5].toString(), refused.Reason);
        QCOMPARE(bob[6].toString(), QStringLiteral("2026-12-01T10:00:05Z"));
        QCOMPARE(rows[2].toArray()[3].toString(), uncertain.Info);
        QCOMPARE(rows[2].toArray()[4].toString(), QStringLiteral("uncertain"));
    }

    // A name or reply that a spreadsheet would run as a formula arrives as text; the file is the owner's.
    void failureReportFieldsStayText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cell");
        // An apostrophe in front makes a spreadsheet show the cell as text. This value also has
        // quotes and a comma, so the prefix has to work together with CSV quoting.
        QTest::newRow("equals") << "=HYPERLINK(\"https://evil.example\",\"x\")" << "'=HYPERLINK(\"https://evil.example\",\"x\")";
        QTest::newRow("plus") << "+1+cmd|' /C calc'!A0" << "'+1+cmd|' /C calc'!A0";
        QTest::newRow("minus") << "-2+3" << "'-2+3";
        QTest::newRow("at") << "@SUM(1+1)" << "'@SUM(1+1)";
        // The first character alone decides: a leading tab or carriage return gets the apostrophe
        // too, although the equals sign comes second.
        QTest::newRow("tab") << "\t=1" << "'\t=1";
        QTest::newRow("carriage return") << "\r=1" << "'\r=1";
        // An equals sign further in is harmless, and an empty field stays empty instead of turning
        // into a lone apostrophe.
        QTest::newRow("plain") << "Anna = Ann" << "Anna = Ann";
        QTest::newRow("empty") << "" << "";
    }

    // The value is put into both the first name and the reason, because one comes from the user's
    // data and the other from a mail server.
    void failureReportFieldsStayText()
    {
        QFETCH(QString, value);
        QFETCH(QString, cell);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("failures.csv"));
        JournalEntry e = entry(QStringLiteral("x@example.org"), JournalState::Refused);
        e.Firstname = value;
        e.Reason = value;
        // With this mask a file created the usual way would get 0666 & ~022 = 0644, so 0600 can
        // only come from Save(). The mask belongs to the whole process and is therefore put back
        // right after.
        const mode_t before = ::umask(022);
        FailureReport::Save(path, {e});
        ::umask(before);
        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        QProcess python;
        // newline='' matters for the carriage return row: with Python's usual translation the
        // character would arrive as a line feed and the comparison would fail.
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f))))\n"),
                      path});
        QVERIFY(python.waitForFinished());
        QCOMPARE(python.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].toArray()[1].toString(), cell);
        QCOMPARE(rows[1].toArray()[5].toString(), cell);
        // The address starts with a letter and comes through without an apostrophe.
        QCOMPARE(rows[1].toArray()[0].toString(), QStringLiteral("x@example.org"));
    }
};

// No display is needed, but the tests that start Python rely on the QCoreApplication created here.
QTEST_GUILESS_MAIN(TestSendJournal)
#include "test_sendjournal.moc"
