#include "gui/mail/AddressDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestAddressDialog : public QObject
{
    Q_OBJECT
private slots:
    void dialogLayout();
    void edit_data();
    void edit();
};

void TestAddressDialog::dialogLayout()
{
    AddressDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Address"));
    QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("NameEdit")));
    QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("AddressEdit")));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("OKButton"));
    QVERIFY(ok && ok->isDefault() && ok->text() == QStringLiteral("OK"));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("CancelButton"))->text(), QStringLiteral("Cancel"));
}

void TestAddressDialog::edit_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK copies the edits") << true;
    QTest::newRow("Cancel changes nothing") << false;
}

void TestAddressDialog::edit()
{
    QFETCH(bool, confirm);
    MailAddress address(QStringLiteral("old@example.org"), QStringLiteral("Old Name"));
    bool shownValues = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<AddressDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        shownValues = dialog->NameEdit->text() == QStringLiteral("Old Name")
                   && dialog->AddressEdit->text() == QStringLiteral("old@example.org");
        dialog->NameEdit->clear();
        QTest::keyClicks(dialog->NameEdit, QStringLiteral("New Name"));
        dialog->AddressEdit->setText(QStringLiteral("new@example.org"));
        QTest::mouseClick(confirm ? dialog->OKButton : dialog->CancelButton, Qt::LeftButton);
    });
    QCOMPARE(AddressDialog::Edit(address), confirm);
    QVERIFY(shownValues);
    QCOMPARE(address.Name(), confirm ? QStringLiteral("New Name") : QStringLiteral("Old Name"));
    QCOMPARE(address.Address(), confirm ? QStringLiteral("new@example.org") : QStringLiteral("old@example.org"));
}

QTEST_MAIN(TestAddressDialog)
#include "test_address_dialog.moc"
