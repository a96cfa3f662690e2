// MessageBuffer: a message text in memory up to its limit, in a nameless temporary file
// beyond it, the same bytes either way.

#include "core/mail/MessageBuffer.h"
#include "core/mail/TempFileStream.h"
#include "core/platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TestMessageBuffer : public QObject
{
    Q_OBJECT
private slots:
    void textMovesToAFileBeyondTheLimit_data();
    void textMovesToAFileBeyondTheLimit();
    void failedFileLosesNothingSilently();
};

void TestMessageBuffer::textMovesToAFileBeyondTheLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QList<int>>("writes"); // sizes of the writes, in order
    QTest::addColumn<bool>("inFile");
    QTest::newRow("small text stays in memory") << qint64(4096) << QList<int>{100, 2000} << false;
    QTest::newRow("exactly the limit stays") << qint64(4096) << QList<int>{4000, 96} << false;
    QTest::newRow("one byte more moves") << qint64(4096) << QList<int>{4000, 97} << true;
    QTest::newRow("one write past the limit") << qint64(4096) << QList<int>{10000} << true;
    QTest::newRow("moves, then grows in the file") << qint64(1000) << QList<int>{900, 900, 5000, 3} << true;
    QTest::newRow("limit 0: the file from the start") << qint64(0) << QList<int>{1} << true;
}

void TestMessageBuffer::textMovesToAFileBeyondTheLimit()
{
    QFETCH(qint64, limit);
    QFETCH(QList<int>, writes);
    QFETCH(bool, inFile);
    // A temporary folder of this test's own: other tests' files come and go in the shared one.
    QTemporaryDir folder;
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    const auto restore = qScopeGuard([&] { hadTmp ? qputenv("TMPDIR", savedTmp) : qunsetenv("TMPDIR"); });
    const int filesBefore = int(QDir(QDir::tempPath()).entryList(QDir::Files).size());
    QCOMPARE(filesBefore, 0);
    MessageBuffer buffer(limit);
    QByteArray expected;
    for (int size : writes) {
        QByteArray chunk(size, char('a' + expected.size() % 26));
        QCOMPARE(buffer.write(chunk), qint64(size));
        expected += chunk;
    }
    QCOMPARE(buffer.File() != nullptr, inFile);
    if (inFile)
        QVERIFY(qobject_cast<TempFileStream *>(buffer.File()));
    QCOMPARE(buffer.size(), qint64(expected.size()));
    QVERIFY(buffer.seek(0));
    QCOMPARE(buffer.readAll(), expected);
    // Read from the middle, as a sender would after a partial block.
    QVERIFY(buffer.seek(expected.size() / 2));
    QCOMPARE(buffer.read(7), expected.mid(expected.size() / 2, 7));
    // The file has no name in the temporary folder.
    QCOMPARE(int(QDir(QDir::tempPath()).entryList(QDir::Files).size()), filesBefore);
}

void TestMessageBuffer::failedFileLosesNothingSilently()
{
    // A file that cannot be made is an error at the write that needs it, not a lost text.
    MessageBuffer buffer(10, []() -> std::unique_ptr<QIODevice> { throw EFCreateError(QStringLiteral("/nowhere/msXXXXXX")); });
    QCOMPARE(buffer.write("0123456789"), qint64(10));
    QVERIFY_THROWS_EXCEPTION(EFCreateError, buffer.write("x"));
    QVERIFY(buffer.seek(0));
    QCOMPARE(buffer.readAll(), QByteArray("0123456789"));
}

QTEST_GUILESS_MAIN(TestMessageBuffer)
#include "test_message_buffer.moc"
