/*
 * Switches a tool bar's direct child buttons between icon with text and a fixed icon-only size,
 * passing over the extension button that Qt adds itself.
 */
#include "app/ToolBarText.h"

#include <QToolBar>
#include <QToolButton>

namespace {

// An icon-only button: room for its 20-pixel icon and the raised frame.
constexpr QSize IconOnlySize(32, 26);

} // namespace

void showToolBarText(QToolBar *bar, bool withText)
{
    for (QToolButton *button : bar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->objectName() == QLatin1String("qt_toolbar_ext_button"))
            continue;
        button->setToolButtonStyle(withText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        if (withText) {
            // Both limits are lifted because setFixedSize had pinned both.
            button->setMinimumSize(0, 0);
            button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            button->setFixedSize(IconOnlySize);
        }
    }
}
