// The main window's first start: the demo mailing and the tool bar's texts.
#include "gui/app/MainWindow.h"

#include "core/settings/DemoMailing.h"
#include "gui/platform/FileNameBox.h"
#include "core/platform/odbc/OdbcDataSources.h"

#include <QLayout>
#include <QToolButton>

void MainWindow::offerDemoMailing()
{
    if (cbSubject->count() > 0 || cbSql->count() > 0)
        return;
    Settings shown;
    shown.Mail = settingsInForce();
    if (!DemoMailing::Offered(shown, OdbcDataSources()))
        return;
    const QString letter = DemoMailing::Letter();
    if (!letter.isEmpty()) {
        edTextname->setFileName(letter);
        edTextnameExit();
    }
    cbSubject->setEditText(DemoMailing::Subject());
    cbSubjectExit();
    cbSql->setEditText(DemoMailing::Statement());
    cbSqlClick();
}

void MainWindow::setToolBarText(bool on)
{
    m_toolBarText = on;
    {
        const QSignalBlocker quiet(actToolbarText);
        actToolbarText->setChecked(on);
    }
    for (QToolButton *button : ToolBar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!button->objectName().startsWith(QLatin1String("btn")))
            continue; // the tool bar's own extension button
        button->setToolButtonStyle(on ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        // As wide as the text needs, as high as before; a button with its own menu arrow keeps room for it.
        const int iconOnly = button->popupMode() == QToolButton::MenuButtonPopup ? 44 : 32;
        button->setMinimumWidth(iconOnly);
        button->setMaximumWidth(on ? QWIDGETSIZE_MAX : iconOnly);
    }
    // The window keeps the size its controls need (the tool bar's hint is stale until its
    // layout is told).
    ToolBar->layout()->invalidate();
    ToolBar->layout()->activate();
    layout()->invalidate();
    layout()->activate();
    adjustSize();
}
