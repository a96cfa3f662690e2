#include "gui/platform/FocusFrame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

namespace {

bool drawsNoFocusOfItsOwn(const QWidget *widget)
{
    if (!widget || widget->isWindow() || widget->window()->windowType() == Qt::Popup)
        return false;  // a combo box's open list, a menu: the highlighted entry shows the place
    if (qobject_cast<const QToolButton *>(widget) || qobject_cast<const QAbstractItemView *>(widget))
        return true;
    // A button in a dialog becomes the default one as it takes the focus, and a default button
    // looks focused already.
    if (qobject_cast<const QPushButton *>(widget))
        return true;
    // A read-only text shows no cursor.
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return text->isReadOnly();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(widget))
        return text->isReadOnly();
    return false;
}

// A ring in the highlight colour round the focused control, drawn over the window so that a
// control filling a tab page or a tool bar is ringed too. It lets every click through.
class FocusRing : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Width = 2;

    explicit FocusRing(QWidget *window) : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void follow(QWidget *target)
    {
        if (m_target)
            m_target->removeEventFilter(this);
        m_target = target;
        if (m_target)
            m_target->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_target) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            default:
                break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Highlight), Width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawRect(QRectF(rect()).adjusted(Width / 2.0, Width / 2.0, -Width / 2.0, -Width / 2.0));
    }

private:
    void place()
    {
        if (!m_target || !m_target->isVisible() || m_target->window() != parentWidget()) {
            hide();
            return;
        }
        const QRect inWindow(m_target->mapTo(parentWidget(), QPoint(0, 0)), m_target->size());
        setGeometry(inWindow.adjusted(-Width, -Width, Width, Width));
        // Only the ring itself covers the window.
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(Width, Width, -Width, -Width))));
        raise();
        show();
    }

    QPointer<QWidget> m_target;
};

} // namespace

namespace FocusFrame {

void follow(QApplication &app)
{
    // One ring per window, made when a control of that window first needs it and gone with it.
    QObject::connect(&app, &QApplication::focusChanged, &app, [](QWidget *old, QWidget *now) {
        if (old && old->window())
            if (auto *ring = old->window()->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly))
                ring->follow(nullptr);
        if (!drawsNoFocusOfItsOwn(now))
            return;
        auto *ring = now->window()->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly);
        if (!ring)
            ring = new FocusRing(now->window());
        ring->follow(now);
    });
}

} // namespace FocusFrame

#include "FocusFrame.moc"
