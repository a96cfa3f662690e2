#pragma once

#include "core/settings/Settings.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The "Signing" page of the configuration dialog: the DKIM domain, selector and private key
// file, and the DNS TXT record to publish for them (or why no signature can be made).
class SigningPage : public QWidget
{
    Q_OBJECT
public:
    explicit SigningPage(QWidget *parent = nullptr);

    void setSettings(const DkimSettings &settings);
    DkimSettings settings() const;
    // Why the settings cannot sign; empty when they can or when signing is off.
    QString problem() const { return m_problem; }

    QLineEdit *edDkimDomain;
    QLineEdit *edDkimSelector;
    QLineEdit *edDkimKeyFile;
    QPushButton *btnDkimKeyFile;
    // The record to publish, ready to copy.
    QPlainTextEdit *memDkimRecord;
    // What is wrong, or a warning about the key file.
    QLabel *lblDkimStatus;

private:
    // Reads the key again and shows the record or the reason.
    void refresh();

    QString m_problem;
};
