/*
 * Checks reading, number parsing and writing of INI files against exact text and bytes. Each case
 * writes a small file into a temporary folder, lets IniFile work on it, and compares either the
 * value returned or the complete file afterwards. Reading is lenient and falls back to the
 * caller's default, while writing has to leave the other lines untouched and raises
 * EIniFileException when the file cannot be written.
 */
#include "core/platform/Exceptions.h"
#include "core/platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The profile-function semantics of the INI layer.
class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The counter gives every call a file of its own (f1.ini, f2.ini and so on), so no row sees
    // what another one wrote. qFatal ends the whole program, since no result would mean anything
    // without the fixture.
    QString fileWith(const QByteArray &content)
    {
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("f%1.ini").arg(++n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture");
        f.write(content);
        return path;
    }

    // The "<missing>" text keeps an unreadable file apart from an empty one when the bytes are
    // compared.
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    // Rows that expect "<default>" check the fallback: read() passes that same text as the
    // default.
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString dflt = QStringLiteral("<default>");
        Q_UNUSED(dflt)
        QTest::newRow("plain") << QByteArray("[S]\nk=v\n") << "S" << "k" << "v";
        QTest::newRow("section case") << QByteArray("[LOGWINDOW]\nLeft=5\n") << "Logwindow" << "Left" << "5";
        QTest::newRow("key case") << QByteArray("[S]\nSERVER=mx\n") << "S" << "server" << "mx";
        // Blanks around the key and around the value are dropped, those inside the value are kept.
        QTest::newRow("trimmed") << QByteArray("[S]\n  k  =   v w   \n") << "S" << "k" << "v w";
        // One pair of equal quotes is taken off, and the blanks inside it survive. The next row
        // shows that outer blanks go first, as the quotes there are not at the ends of the raw
        // value.
        QTest::newRow("double quotes") << QByteArray("[S]\nk=\" v \"\n") << "S" << "k" << " v ";
        QTest::newRow("single quotes") << QByteArray("[S]\nk=  'v'  \n") << "S" << "k" << "v";
        QTest::newRow("unmatched quotes kept") << QByteArray("[S]\nk='v\"\n") << "S" << "k" << "'v\"";
        // The key exists, so its empty value is the answer; only a missing key or section gives
        // the default.
        QTest::newRow("empty value is not default") << QByteArray("[S]\nk=\n") << "S" << "k" << "";
        QTest::newRow("missing key") << QByteArray("[S]\nother=1\n") << "S" << "k" << "<default>";
        QTest::newRow("missing section") << QByteArray("[T]\nk=1\n") << "S" << "k" << "<default>";
        // The search has to stop at the next section header, or the k of [T] would be found.
        QTest::newRow("key of next section") << QByteArray("[S]\na=1\n[T]\nk=2\n") << "S" << "k" << "<default>";
        QTest::newRow("first of duplicates") << QByteArray("[S]\nk=1\nk=2\n") << "S" << "k" << "1";
        QTest::newRow("CR LF") << QByteArray("[S]\r\nk=v\r\n") << "S" << "k" << "v";
        QTest::newRow("no final line end") << QByteArray("[S]\nk=v") << "S" << "k" << "v";
        QTest::newRow("line without equals skipped") << QByteArray("[S]\ngarbage\nk=v\n") << "S" << "k" << "v";
        // Only the first equals sign separates key and value.
        QTest::newRow("value with equals") << QByteArray("[S]\nk=a=b\n") << "S" << "k" << "a=b";
        // Reading returns 1023 of the 1500 characters. Writing has no such cut, see "written
        // whole" below.
        QTest::newRow("cut at 1023") << (QByteArray("[S]\nk=") + QByteArray(1500, 'x') + "\n") << "S" << "k"
                                     << QString(1023, QLatin1Char('x'));
        // The single byte \xfc is not valid UTF-8 and is read as Windows-1252; the next row has
        // the same letter as the valid UTF-8 pair \xc3\xbc.
        QTest::newRow("windows-1252 value") << QByteArray("[S]\nk=M\xfcller\n") << "S" << "k"
                                            << QString::fromUtf8("Müller");
        QTest::newRow("utf-8 value") << QByteArray("[S]\nk=M\xc3\xbcller\n") << "S" << "k"
                                     << QString::fromUtf8("Müller");
        // The explicit length 4 is needed because the literal begins with a zero byte, where a
        // plain conversion would stop. The last line, z, has neither an equals sign nor a line
        // end.
        QTest::newRow("binary and long lines around")
            << (QByteArray("\x00\x01\xff\n", 4) + QByteArray(100000, 'y') + "\n[S]\r\nk=v\nz") << "S" << "k" << "v";
    }

    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const IniFile ini(fileWith(content));
        QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    }

    void missingFileGivesDefaults()
    {
        const IniFile ini(m_dir.filePath(QStringLiteral("absent.ini")));
        QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
        // Reading must not create the file.
        QVERIFY(!QFile::exists(ini.fileName()));
    }

    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "42" << 42;
        QTest::newRow("negative") << "-7" << -7;
        QTest::newRow("plus") << "+7" << 7;
        // 1 * 16 + 15 = 31; the prefix is accepted in either case.
        QTest::newRow("hex") << "0x1F" << 31;
        QTest::newRow("hex upper") << "0X10" << 16;
        // From here on -1 is the default passed by integers(). Text that is not a number to its
        // end is refused as a whole, so "12px" does not give 12.
        QTest::newRow("bare 0x") << "0x" << -1;
        QTest::newRow("not a number") << "12px" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void integers()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(IniFile::parseInteger(text, -1), expected);
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        // A null QByteArray tells write() to start without a file, so this row also checks that
        // the file is created.
        QTest::newRow("new file") << QByteArray() << "S" << "k" << "v" << QByteArray("[S]\nk=v\n");
        QTest::newRow("in place") << QByteArray("[S]\na=1\nk=old\nb=2\n") << "S" << "k" << "new"
                                  << QByteArray("[S]\na=1\nk=new\nb=2\n");
        // The header keeps its spelling, but the key line is written anew with the caller's: K=old
        // becomes k=new.
        QTest::newRow("in place, other case") << QByteArray("[s]\nK=old\n") << "S" << "k" << "new"
                                              << QByteArray("[s]\nk=new\n");
        // The new key goes right after the last entry, before the blank line that separates the
        // sections.
        QTest::newRow("end of section") << QByteArray("[S]\na=1\n\n[T]\nx=1\n") << "S" << "k" << "v"
                                        << QByteArray("[S]\na=1\nk=v\n\n[T]\nx=1\n");
        // The last line has no line end, so one must be added first, or the header would be joined
        // to x=1.
        QTest::newRow("new section at end") << QByteArray("[T]\nx=1") << "S" << "k" << "v"
                                            << QByteArray("[T]\nx=1\n[S]\nk=v\n");
        QTest::newRow("CR LF kept") << QByteArray("[S]\r\na=1\r\n") << "S" << "k" << "v"
                                    << QByteArray("[S]\r\na=1\r\nk=v\r\n");
        // Each break becomes one blank, with CR LF counted as one. Written as they are, the breaks
        // would split the entry into several lines.
        QTest::newRow("line break in value") << QByteArray() << "S" << "k" << "a\r\nb\nc"
                                             << QByteArray("[S]\nk=a b c\n");
        QTest::newRow("foreign lines kept") << QByteArray("junk\x01\xfe\n[S]\nnoequals\nk=1\n") << "S" << "k" << "2"
                                            << QByteArray("junk\x01\xfe\n[S]\nnoequals\nk=2\n");
        QTest::newRow("written whole") << QByteArray() << "S" << "k" << QString(1500, QLatin1Char('q'))
                                       << (QByteArray("[S]\nk=") + QByteArray(1500, 'q') + "\n");
    }

    void write()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        // Tests isNull rather than isEmpty: null stands for "no file yet" and gets a new name,
        // other content is written out first.
        const QString path = content.isNull() ? m_dir.filePath(QStringLiteral("new%1.ini").arg(qrand16()))
                                              : fileWith(content);
        IniFile ini(path);
        ini.writeString(section, key, value);
        QCOMPARE(contents(path), expected);
    }

    void keysAreNeverDeleted()
    {
        const QString path = fileWith("[Sql]\n1=A\n2=B\n3=C\n");
        IniFile ini(path);
        ini.writeString(QStringLiteral("Sql"), QStringLiteral("1"), QStringLiteral("X"));
        QCOMPARE(contents(path), QByteArray("[Sql]\n1=X\n2=B\n3=C\n"));
    }

    void readOnlyFileRaisesAndKeepsContent()
    {
        // A file without write permission stays read-only even for root.
        const QString path = fileWith("[S]\nk=1\n");
        // Root could open the file for writing despite this mode, so the refusal cannot rest on a
        // failed open alone.
        chmod(QFile::encodeName(path).constData(), 0444);
        IniFile ini(path);
        try {
            ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
            QFAIL("no exception");
        } catch (const EIniFileException &e) {
            QCOMPARE(e.message(), QStringLiteral("Unable to write to %1").arg(path));
        }
        QCOMPARE(contents(path), QByteArray("[S]\nk=1\n"));
    }

    void uncreatableFileRaises()
    {
        // The would-be parent is a regular file, so nothing can be created below it, whoever runs
        // the test.
        const QString path = fileWith("not a folder") + QStringLiteral("/settings.ini");
        IniFile ini(path);
        QVERIFY_THROWS_EXCEPTION(EIniFileException,
                                 ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2")));
    }

private:
    // Counts up from 1, so each path made from it is new within the run.
    static int qrand16()
    {
        static int n = 0;
        return ++n;
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
