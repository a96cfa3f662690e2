#pragma once

#include "core/settings/AudienceSettings.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QSpinBox;

// The "Bounces and replies" page of the configuration dialog: the mailbox that bounces,
// complaints and unsubscribe requests arrive in, the bounce address, and when an address is
// suppressed. The mailbox password goes to the secret store, never to the settings file.
class BouncesPage : public QWidget
{
    Q_OBJECT
public:
    explicit BouncesPage(QWidget *parent = nullptr);

    void setSettings(const AudienceSettings &settings);
    AudienceSettings settings() const;
    // The password typed on the page; empty: the stored one stays.
    QString typedPassword() const;
    void clearPassword();

    QLineEdit *edBounceAddress;
    QLineEdit *edMailboxHost;
    QSpinBox *sbMailboxPort;
    QComboBox *cbMailboxSecurity;
    QLineEdit *edMailboxUser;
    QLineEdit *edMailboxPassword;
    QLineEdit *edMailboxFolder;
    QLineEdit *edProcessedFolder;
    QLineEdit *edSuppressionStatement;
    QSpinBox *sbSoftBounces;
    QSpinBox *sbSoftBounceDays;
    QLineEdit *edSuppressionWriteBack;
};
