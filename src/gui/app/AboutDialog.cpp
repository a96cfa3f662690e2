/*
 * Builds the About box entirely in its constructor: a title with the version, a wrapped
 * description and an OK button that closes the dialog. The widgets are children of the dialog and
 * go with it.
 */
#include "gui/app/AboutDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("About Lettrovia"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("<b>Lettrovia</b> %1").arg(QStringLiteral(LETTROVIA_VERSION)), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    auto *what = new QLabel(tr("Sends one personalised mail to every recipient of a database query."), this);
    what->setObjectName(QStringLiteral("lblDescription"));
    what->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("btnOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(title);
    layout->addWidget(what);
    layout->addWidget(buttons);
    // Keeps the dialog at the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
