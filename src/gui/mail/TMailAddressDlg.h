#pragma once

#include "mail/TmsMailAddress.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// The modal "Address" dialog that edits a copy of one mail address.
class TMailAddressDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TMailAddressDlg(QWidget *parent = nullptr);

    // Lets the user change name and address of address in the dialog; true when confirmed.
    static bool Edit(TmsMailAddress &address, QWidget *parent = nullptr);

    // Shows name and address of the given address in the edits.
    void SetAddress(const TmsMailAddress &address);
    // The dialog's own copy, holding the edits' values once "OK" was pressed.
    const TmsMailAddress &Address() const { return m_address; }

    QLineEdit *NameEdit;
    QLineEdit *AddressEdit;
    QPushButton *OKButton;
    QPushButton *CancelButton;

private:
    void OKButtonClick();

    TmsMailAddress m_address;
};
