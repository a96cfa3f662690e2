// The "DKIM" section of the settings file and the dialog's "Signing" page.
#include "core/settings/Settings.h"
#include "core/settings/SettingsFile.h"
#include "gui/config/SigningPage.h"
#include "gui/config/ConfigDialog.h"
#include "gui/platform/MessageBox.h"

#include "DkimCheck.h"
#include "RecordingOwner.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A missing or unreadable file gives an empty array, so a contains check on it finds no section
// and raises no error of its own.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The key files are made once, in initTestCase, and shared by the tests below, so a test that
// changes one must put it back before it returns.
class TestSigningSettings : public QObject
{
    Q_OBJECT

    DkimCheck m_keys;
    QString m_rsa;
    QString m_weak;

private slots:
    void initTestCase()
    {
        MessageBox::setTestMode(true);
        m_rsa = m_keys.makeKey(DkimCheck::Key::Rsa2048, QStringLiteral("rsa.pem"));
        m_weak = m_keys.makeKey(DkimCheck::Key::Rsa1024, QStringLiteral("weak.pem"));
        // When initTestCase fails, Qt Test runs none of the test functions, so they can rely on
        // both key paths.
        QVERIFY(!m_rsa.isEmpty() && !m_weak.isEmpty());
    }

    // The section comes back as written; a file that never signed gains no section.
    void theSectionRoundTrips()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lettrovia.ini"));
        SettingsFile file(path);
        // The temporary folder is still empty here: this writes back what reading an absent file
        // gives, which must not bring a section with it.
        file.writeSettings(file.readSettings());
        QVERIFY(!bytesOf(path).contains("DKIM"));
        MailSettings mail = file.readSettings();
        mail.Dkim = {QStringLiteral("example.org"), QStringLiteral("mail2026"), m_rsa};
        file.writeSettings(mail);
        // Either line ending will do. The match stops at "KeyFile=", and the path itself is
        // checked by the comparison of the whole settings below.
        QVERIFY(bytesOf(path).contains("[DKIM]\r\nDomain=example.org\r\nSelector=mail2026\r\nKeyFile=")
                || bytesOf(path).contains("[DKIM]\nDomain=example.org\nSelector=mail2026\nKeyFile="));
        QCOMPARE(file.readSettings(), mail);
        // Switched off again: the keys stay, empty.
        mail.Dkim = {};
        // The file still holds the values of the first write, so the empty ones have to replace
        // them; if they were skipped, the old domain and key would be read back.
        file.writeSettings(mail);
        QCOMPARE(file.readSettings().Dkim, DkimSettings());
    }

    // The page shows the record to publish, its key the one openssl derives from the file.
    void thePageShowsTheRecordToPublish()
    {
        // InForce is what the dialog shows at its start; Taken collects the settings that its OK
        // button hands over.
        RecordingOwner owner;
        owner.InForce.Server = QStringLiteral("mx.example.org");
        owner.InForce.Datasource = QStringLiteral("TestSQLite");
        owner.InForce.Dkim = {QStringLiteral("example.org"), QStringLiteral("mail2026"), m_rsa};
        ConfigDialog d;
        d.setOwner(&owner);
        d.show();
        auto *page = d.findChild<SigningPage *>(QStringLiteral("TabSigning"));
        QVERIFY(page);
        QCOMPARE(d.tabPages->tabText(d.tabPages->indexOf(page)), QStringLiteral("Signing"));

        QProcess openssl;
        // Needs the openssl program on the search path. It writes the public half of the key as
        // DER, whose base64 form is what the record carries after "p=".
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"), m_rsa, QStringLiteral("-pubout"),
                                                  QStringLiteral("-outform"), QStringLiteral("DER")});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        const QString publicKey = QString::fromLatin1(openssl.readAllStandardOutput().toBase64());
        QCOMPARE(page->memDkimRecord->toPlainText(),
                 QStringLiteral("mail2026._domainkey.example.org. IN TXT \"v=DKIM1; k=rsa; p=%1\"").arg(publicKey));
        d.btnOk->click();
        QCOMPARE(owner.Taken.size(), 1);
        // Nothing was edited on the page, so OK has to give back the very settings the dialog
        // started with.
        QCOMPARE(owner.Taken.first().Dkim, owner.InForce.Dkim);
    }

    // A key that cannot sign keeps the dialog open on its page with the reason; one that others
    // can read is taken with a warning on the page.
    void keysThatCannotSign_data()
    {
        // The key column holds a word that the test turns into a path. The status text must appear
        // on the page in each row, and also in the message box when the key is refused.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exposed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("status");
        QTest::newRow("weak") << QStringLiteral("weak") << false << false << QStringLiteral("1024 bits");
        QTest::newRow("missing") << QStringLiteral("missing") << false << false << QStringLiteral("cannot be read");
        QTest::newRow("readable by others") << QStringLiteral("rsa") << true << true << QStringLiteral("other users");
    }
    void keysThatCannotSign()
    {
        QFETCH(QString, key);
        QFETCH(bool, exposed);
        QFETCH(bool, taken);
        QFETCH(QString, status);
        // Any word but "weak" and "rsa" gives a path that was never created: "missing" becomes the
        // path of rsa.pem with ".gone" behind it.
        const QString file = key == QLatin1String("weak") ? m_weak : key == QLatin1String("rsa") ? m_rsa : m_rsa + QStringLiteral(".gone");
        if (exposed)
            QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Runs on every way out, also when a failed check returns early, so the shared key is back
        // to owner-only access for whatever uses it next.
        const auto restore = qScopeGuard([file] { QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
        RecordingOwner owner;
        owner.InForce.Server = QStringLiteral("mx.example.org");
        owner.InForce.Datasource = QStringLiteral("TestSQLite");
        ConfigDialog d;
        d.setOwner(&owner);
        d.show();
        auto *page = d.findChild<SigningPage *>(QStringLiteral("TabSigning"));
        QVERIFY(page);
        QCOMPARE(page->lblDkimStatus->text(), QStringLiteral("Messages go unsigned."));
        d.tabPages->setCurrentWidget(page);
        // The fields are typed into key by key, as a user would, and the status must follow
        // without OK being pressed.
        QTest::keyClicks(page->edDkimDomain, QStringLiteral("example.org"));
        QTest::keyClicks(page->edDkimSelector, QStringLiteral("s1"));
        QTest::keyClicks(page->edDkimKeyFile, file);
        QVERIFY2(page->lblDkimStatus->text().contains(status), qPrintable(page->lblDkimStatus->text()));
        // Emptied just before the click, so that the single text counted below can only come from
        // OK.
        MessageBox::clearShownTexts();
        d.btnOk->click();
        QCOMPARE(owner.Taken.size(), taken ? 1 : 0);
        if (!taken) {
            QCOMPARE(d.tabPages->currentWidget(), page);
            QCOMPARE(MessageBox::shownTexts().size(), 1);
            QVERIFY(MessageBox::shownTexts().first().contains(status));
        }
    }
};

QTEST_MAIN(TestSigningSettings)
#include "test_signing_settings.moc"
