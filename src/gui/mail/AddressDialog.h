#pragma once

#include "core/mail/MailAddress.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// The modal "Address" dialog that edits a copy of one mail address.
class AddressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddressDialog(QWidget *parent = nullptr);

    // Lets the user change name and address of address in the dialog; true when confirmed.
    static bool Edit(MailAddress &address, QWidget *parent = nullptr);

    // Shows name and address of the given address in the edits.
    void SetAddress(const MailAddress &address);
    // The dialog's own copy, holding the edits' values once "OK" was pressed.
    const MailAddress &Address() const { return m_address; }

    QLineEdit *NameEdit;
    QLineEdit *AddressEdit;
    QPushButton *OKButton;
    QPushButton *CancelButton;

private:
    void OKButtonClick();

    MailAddress m_address;
};
