/*
 * Carries a window's position, and with PositionAndState its size and maximized state, from one
 * appearance to the next through a section of an ini file. The event filter does the work: Show
 * marks the window as shown and calls restore, Hide calls store, and the destructor stores once
 * more if the window still exists. m_restoring silences the filter while restore itself moves and
 * resizes the window.
 */
#include "gui/platform/FormPlacement.h"

#include "core/platform/AppPaths.h"
#include "core/platform/Exceptions.h"
#include "core/platform/IniFile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace {

const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kState = QStringLiteral("State");

// Allows a margin of 32 pixels to the left and above: on a screen whose free area starts at (0,
// 0), (-8, -8) passes and (-40, 0) does not. Without a screen to compare with, every point passes.
bool onSomeScreen(const QPoint &topLeft)
{
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        if (screen->availableGeometry().adjusted(-32, -32, 0, 0).contains(topLeft))
            return true;
    return screens.isEmpty();
}

} // namespace

FormPlacement::FormPlacement(QWidget *form, const QString &section, Options options)
    : m_form(form), m_section(section), m_options(options)
{
    form->installEventFilter(this);
}

FormPlacement::~FormPlacement()
{
    if (m_form)
        store();
}

void FormPlacement::restore()
{
    if (!m_form)
        return;
    const IniFile store(AppPaths::placementStore());
    // INT_MIN stands for "not stored", because zero and negative coordinates are real positions
    // when several screens are joined.
    const int left = store.readInteger(m_section, kLeft, INT_MIN);
    const int top = store.readInteger(m_section, kTop, INT_MIN);
    if (left == INT_MIN || top == INT_MIN || !onSomeScreen(QPoint(left, top)))
        return;
    m_restored = true;
    m_restoring = true;
    if (m_options == PositionAndState) {
        const int width = store.readInteger(m_section, kWidth, 0);
        const int height = store.readInteger(m_section, kHeight, 0);
        // Equal minimum and maximum sizes mean a fixed-size window, which keeps its own size.
        if (width > 0 && height > 0 && m_form->minimumSize() != m_form->maximumSize())
            m_form->resize(width, height);
    }
    m_form->move(left, top);
    // Maximizing comes last, so that the size and position set above are what the window returns
    // to.
    if (m_options == PositionAndState && store.readInteger(m_section, kState, 0) == 2)
        m_form->setWindowState(m_form->windowState() | Qt::WindowMaximized);
    m_restoring = false;
}

void FormPlacement::store()
{
    // A window that was never shown has no placement of its own yet: the stored one stays.
    if (!m_form || !m_shown)
        return;
    IniFile store(AppPaths::placementStore());
    const bool maximized = m_form->isMaximized();
    // The geometry of a maximized window is that of the screen area, so the normal one is kept
    // instead.
    const QRect normal = maximized ? m_form->normalGeometry() : m_form->geometry();
    const QPoint pos = maximized ? normal.topLeft() : m_form->pos();
    try {
        store.writeInteger(m_section, kLeft, pos.x());
        store.writeInteger(m_section, kTop, pos.y());
        if (m_options == PositionAndState) {
            store.writeInteger(m_section, kWidth, normal.width());
            store.writeInteger(m_section, kHeight, normal.height());
            store.writeInteger(m_section, kState, maximized ? 2 : 0);
        }
    } catch (const Exception &) {
        // Placement is a convenience: an unwritable store keeps its old placement.
    }
}

bool FormPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form && !m_restoring) {
        // Spontaneous events come from the window system, for example when the user minimizes the
        // window, and change nothing here.
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            m_shown = true;
            restore();
        } else if (event->type() == QEvent::Hide && !event->spontaneous())
            store();
    }
    return QObject::eventFilter(watched, event);
}
