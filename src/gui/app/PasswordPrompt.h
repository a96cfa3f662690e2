#pragma once

#include <QDialog>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks for the mail server's password when no secret store holds it. The typed text is shown
// masked and is handed back only to the caller.
class PasswordPrompt : public QDialog
{
    Q_OBJECT
public:
    // refused: the server has just refused the password given for the account.
    explicit PasswordPrompt(const QString &account, bool refused = false, QWidget *parent = nullptr);

    // Shows the prompt modally; the password, or nullopt when the user cancels.
    static std::optional<QString> Ask(const QString &account, bool refused = false, QWidget *parent = nullptr);

    QLabel *lblPassword;
    QLineEdit *edPassword;
    QLabel *lblNote;
    QDialogButtonBox *Buttons;
};
