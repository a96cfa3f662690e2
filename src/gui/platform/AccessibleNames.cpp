/*
 * Gives operable controls without an accessible name one derived from the window around them. An
 * application-wide event filter watches Show events: a window is completed together with all its
 * descendants, any other widget by itself. derivedName tries its sources in a fixed order,
 * starting with the label whose buddy the control is. A control that has received a name is
 * skipped from then on, so the name does not follow later changes to its label or tool tip.
 */
#include "gui/platform/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// A label's or a button's text as it is read out: without the mnemonic's "&" and a closing colon.
QString spoken(QString text)
{
    // A doubled "&" stands for a literal one, so it is parked as \x01 while the single marks are
    // removed: "Drag && &Drop:" becomes "Drag & Drop".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    // Trimmed again for a blank that stood before the colon, as in "Name :".
    text = text.trimmed();
    // "..." on a browse button says nothing to a listener.
    if (text.count(QLatin1Char('.')) == text.size())
        return {};
    return text;
}

// Recurses because nested layouts are not widgets, so a widget's parent chain does not show which
// of them it sits in.
bool holds(QLayout *layout, const QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && holds(item->layout(), widget)))
            return true;
    }
    return false;
}

// The label of the form row whose field is a row of controls that holds widget.
QString formRowLabel(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    const auto *form = parent ? qobject_cast<QFormLayout *>(parent->layout()) : nullptr;
    if (!form)
        return {};
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole);
        QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole);
        // QFormLayout sets a label's buddy only when the field is a single widget. For a field
        // that is a layout, the label has to be found through its row.
        if (field && label && field->layout() && holds(field->layout(), widget)) {
            if (const auto *text = qobject_cast<QLabel *>(label->widget()))
                return spoken(text->text());
        }
    }
    return {};
}

// The buddy link leads from the label to the control only, so all labels of the window are
// searched; the first match wins.
QString buddyLabelText(const QWidget *widget)
{
    for (const QLabel *label : widget->window()->findChildren<QLabel *>()) {
        if (label->buddy() == widget)
            return spoken(label->text());
    }
    return {};
}

// The name the widget has or is given by its label (or, for a button, by its text).
QString nameOf(const QWidget *widget)
{
    // Reads the owner's name, text or label directly, so the result does not depend on whether the
    // owner has been completed before its inner control.
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && !spoken(button->text()).isEmpty())
        return spoken(button->text());
    return buddyLabelText(widget);
}

// The tab of a tab widget whose page widget is, or holds nothing to operate but widget.
QString tabText(const QWidget *widget)
{
    for (const QWidget *page = widget; page && !page->isWindow(); page = page->parentWidget()) {
        const QWidget *stack = page->parentWidget();
        const auto *tabs = stack ? qobject_cast<const QTabWidget *>(stack->parentWidget()) : nullptr;
        // QTabWidget keeps its pages in a QStackedWidget of its own, so a page is known by a stack
        // as parent and a tab widget as grandparent.
        if (tabs && qobject_cast<const QStackedWidget *>(stack)) {
            const int index = tabs->indexOf(const_cast<QWidget *>(page));
            return index < 0 ? QString() : spoken(tabs->tabText(index));
        }
        // An ancestor that takes the focus itself ends the climb, so the tab's text is not handed
        // down to that ancestor's inner parts.
        if (page != widget && page->focusPolicy() != Qt::NoFocus)
            return {};
    }
    return {};
}

QString derivedName(QWidget *widget)
{
    // The button a tool bar shows when its buttons do not all fit.
    if (widget->objectName() == QLatin1String("qt_toolbar_ext_button"))
        return QCoreApplication::translate("AccessibleNames", "More tools");
    QString name = buddyLabelText(widget);
    if (!name.isEmpty())
        return name;
    QWidget *parent = widget->parentWidget();
    // A window's parent is its owner rather than a container, so nothing is borrowed from it.
    if (parent && !widget->isWindow()) {
        if (const auto *combo = qobject_cast<QComboBox *>(parent); combo && combo->lineEdit() == widget)
            return nameOf(combo);
        // FileNameBox is such a parent: its line edit is its focus proxy and takes over the name
        // given to the box.
        if (parent->focusProxy() == widget)
            return nameOf(parent);
    }
    // For a button showing only an icon or "...", the tool tip decides. If that is empty too, the
    // button stays unnamed and the later sources are not tried.
    if (const auto *button = qobject_cast<QAbstractButton *>(widget); button && spoken(button->text()).isEmpty())
        return spoken(button->toolTip());
    name = formRowLabel(widget);
    if (!name.isEmpty())
        return name;
    // Limited to scroll areas such as lists and text views, which can fill a page; a plain edit
    // would otherwise be announced by the title of the whole page.
    if (qobject_cast<QAbstractScrollArea *>(widget)) {
        name = tabText(widget);
        if (!name.isEmpty())
            return name;
    }
    if (const auto *edit = qobject_cast<QLineEdit *>(widget); edit && !edit->placeholderText().isEmpty())
        return edit->placeholderText();
    return spoken(widget->toolTip());
}

bool operable(const QWidget *widget)
{
    // Buttons count even without a focus policy, because they can still be clicked.
    return widget->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton *>(widget);
}

void completeOne(QWidget *widget)
{
    if (!widget->accessibleName().isEmpty() || !operable(widget))
        return;
    const QString name = derivedName(widget);
    if (!name.isEmpty())
        widget->setAccessibleName(name);
}

class ShowWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // Completing a window covers the children it already has. The other branch catches
            // widgets shown later inside an open window.
            if (widget->isWindow())
                AccessibleNames::complete(widget);
            else
                completeOne(widget);
        }
        return false;
    }
};

} // namespace

namespace AccessibleNames {

void complete(QWidget *window)
{
    completeOne(window);
    for (QWidget *child : window->findChildren<QWidget *>())
        completeOne(child);
}

void completeOnShow(QApplication &app)
{
    // A filter on the application object sees the events of the widgets before they do. The
    // application owns the watcher and deletes it.
    app.installEventFilter(new ShowWatcher(&app));
}

} // namespace AccessibleNames
