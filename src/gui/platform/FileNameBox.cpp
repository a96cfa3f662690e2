/*
 * Joins a line edit and a browse button into one control for a file name. The name is kept only as
 * the edit's text; setFileName and fileName convert between the bare and the quoted form. The
 * dialog and a drop both end in setFileName, but only the dialog emits afterDialog. The outer
 * widget takes the drops, passes the keyboard focus to the edit and watches the edit's focus loss
 * to emit left.
 */
#include "gui/platform/FileNameBox.h"

#include "gui/platform/ShortcutHint.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QShortcut>
#include <QStyle>
#include <QUrl>

namespace {

// The browse button takes no focus: the keyboard opens the dialog from the box itself.
const QKeySequence BrowseKey(Qt::ALT | Qt::Key_Down);

// One replacement serves all boxes; while it is null, browse() opens the real dialog.
FileNameBox::Chooser &chooser()
{
    static FileNameBox::Chooser c = nullptr;
    return c;
}

// "All files (*.*)|*.*|Textfiles (*.txt)|*.txt" -> Qt's ";;"-separated name filters.
QStringList qtFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read in pairs, so a last label without a pattern is dropped and an empty filter
    // gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        QString pattern = parts[i + 1];
        // As a wildcard "*.*" demands a dot in the name, while "*" does not. Qt separates patterns
        // by blanks, so "Pictures (*.png;*.jpg)|*.png;*.jpg" becomes "Pictures (*.png *.jpg)".
        pattern.replace(QLatin1String("*.*"), QLatin1String("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        const qsizetype paren = label.indexOf(QLatin1Char('('));
        if (paren >= 0)
            label = label.left(paren).trimmed();
        out << QStringLiteral("%1 (%2)").arg(label, pattern);
    }
    return out;
}

} // namespace

FileNameBox::FileNameBox(QWidget *parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_button->setObjectName(QStringLiteral("button"));
    setFocusProxy(m_edit);
    setAcceptDrops(true);
    // The edit would otherwise take the drop itself and insert it as text; with drops off, the
    // event reaches the box.
    m_edit->setAcceptDrops(false);
    m_edit->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &FileNameBox::browse);
    for (const QKeySequence &key : {BrowseKey, QKeySequence(Qt::Key_F4)}) {
        // WidgetShortcut limits the keys to the edit that has the focus, so several boxes in one
        // window do not compete for them.
        auto *shortcut = new QShortcut(key, m_edit, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &FileNameBox::browse);
    }
}

QString FileNameBox::text() const
{
    return m_edit->text();
}

QString FileNameBox::fileName() const
{
    return unquoted(m_edit->text());
}

void FileNameBox::setFileName(const QString &name)
{
    m_edit->setText(quoted(name));
}

void FileNameBox::setText(const QString &text)
{
    m_edit->setText(text);
}

void FileNameBox::setFilter(const QString &filter, int index)
{
    m_filter = filter;
    m_filterIndex = index;
}

void FileNameBox::setButtonHint(const QString &hint)
{
    m_button->setToolTip(shortcutHint(hint, BrowseKey));
}

void FileNameBox::setTypingAllowed(bool allowed)
{
    // Read-only rather than disabled: the edit can still take the focus, and the browse keys keep
    // working.
    m_edit->setReadOnly(!allowed);
}

QString FileNameBox::quoted(const QString &name)
{
    // A name that already carries both quotes is left alone, so quoting twice adds nothing: My
    // file.txt becomes "My file.txt" and then stays so.
    if (name.contains(QLatin1Char(' ')) && !(name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))))
        return QLatin1Char('"') + name + QLatin1Char('"');
    return name;
}

QString FileNameBox::unquoted(const QString &text)
{
    // The length check leaves a lone quote mark as it is, since that one character both starts and
    // ends the text.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

void FileNameBox::setChooserForTesting(Chooser c)
{
    chooser() = c;
}

void FileNameBox::browse()
{
    const QStringList filters = qtFilters(m_filter);
    // Turns the index counted from 1 into a list position. value() gives an empty string when it
    // is out of range, so no filter is preselected.
    QString selected = filters.value(m_filterIndex - 1);
    // absolutePath() resolves a relative name against the working directory. Without a name the
    // choice of folder is left to the dialog.
    const QString dir = fileName().isEmpty() ? QString() : QFileInfo(fileName()).absolutePath();
    const QString joined = filters.join(QLatin1String(";;"));
    const QString name = chooser() ? chooser()(this, m_dialogTitle, dir, joined, &selected)
                                   : QFileDialog::getOpenFileName(this, m_dialogTitle, dir, joined, &selected);
    // A cancelled dialog returns an empty name; the old text stays and no signal is sent.
    if (name.isEmpty())
        return;
    setFileName(name);
    emit afterDialog();
}

void FileNameBox::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts: when several files are dragged, dropEvent takes that one and
    // ignores the rest.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void FileNameBox::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    setFileName(urls.first().toLocalFile());
    event->acceptProposedAction();
}

bool FileNameBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // The box's own dialog or a pop-up taking the focus is not leaving the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            emit left();
    }
    // The focus event is only observed, so the edit still handles it.
    return QWidget::eventFilter(watched, event);
}
