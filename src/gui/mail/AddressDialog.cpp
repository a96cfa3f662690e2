/*
 * Builds a modal form of two line edits over a private copy of a mail address. Edit fills the copy
 * and the edits from the caller's address, runs the dialog and copies the result back only after
 * acceptance. The edits reach the copy in OKButtonClick, just before accept() ends the dialog.
 */
#include "gui/mail/AddressDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/mail/MailEnums.h"

AddressDialog::AddressDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MailAddressDlg"));
    setWindowTitle(tr("Address"));
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    // The limit applies to setText() as well as to typing, so a longer name or address passed to
    // SetAddress is shown, and stored on "OK", cut to this length.
    NameEdit->setMaxLength(ShortText::MaxLength);
    AddressEdit = new QLineEdit(this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    AddressEdit->setMaxLength(ShortText::MaxLength);
    OKButton = new QPushButton(tr("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(tr("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto *fields = new QFormLayout;
    fields->addRow(tr("&Name"), NameEdit);
    fields->addRow(tr("&Address"), AddressEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void AddressDialog::SetAddress(const MailAddress &address)
{
    m_address.Assign(address);
    NameEdit->setText(address.Name());
    AddressEdit->setText(address.Address());
}

void AddressDialog::OKButtonClick()
{
    m_address.SetName(NameEdit->text());
    m_address.SetAddress(AddressEdit->text());
    accept();
}

bool AddressDialog::Edit(MailAddress &address, QWidget *parent)
{
    AddressDialog dialog(parent);
    dialog.SetAddress(address);
    // Escape and the window's close button reject the dialog as "Cancel" does, and leave the
    // caller's address unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    address.Assign(dialog.Address());
    return true;
}
