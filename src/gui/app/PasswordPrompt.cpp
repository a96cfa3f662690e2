/*
 * Asks for the password of one mail account in a small modal box and hands the typed text to the
 * caller. The constructor builds the label, the masked field, the note and the buttons, while Ask
 * creates the box, runs it and turns its outcome into an optional. The box lives on the stack of
 * Ask, so its widgets are gone once the answer is returned.
 */
#include "gui/app/PasswordPrompt.h"

#include "core/smtp/SmtpPasswords.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

PasswordPrompt::PasswordPrompt(const QString &account, bool refused, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPasswordPrompt"));
    setWindowTitle(tr("Mail Server Password"));

    const QString who = SmtpPasswords::AccountText(account);
    lblPassword = new QLabel(refused ? tr("The mail server refused the password for %1.\nPassword:").arg(who)
                                     : tr("Password for %1:").arg(who),
                             this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(edPassword);
    lblNote = new QLabel(tr("No secret store keeps this password; it is kept for this session only."), this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPassword);
    layout->addWidget(edPassword);
    layout->addWidget(lblNote);
    layout->addWidget(Buttons);
}

std::optional<QString> PasswordPrompt::Ask(const QString &account, bool refused, QWidget *parent)
{
    PasswordPrompt prompt(account, refused, parent);
    // Escape and the window's close button end in reject just as Cancel does, so they give nullopt
    // too. OK on an empty field gives an empty string, which is an answer and not a cancel.
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return prompt.edPassword->text();
}
