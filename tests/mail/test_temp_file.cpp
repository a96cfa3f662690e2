// The temporary message file: open, readable through its path, and without a name in
// the temporary folder from the moment it exists.
#include "core/mail/TempFileStream.h"
#include "core/platform/Exceptions.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the system's temporary folder at a fresh folder of its own while it lives.
class PrivateTempFolder
{
public:
    PrivateTempFolder() : m_saved(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(m_dir.path())); }
    ~PrivateTempFolder() { qputenv("TMPDIR", m_saved); }
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

} // namespace

class TestTempFile : public QObject
{
    Q_OBJECT
private slots:
    void hasNoNameWhileOpen();
    void folderUnusable();
};

void TestTempFile::hasNoNameWhileOpen()
{
    PrivateTempFolder folder;
    const QByteArray text = "From: a@example.org\r\n\r\nthe whole personal message\r\n";
    {
        TempFileStream stream;
        QVERIFY(stream.isOpen());
        QCOMPARE(stream.write(text), text.size());
        QVERIFY(stream.flush());
        // Asking for the path must not give the file a name either.
        const QString path = stream.FileName();
        QCOMPARE(stream.fileName(), path);
        QVERIFY(folder.entries().isEmpty());
        struct stat status {};
        QCOMPARE(::fstat(stream.handle(), &status), 0);
        QCOMPARE(status.st_nlink, nlink_t(0));
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        // The path reaches the same file: read back and shortened through it.
        QFile copy(path);
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.errorString()));
        QCOMPARE(copy.readAll(), text);
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), 4), 0);
        QCOMPARE(stream.size(), qint64(4));
        QVERIFY(stream.seek(0));
        QCOMPARE(stream.readAll(), text.left(4));
        stream.close();
        QVERIFY(stream.FileName().isEmpty());
    }
    QVERIFY(folder.entries().isEmpty());
}

void TestTempFile::folderUnusable()
{
    // A file where the folder should be: nothing can be created below it, not even by root.
    PrivateTempFolder folder;
    QFile plain(folder.path() + QStringLiteral("/plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    qputenv("TMPDIR", QFile::encodeName(plain.fileName()));
    QVERIFY_THROWS_EXCEPTION(EFCreateError, TempFileStream());
    QCOMPARE(folder.entries(), QStringList{QStringLiteral("plain")});
}

QTEST_GUILESS_MAIN(TestTempFile)
#include "test_temp_file.moc"
