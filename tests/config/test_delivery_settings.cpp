/*
 * Follows the delivery options from the settings file through the dialog's page and back. The
 * first tests write and read the file through SettingsFile, including values outside the ranges.
 * The later ones use DeliveryPage alone and then within ConfigDialog, where a RecordingOwner
 * supplies the settings in force and records what Ok hands over. The list of further servers is
 * tested in the same way, together with the password kept for each account.
 */
#include "core/settings/Settings.h"
#include "core/settings/SettingsFile.h"
#include "core/config/ConfigurationOwner.h"
#include "gui/config/DeliveryPage.h"
#include "gui/config/ServerList.h"
#include "gui/config/ConfigDialog.h"
#include "gui/platform/MessageBox.h"
#include "core/smtp/SmtpPasswords.h"
#include "TestSupport.h"
#include "RecordingOwner.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// Lets QTest carry the options in a data column and QFETCH take them out again.
Q_DECLARE_METATYPE(DeliveryOptions)

namespace {

// Sets seven fields to seven different numbers, so that two fields mixed up on the way through the
// file or the page would show in a comparison.
DeliveryOptions provider()
{
    DeliveryOptions d;
    d.MessagesPerConnection = 50;
    d.Connections = 4;
    d.PerMinute = 30;
    d.PerHour = 500;
    d.Retries = 3;
    d.RetryDelay = 120;
    d.PauseAfterFailures = 10;
    return d;
}

// A file that cannot be opened gives an empty array instead of an error.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The "Delivery" section of the settings file and the "Delivery" page of the dialog.
class TestDeliverySettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBox::setTestMode(true); }

    void roundTrip_data()
    {
        QTest::addColumn<DeliveryOptions>("written");
        QTest::newRow("classic") << DeliveryOptions();
        QTest::newRow("provider") << provider();
        // Goes to the edges of the ranges: 0 stands for no limit, and 16 is the largest number of
        // connections.
        DeliveryOptions unlimited = provider();
        unlimited.MessagesPerConnection = 0;
        unlimited.Connections = 16;
        unlimited.PerMinute = 0;
        QTest::newRow("unlimited, 16 connections") << unlimited;
    }

    // What writeSettings writes, readSettings gives back; the classic values after others
    // overwrite them.
    void roundTrip()
    {
        QFETCH(DeliveryOptions, written);
        QTemporaryDir dir;
        SettingsFile file(dir.filePath(QStringLiteral("lettrovia.ini")));
        MailSettings mail = file.readSettings();
        // The provider values go into the file first. In the "classic" row this shows that
        // defaults are really written over an existing section: if they were skipped, the 50, 4,
        // 30 and so on would be read back.
        mail.Delivery = provider();
        file.writeSettings(mail);
        mail.Delivery = written;
        file.writeSettings(mail);
        QCOMPARE(file.readSettings().Delivery, written);
        // Compares the whole settings, so writing the section must not disturb the other values.
        QCOMPARE(file.readSettings(), mail);
    }

    // A file without the section keeps its bytes while the delivery stays classic.
    void classicDeliveryLeavesTheFileAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lettrovia.ini"));
        SettingsFile file(path);
        // The first write creates the file in the writer's own form. Only then is there something
        // to compare the second write with, byte by byte.
        file.writeSettings(file.readSettings());
        const QByteArray before = bytesOf(path);
        QVERIFY(!before.contains("Delivery"));
        file.writeSettings(file.readSettings());
        QCOMPARE(bytesOf(path), before);
    }

    void valuesOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<DeliveryOptions>("read");
        // The expected result of the first row: -5 becomes 0, 99 becomes 16, 50 retries become 10
        // and a delay of 0 becomes 1. PerMinute=-1 ends at its default, as do the keys that are
        // not in the section.
        DeliveryOptions bounded;
        bounded.MessagesPerConnection = 0;
        bounded.Connections = 16;
        bounded.Retries = 10;
        bounded.RetryDelay = 1;
        QTest::newRow("beyond the limits")
            << QByteArray("[Delivery]\nMessagesPerConnection=-5\nConnections=99\nPerMinute=-1\nRetries=50\nRetryDelay=0\n")
            << bounded;
        // Neither "many" nor an empty value is a number, so both keys fall back to their defaults,
        // which is 1 for the connections.
        DeliveryOptions fallback;
        fallback.Connections = 1;
        QTest::newRow("no numbers") << QByteArray("[Delivery]\nConnections=many\nRetries=\n") << fallback;
        // 0x10 is read as hexadecimal, giving 16, which is just within the limit. The lambda is
        // called on the spot to build the expected value.
        QTest::newRow("hex") << QByteArray("[Delivery]\nConnections=0x10\n") << [] {
            DeliveryOptions d;
            d.Connections = 16;
            return d;
        }();
    }

    // Values a hand-edited file may hold are brought into their ranges, or their defaults.
    void valuesOutOfRange()
    {
        QFETCH(QByteArray, section);
        QFETCH(DeliveryOptions, read);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lettrovia.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The bytes are written directly, because the test needs contents as a person might type
        // them, not as writeSettings() would produce them.
        f.write(section);
        f.close();
        QCOMPARE(SettingsFile(path).readDelivery(), read);
    }

    // The page's boxes: their ranges, the "no limit" texts, a tool tip on each.
    void thePageHoldsEachValueToItsRange()
    {
        DeliveryPage page;
        page.show();
        const QList<QSpinBox *> boxes = page.findChildren<QSpinBox *>();
        // One box for each field that provider() sets; a new option with a box has to raise this
        // number.
        QCOMPARE(boxes.size(), 7);
        for (const QSpinBox *box : boxes)
            QVERIFY2(box->toolTip().size() > 40, qPrintable(box->objectName()));
        QCOMPARE(page.sbConnections->minimum(), 1);
        QCOMPARE(page.sbConnections->maximum(), 16);
        QCOMPARE(page.sbRetries->maximum(), 10);
        QCOMPARE(page.sbMessagesPerConnection->minimum(), 0);
        QCOMPARE(page.sbMessagesPerConnection->text(), QStringLiteral("1"));
        // 0 is the lowest value and is shown as a word, so the user does not read it as "no
        // messages".
        page.sbMessagesPerConnection->setValue(0);
        QCOMPARE(page.sbMessagesPerConnection->text(), QStringLiteral("unlimited"));
        QCOMPARE(page.sbPerMinute->text(), QStringLiteral("no limit"));
        QVERIFY(page.sbConnections->toolTip().contains(QStringLiteral("16")));
        QVERIFY(page.sbPerHour->toolTip().contains(QStringLiteral("per hour")));

        // Typed beyond the range, the box keeps its limit.
        page.sbConnections->setFocus();
        // With the old text selected, the typed digits replace it instead of being added to it.
        page.sbConnections->selectAll();
        QTest::keyClicks(page.sbConnections, QStringLiteral("40"));
        // Turns the typed text into the value at once, without waiting for the box to lose the
        // focus.
        page.sbConnections->interpretText();
        // Only the limit is checked, not which number is left after typing 40.
        QVERIFY(page.sbConnections->value() <= 16);
        // Bounded() has nothing to change in what the page returns, so the boxes keep to the same
        // ranges as the options themselves.
        QCOMPARE(page.options().Bounded(), page.options());
        page.setOptions(provider());
        QCOMPARE(page.options(), provider());
    }

    // The dialog shows the values in force on its "Delivery" tab and hands typed ones back with "Ok".
    void theDialogEditsTheDelivery()
    {
        RecordingOwner owner;
        // The owner is filled before setOwner(), so the values are there whenever the dialog asks
        // for them.
        owner.InForce.Server = QStringLiteral("mx.example.org");
        owner.InForce.Datasource = QStringLiteral("TestSQLite");
        owner.InForce.Delivery = provider();
        ConfigDialog d;
        d.setOwner(&owner);
        d.show();
        auto *page = d.findChild<DeliveryPage *>(QStringLiteral("TabDelivery"));
        QVERIFY(page);
        QCOMPARE(d.tabPages->tabText(d.tabPages->indexOf(page)), QStringLiteral("Delivery"));
        QCOMPARE(page->options(), provider());
        // Without any edit the dialog has to return exactly what it was given; a field lost on the
        // way would show here.
        QCOMPARE(d.editedSettings(), owner.InForce);

        // The page has to be in front before its box can take the focus and the keys.
        d.tabPages->setCurrentWidget(page);
        page->sbRetries->setFocus();
        page->sbRetries->selectAll();
        QTest::keyClicks(page->sbRetries, QStringLiteral("5"));
        page->sbRetries->interpretText();
        d.btnOk->click();
        QCOMPARE(owner.Taken.size(), 1);
        // Only the retries differ from the values shown, 5 instead of 3, so editing one box must
        // leave the other six alone.
        DeliveryOptions expected = provider();
        expected.Retries = 5;
        QCOMPARE(owner.Taken.first().Delivery, expected);
    }

    // The list of servers: shown as in force, a row added with its own weight, user and
    // password; Ok hands the list back and keeps the password under that server's account.
    void theDialogEditsTheServers()
    {
        RecordingOwner owner;
        owner.InForce.Server = QStringLiteral("mx.example.org");
        owner.InForce.Datasource = QStringLiteral("TestSQLite");
        owner.InForce.Username = QStringLiteral("main");
        // This server has no user name of its own, while the dialog's main user is "main".
        owner.InForce.Servers = {{QStringLiteral("relay1.example.org:587"), SmtpSecurity::StartTls, QString(), 2, 4}};
        ConfigDialog d;
        d.setOwner(&owner);
        d.show();
        auto *list = d.findChild<ServerList *>(QStringLiteral("lstServers"));
        QVERIFY(list);
        QCOMPARE(list->tblServers->rowCount(), 1);
        QCOMPARE(list->servers(), owner.InForce.Servers);

        d.tabPages->setCurrentWidget(d.TabDelivery);
        list->btnAddServer->click();
        QCOMPARE(list->tblServers->rowCount(), 2);
        // The cells hold editor widgets instead of table items, so each is fetched by row and
        // column and cast to its type. Row 1 is the one just added.
        QTest::keyClicks(qobject_cast<QLineEdit *>(list->tblServers->cellWidget(1, ServerList::ColServer)), QStringLiteral("relay2.example.org:25"));
        QTest::keyClicks(qobject_cast<QLineEdit *>(list->tblServers->cellWidget(1, ServerList::ColUsername)), QStringLiteral("bulk"));
        qobject_cast<QSpinBox *>(list->tblServers->cellWidget(1, ServerList::ColWeight))->setValue(5);
        QTest::keyClicks(qobject_cast<QLineEdit *>(list->tblServers->cellWidget(1, ServerList::ColPassword)), QStringLiteral("s3cret"));
        // A row left empty is no server.
        list->btnAddServer->click();
        d.btnOk->click();
        QCOMPARE(owner.Taken.size(), 1);
        // The existing row comes back unchanged and first, the empty third row is left out. In the
        // added one the security was never chosen and so has no value, and the weight is the 5 set
        // above.
        QCOMPARE(owner.Taken.first().Servers,
                 (QList<SubmissionServer>{owner.InForce.Servers.first(), {QStringLiteral("relay2.example.org:25"), std::nullopt, QStringLiteral("bulk"), 5, 0}}));
        // The key is built from the row's own user and server, so the password is found under that
        // account and not under "main".
        QCOMPARE(owner.Store.KnownPassword(SmtpPasswords::AccountKey(QStringLiteral("bulk"), QStringLiteral("relay2.example.org:25"))),
                 std::optional<QString>(QStringLiteral("s3cret")));
    }
};

QTEST_MAIN(TestDeliverySettings)
#include "test_delivery_settings.moc"
