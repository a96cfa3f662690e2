#include "core/mail/EncodeBase64.h"
#include "core/mail/QuotedPrintable.h"
#include "core/mail/TempFileStream.h"
#include "core/platform/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

class TestEncoders : public QObject
{
    Q_OBJECT
private slots:
    void quotedPrintable_data();
    void quotedPrintable();
    void quotedPrintableAppendsAndStartsAtPosition();
    void paragraphTooLarge();
    void quotedPrintableLeavesTheEventLoopAlone();
    void mailLinesAreStuffed();
    void base64_data();
    void base64();
    void base64Lines();
    void tempFileStream();
};

namespace {

QByteArrayList encodeQp(const QByteArray &source)
{
    QBuffer buffer;
    buffer.setData(source);
    buffer.open(QIODevice::ReadOnly);
    QByteArrayList lines;
    QuotedPrintable(buffer, lines).EncodeLines();
    return lines;
}

QByteArray letters(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += char('a' + i % 26);
    return out;
}

} // namespace

void TestEncoders::quotedPrintable_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::newRow("abc CR LF") << QByteArray("abc\r\n") << QByteArrayList{"abc"};
    QTest::newRow("abc CR LF CR LF") << QByteArray("abc\r\n\r\n") << QByteArrayList{"abc", ""};
    QTest::newRow("LF CR is one break") << QByteArray("a\n\rb") << QByteArrayList{"a", "b"};
    QTest::newRow("LF LF keeps the empty line") << QByteArray("a\n\nb") << QByteArrayList{"a", "", "b"};
    QTest::newRow("CR CR keeps the empty line") << QByteArray("a\r\rb") << QByteArrayList{"a", "", "b"};
    QTest::newRow("last byte LF is data") << QByteArray("a\nb\n") << QByteArrayList{"a", "b=0A"};
    QTest::newRow("empty source") << QByteArray() << QByteArrayList{""};
    QTest::newRow("64 bytes not cut") << letters(64) << QByteArrayList{letters(64)};
    QTest::newRow("65 bytes no blank") << letters(65) << QByteArrayList{letters(65) + "=", ""};
    QByteArray blank40 = letters(100);
    blank40[40] = ' ';
    QTest::newRow("blank at 40") << blank40 << QByteArrayList{blank40.left(40) + "=", blank40.mid(40)};
    QByteArray blank65 = letters(70);
    blank65[65] = ' ';
    QTest::newRow("blank at 65") << blank65 << QByteArrayList{blank65.left(65) + "=", blank65.mid(65)};
    QTest::newRow("65 bytes of 228")
        << QByteArray(65, '\xE4') << QByteArrayList{QByteArray("=E4").repeated(65) + "=", ""};
    QTest::newRow("escapes") << QByteArray("t\tx=y\x7F\x01\xFF \r\n", 11)
                             << QByteArrayList{"t=09x=3Dy=7F=01=FF "};
    QTest::newRow("tab at end") << QByteArray("a\t\r\nb") << QByteArrayList{"a=09", "b"};
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArrayList{"a=00b"};
    QTest::newRow("leading dot unchanged") << QByteArray(".x\r\n") << QByteArrayList{".x"};
}

void TestEncoders::quotedPrintable()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(encodeQp(source), expected);
}

void TestEncoders::quotedPrintableAppendsAndStartsAtPosition()
{
    QBuffer buffer;
    buffer.setData("skip|one\r\ntwo\r\n");
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(5);
    QByteArrayList lines{"kept"};
    QuotedPrintable(buffer, lines).EncodeLines();
    QCOMPARE(lines, (QByteArrayList{"kept", "one", "two"}));
    QVERIFY(buffer.atEnd());
}

void TestEncoders::paragraphTooLarge()
{
    QCOMPARE(encodeQp(QByteArray(24575, 'a')).size(), 24575 / 65 + 1);
    QBuffer buffer;
    buffer.setData("first\r\n" + QByteArray(24576, 'a') + "\r\nlast");
    buffer.open(QIODevice::ReadOnly);
    QByteArrayList lines;
    try {
        QuotedPrintable(buffer, lines).EncodeLines();
        QFAIL("no exception");
    } catch (const Exception &error) {
        QCOMPARE(error.message(), QStringLiteral("Paragraph is too large"));
    }
    QCOMPARE(lines, QByteArrayList{"first"});
}

void TestEncoders::quotedPrintableLeavesTheEventLoopAlone()
{
    // The encoder is a plain function: no event of the caller's thread runs inside it.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();
    QByteArray text;
    for (int i = 0; i < 200000; ++i)
        text += "some text with = signs and \xE4 letters\r\n";
    QByteArray out;
    QuotedPrintable::EncodeToMailLines(out, text.constData(), text.size());
    QCOMPARE(ticks, 0);
    QVERIFY(!out.isEmpty());
}

void TestEncoders::mailLinesAreStuffed()
{
    QByteArray out;
    const QByteArray source = ".\r\n.a\r\nb.\r\n";
    QuotedPrintable::EncodeToMailLines(out, source.constData(), source.size());
    QCOMPARE(out, QByteArray("..\r\n..a\r\nb.\r\n"));
}

void TestEncoders::base64_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("YWJj");
    QTest::newRow("ab") << QByteArray("ab") << QByteArray("YWI=");
    QTest::newRow("a") << QByteArray("a") << QByteArray("YQ==");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("high bits") << QByteArray("\xFF\xFE\xFD\x00", 4) << QByteArray("//79AA==");
    QByteArray all57(57, '\0');
    for (int i = 0; i < 57; ++i)
        all57[i] = char(i * 4 + 3);
    QTest::newRow("57 bytes") << all57 << all57.toBase64();
}

void TestEncoders::base64()
{
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, expected);
    QCOMPARE(EncodeBase64(block), expected);
}

void TestEncoders::base64Lines()
{
    QByteArray data(57 * 3 + 5, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    for (const int size : {0, 5, 57, 58, 57 * 3 + 5}) {
        QByteArray out = "x";
        AppendBase64Lines(out, data.constData(), size);
        QByteArray expected = "x";
        for (int start = 0;; start += 57) {
            const QByteArray chunk = data.mid(start, std::min(57, size - start));
            expected += EncodeBase64(chunk) + "\r\n";
            if (chunk.size() < 57)
                break;
        }
        QCOMPARE(out, expected);
    }
}

void TestEncoders::tempFileStream()
{
    // Two streams are two files, each empty, private (0600) and nameless on disk
    // (test_temp_file looks at the folder itself).
    TempFileStream first;
    TempFileStream second;
    struct stat a {};
    struct stat b {};
    QCOMPARE(::fstat(first.handle(), &a), 0);
    QCOMPARE(::fstat(second.handle(), &b), 0);
    QVERIFY(a.st_ino != b.st_ino || a.st_dev != b.st_dev);
    QCOMPARE(a.st_nlink, nlink_t(0));
    QCOMPARE(a.st_mode & 0777, mode_t(0600));
    QCOMPARE(first.size(), qint64(0));
    QVERIFY(first.FileName() != second.FileName());
    QCOMPARE(QFileInfo(first.FileName()).size(), qint64(0));
    QCOMPARE(first.write("hello"), qint64(5));
    QVERIFY(first.seek(0));
    QCOMPARE(first.readAll(), QByteArray("hello"));
    QCOMPARE(second.size(), qint64(0));
}

QTEST_GUILESS_MAIN(TestEncoders)
#include "test_encoders.moc"
