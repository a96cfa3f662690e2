/*
 * Shows the help guide in a window of its own, in the user's language where the resources hold
 * such a guide, and passes a press of its About button on as a signal, so the owner decides what
 * opens.
 */
#include "gui/app/HelpWindow.h"

#include "core/platform/Translations.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

const QString HelpWindow::GuideUrl = QStringLiteral("qrc:/help/help.html");

// "de" gives ":/help/help_de.html". QFile finds resources under ":/", while a QUrl needs the "qrc"
// scheme, so the name comes back as "qrc:/help/help_de.html". An empty language, or one without a
// guide, gets GuideUrl.
QString HelpWindow::guideUrlFor(const QString &language)
{
    const QString translated = QStringLiteral(":/help/help_%1.html").arg(language);
    if (!language.isEmpty() && QFile::exists(translated))
        return QStringLiteral("qrc") + translated;
    return GuideUrl;
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(tr("Lettrovia Help"));

    txtGuide = new QTextBrowser(this);
    txtGuide->setObjectName(QStringLiteral("txtGuide"));
    // Links inside the guide stay in the window; web links go to the desktop's browser.
    txtGuide->setOpenExternalLinks(true);
    txtGuide->setSource(QUrl(guideUrlFor(Translations::language())));

    auto *buttons = new QDialogButtonBox(this);
    btnAbout = buttons->addButton(tr("&About"), QDialogButtonBox::ActionRole);
    btnAbout->setObjectName(QStringLiteral("btnAbout"));
    btnClose = buttons->addButton(QDialogButtonBox::Close);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnAbout, &QPushButton::clicked, this, &HelpWindow::aboutRequested);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtGuide);
    layout->addWidget(buttons);
    resize(560, 520);
}
