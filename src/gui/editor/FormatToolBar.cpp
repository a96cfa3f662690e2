/*
 * Turns clicks in a tool bar and its matching menu into formatting of one rich text view. The
 * constructor builds the actions once, shares them between bar, menu and parent window, and wires
 * each to a small handler. Bold, font, colour and link changes meet in apply, while paragraphs,
 * lists, pictures and tables have handlers that work through the view's cursor and then emit
 * formatted, as apply does. In the other direction, showState reads the format at the caret back
 * into the buttons whenever the caret or its format changes.
 */
#include "gui/editor/FormatToolBar.h"

#include "core/rtf/HtmlLetter.h"
#include "core/rtf/RtfReader.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/ObjectName.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

namespace {

// A desktop theme without this icon yields a null icon, and the tool button then shows the
// action's text instead.
QIcon themed(const QString &name)
{
    return QIcon::fromTheme(name);
}

} // namespace

// Needs a view and a parent that are not null: the signals of the view are connected here, and the
// parent receives the actions and owns the menu. The Ask hooks are looked up when an action is
// triggered, so they can be set after construction.
FormatToolBar::FormatToolBar(QTextEdit *view, QWidget *parent) : QToolBar(parent), m_view(view)
{
    setObjectName(QStringLiteral("tbFormat"));
    setWindowTitle(tr("Format"));
    FormatMenu = named(new QMenu(tr("F&ormat"), parent), "Format1");

    actBold = addToggle("actBold", tr("&Bold"), QStringLiteral("format-text-bold"), QKeySequence::Bold);
    actItalic = addToggle("actItalic", tr("&Italic"), QStringLiteral("format-text-italic"), QKeySequence::Italic);
    actUnderline = addToggle("actUnderline", tr("&Underline"), QStringLiteral("format-text-underline"),
                             QKeySequence::Underline);
    actStrikeOut = addToggle("actStrikeOut", tr("&Strike-out"), QStringLiteral("format-text-strikethrough"), {});
    // The handlers listen to triggered, which only a user's action emits, not setChecked. That
    // lets showState set the buttons without formatting the text again. Each handler fills in just
    // the one property it changes, so that merging leaves the others alone.
    connect(actBold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        apply(f);
    });
    connect(actItalic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontItalic(on);
        apply(f);
    });
    connect(actUnderline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontUnderline(on);
        apply(f);
    });
    connect(actStrikeOut, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontStrikeOut(on);
        apply(f);
    });

    addSeparator();
    cbFont = named(new QFontComboBox(this), "cbFont");
    cbFont->setToolTip(tr("Font"));
    addWidget(cbFont);
    cbFontSize = named(new QComboBox(this), "cbFontSize");
    cbFontSize->setToolTip(tr("Size"));
    cbFontSize->setEditable(true);
    for (int size : QFontDatabase::standardSizes())
        cbFontSize->addItem(QString::number(size));
    addWidget(cbFontSize);
    connect(cbFont, &QFontComboBox::textActivated, this, [this](const QString &family) {
        QTextCharFormat f;
        f.setFontFamilies({family});
        apply(f);
    });
    connect(cbFontSize, &QComboBox::textActivated, this, [this](const QString &text) {
        bool ok = false;
        const qreal size = text.toDouble(&ok);
        // The box is editable, so typed text needs checking: 12.5 is applied, while 0, 401 and
        // "abc" are ignored and the text keeps its size.
        if (!ok || size <= 0 || size > 400)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        apply(f);
    });

    addSeparator();
    actTextColor = named(addAction(themed(QStringLiteral("format-text-color")), tr("Text &colour ...")), "actTextColor");
    actHighlight = named(addAction(themed(QStringLiteral("format-fill-color")), tr("&Highlight ...")), "actHighlight");
    connect(actTextColor, &QAction::triggered, this, [this] {
        const QColor colour = AskColor ? AskColor(m_view->textColor(), tr("Text colour"))
                                       : QColorDialog::getColor(m_view->textColor(), m_view, tr("Text colour"));
        // An invalid colour means the question was cancelled; nothing is changed and formatted is
        // not emitted.
        if (!colour.isValid())
            return;
        QTextCharFormat f;
        f.setForeground(colour);
        apply(f);
    });
    // The question starts from yellow, not from the background at the caret as the text colour
    // does from the current colour.
    connect(actHighlight, &QAction::triggered, this, [this] {
        const QColor colour = AskColor ? AskColor(Qt::yellow, tr("Highlight"))
                                       : QColorDialog::getColor(Qt::yellow, m_view, tr("Highlight"));
        if (!colour.isValid())
            return;
        QTextCharFormat f;
        f.setBackground(colour);
        apply(f);
    });

    addSeparator();
    // The group is exclusive: checking one alignment unchecks the one before, which showState
    // relies on when it checks a single action.
    auto *alignments = new QActionGroup(this);
    // The inner handler copies the alignment, because the parameter is gone by the time the action
    // is triggered.
    const auto alignment = [&](const char *name, const QString &text, const QString &icon, Qt::Alignment a) {
        QAction *action = named(addAction(themed(icon), text), name);
        action->setCheckable(true);
        alignments->addAction(action);
        connect(action, &QAction::triggered, this, [this, a] { align(a); });
        return action;
    };
    actAlignLeft = alignment("actAlignLeft", tr("Align &left"), QStringLiteral("format-justify-left"), Qt::AlignLeft);
    actAlignCenter = alignment("actAlignCenter", tr("C&entre"), QStringLiteral("format-justify-center"), Qt::AlignHCenter);
    actAlignRight = alignment("actAlignRight", tr("Align &right"), QStringLiteral("format-justify-right"), Qt::AlignRight);
    actAlignJustify = alignment("actAlignJustify", tr("&Justify"), QStringLiteral("format-justify-fill"), Qt::AlignJustify);

    addSeparator();
    actBulletList = named(addAction(themed(QStringLiteral("format-list-unordered")), tr("&Bulleted list")), "actBulletList");
    actNumberedList = named(addAction(themed(QStringLiteral("format-list-ordered")), tr("&Numbered list")), "actNumberedList");
    actIndent = named(addAction(themed(QStringLiteral("format-indent-more")), tr("&Indent")), "actIndent");
    actOutdent = named(addAction(themed(QStringLiteral("format-indent-less")), tr("&Outdent")), "actOutdent");
    actBulletList->setCheckable(true);
    actNumberedList->setCheckable(true);
    connect(actBulletList, &QAction::triggered, this, [this] { toggleList(QTextListFormat::ListDisc); });
    connect(actNumberedList, &QAction::triggered, this, [this] { toggleList(QTextListFormat::ListDecimal); });
    connect(actIndent, &QAction::triggered, this, [this] { indent(1); });
    connect(actOutdent, &QAction::triggered, this, [this] { indent(-1); });

    addSeparator();
    actLink = named(addAction(themed(QStringLiteral("insert-link")), tr("&Link ...")), "actLink");
    actPicture = named(addAction(themed(QStringLiteral("insert-image")), tr("Insert &picture ...")), "actPicture");
    actTable = named(addAction(themed(QStringLiteral("insert-table")), tr("Insert &table ...")), "actTable");
    actClearFormat = named(addAction(themed(QStringLiteral("edit-clear")), tr("C&lear formatting")), "actClearFormat");
    connect(actLink, &QAction::triggered, this, [this] { link(); });
    connect(actPicture, &QAction::triggered, this, [this] { insertPicture(); });
    connect(actTable, &QAction::triggered, this, [this] { insertTable(); });
    connect(actClearFormat, &QAction::triggered, this, [this] { clearFormat(); });

    // The menu holds the same action objects as the bar, so a check mark, shortcut or handler
    // exists once for both. The font and size boxes are widgets of the bar and have no menu entry.
    for (QAction *action : {actBold, actItalic, actUnderline, actStrikeOut})
        FormatMenu->addAction(action);
    FormatMenu->addSeparator();
    FormatMenu->addAction(actTextColor);
    FormatMenu->addAction(actHighlight);
    FormatMenu->addSeparator();
    for (QAction *action : {actAlignLeft, actAlignCenter, actAlignRight, actAlignJustify})
        FormatMenu->addAction(action);
    FormatMenu->addSeparator();
    for (QAction *action : {actBulletList, actNumberedList, actIndent, actOutdent})
        FormatMenu->addAction(action);
    FormatMenu->addSeparator();
    for (QAction *action : {actLink, actPicture, actTable, actClearFormat})
        FormatMenu->addAction(action);
    // The shortcuts work wherever the focus is in the window.
    parent->addActions(FormatMenu->actions());

    // Both signals are needed. Moving the caret to a paragraph with the same character format may
    // still change the alignment or the list, which the format signal alone would not report.
    connect(m_view, &QTextEdit::currentCharFormatChanged, this, [this] { showState(); });
    connect(m_view, &QTextEdit::cursorPositionChanged, this, [this] { showState(); });
    showState();
}

QAction *FormatToolBar::addToggle(const char *name, const QString &text, const QString &icon, const QKeySequence &key)
{
    QAction *action = named(addAction(themed(icon), text), name);
    action->setCheckable(true);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

// Works on a copy of the view's cursor, so selecting the word at the caret does not show as a
// selection or move the caret. Merging sets only the properties present in the format: making a
// red word bold leaves it red.
void FormatToolBar::apply(const QTextCharFormat &format)
{
    QTextCursor cursor = m_view->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // What is typed next at the caret takes the format too.
    m_view->mergeCurrentCharFormat(format);
    emit formatted();
    showState();
}

void FormatToolBar::align(Qt::Alignment alignment)
{
    QTextCursor cursor = m_view->textCursor();
    QTextBlockFormat f;
    f.setAlignment(alignment);
    // A block format covers whole paragraphs: the one at the caret, or those the selection
    // touches, even in part. Merging keeps their indent and list.
    cursor.mergeBlockFormat(f);
    emit formatted();
    showState();
}

// Decides by the list at the cursor's position. The same style takes the selected paragraphs out,
// another style restyles the existing list, and no list creates one. The edit block makes the
// whole change a single undo step.
void FormatToolBar::toggleList(QTextListFormat::Style style)
{
    QTextCursor cursor = m_view->textCursor();
    cursor.beginEditBlock();
    QTextList *list = cursor.currentList();
    if (list && list->format().style() == style) {
        // Every paragraph of the selection leaves the list.
        const QTextBlock last = m_view->document()->findBlock(cursor.selectionEnd());
        for (QTextBlock block = m_view->document()->findBlock(cursor.selectionStart()); block.isValid(); block = block.next()) {
            if (QTextList *of = block.textList())
                of->remove(block);
            // Removing an item moves the list's indent into the paragraph, so an item from a list
            // with indent 1 would stay shifted by one step. Setting 0 brings it back to the
            // margin.
            QTextCursor at(block);
            QTextBlockFormat f = at.blockFormat();
            f.setIndent(0);
            at.setBlockFormat(f);
            if (block == last)
                break;
        }
    } else if (list) {
        // The format belongs to the list, not to the paragraph, so all its items change from
        // bullets to numbers or back, including those outside the selection.
        QTextListFormat f = list->format();
        f.setStyle(style);
        list->setFormat(f);
    } else {
        QTextListFormat f;
        f.setStyle(style);
        f.setIndent(1);
        cursor.createList(f);
    }
    cursor.endEditBlock();
    emit formatted();
    showState();
}

void FormatToolBar::indent(int step)
{
    QTextCursor cursor = m_view->textCursor();
    if (cursor.currentList()) {
        // The items of the selection move a level in or out, each into the list of that level
        // around it, or into a new one nested in the item before.
        cursor.beginEditBlock();
        const QTextBlock last = m_view->document()->findBlock(cursor.selectionEnd());
        for (QTextBlock block = m_view->document()->findBlock(cursor.selectionStart()); block.isValid(); block = block.next()) {
            // List levels run from 1 to 8. Outdenting an item at level 1 gives 0, which is raised
            // to 1 again, and moveToLevel then does nothing; leaving the list is toggleList's
            // work.
            if (QTextList *list = block.textList())
                moveToLevel(block, *list, qBound(1, list->format().indent() + step, 8));
            if (block == last)
                break;
        }
        cursor.endEditBlock();
    } else {
        QTextBlockFormat f;
        // Plain paragraphs may go back to 0. The new value comes from the cursor's paragraph and
        // is set on all selected ones: with indents 0 and 3 and the cursor in the second, one step
        // in makes both 4.
        f.setIndent(qBound(0, cursor.blockFormat().indent() + step, 8));
        cursor.mergeBlockFormat(f);
    }
    emit formatted();
    showState();
}

// Moves one item to a level by taking it out of its list and adding it to another, since the level
// is a property of the list. Expects the block to be an item of the given list, and leaves the
// edit block to the caller.
void FormatToolBar::moveToLevel(const QTextBlock &block, QTextList &list, int level)
{
    if (list.format().indent() == level)
        return;
    // The format is copied and the target looked up while the block is still an item. The document
    // deletes a list that loses its last item, so the reference must not be used after the
    // removal.
    QTextListFormat format = list.format();
    QTextList *target = RtfReader::listToContinue(block, format.style(), level);
    list.remove(block);
    // Leaving a list adds its indent to the paragraph's own.
    QTextCursor at(block);
    QTextBlockFormat f = at.blockFormat();
    f.setIndent(0);
    at.setBlockFormat(f);
    if (target) {
        target->add(block);
    } else {
        // With no list to continue, the item starts its own, with the old style and the new level.
        format.setIndent(level);
        at.createList(format);
    }
}

// Null and empty answers differ: null means cancelled and leaves the text as it is, while an empty
// or blank address is treated as a request to take the link off. An address that is refused throws
// before the document is touched.
void FormatToolBar::link()
{
    const QString current = m_view->currentCharFormat().anchorHref();
    QString address;
    if (AskLink) {
        address = AskLink(current);
    } else {
        bool ok = false;
        address = QInputDialog::getText(m_view, tr("Link"), tr("Address (https://…, mailto:…):"),
                                        QLineEdit::Normal, current, &ok);
        if (!ok)
            address = QString();
    }
    if (address.isNull())
        return;
    address = address.trimmed();
    QTextCharFormat f;
    if (address.isEmpty()) {
        f.setAnchor(false);
        f.setAnchorHref(QString());
        f.setFontUnderline(false);
        f.clearForeground();
    } else {
        // The HTML part links only to the web or a mail address.
        if (!HtmlLetter::IsSendableLink(address))
            throw Exception(tr("A link goes to an address beginning with https://, http:// or mailto:, not to \"%1\".").arg(address));
        f.setAnchor(true);
        // Written as it goes over the wire: blanks and quotes percent-encoded.
        f.setAnchorHref(QUrl(address).toString(QUrl::FullyEncoded));
        f.setFontUnderline(true);
        f.setForeground(QColor(0x05, 0x63, 0xc1));
    }
    apply(f);
}

// Puts the picture's bytes into the document as a resource and inserts an image format that refers
// to them by name. Both checks come first, so a file that is refused leaves the document
// unchanged.
void FormatToolBar::insertPicture()
{
    const QString path = AskPicture ? AskPicture()
                                    : QFileDialog::getOpenFileName(m_view, tr("Insert picture"), QString(),
                                                                   tr("Pictures (*.png *.jpg *.jpeg)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
    const QByteArray data = file.readAll();
    // Kept as the file's own bytes: the letter and its HTML part carry the picture as it came.
    const bool png = data.startsWith("\x89PNG");
    const bool jpeg = data.startsWith("\xFF\xD8");
    // Decoded only to test the data and learn its size. The signature is needed as well, since
    // QImage can read other formats too; the decoding in turn catches a file that merely begins
    // like a picture.
    const QImage image = QImage::fromData(data);
    if ((!png && !jpeg) || image.isNull())
        throw Exception(QStringLiteral("%1 is no PNG or JPEG picture.").arg(path));
    QTextDocument *document = m_view->document();
    QUrl name;
    // Searches for the first free name, because reusing one would replace the picture already
    // stored under it. With picture1.png present, a second PNG becomes picture2.png, while a first
    // JPEG can still be picture1.jpg.
    for (int n = 1; name.isEmpty() || document->resource(QTextDocument::ImageResource, name).isValid(); ++n)
        name = QUrl(QStringLiteral("picture%1.%2").arg(n).arg(png ? QStringLiteral("png") : QStringLiteral("jpg")));
    document->addResource(QTextDocument::ImageResource, name, data);
    QTextImageFormat f;
    f.setName(name.toString());
    f.setWidth(image.width());
    f.setHeight(image.height());
    m_view->textCursor().insertImage(f);
    emit formatted();
}

void FormatToolBar::insertTable()
{
    int rows = 2;
    int columns = 2;
    // The hook fills in both numbers by reference and starts from 2 by 2. The dialogs offer the
    // same default and limit the answer to 100 rows and 20 columns; cancelling either one inserts
    // nothing.
    if (AskTableSize) {
        if (!AskTableSize(rows, columns))
            return;
    } else {
        bool ok = false;
        rows = QInputDialog::getInt(m_view, tr("Insert table"), tr("Rows:"), 2, 1, 100, 1, &ok);
        if (!ok)
            return;
        columns = QInputDialog::getInt(m_view, tr("Insert table"), tr("Columns:"), 2, 1, 20, 1, &ok);
        if (!ok)
            return;
    }
    QTextTableFormat f;
    f.setBorder(1);
    f.setCellPadding(3);
    f.setCellSpacing(0);
    m_view->textCursor().insertTable(rows, columns, f);
    emit formatted();
}

void FormatToolBar::clearFormat()
{
    QTextCursor cursor = m_view->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    // Set rather than merged, because merging an empty format would change nothing. Only character
    // formatting goes; alignment and lists belong to the paragraphs and stay. The view's current
    // format is reset too, so that typing goes on plain.
    cursor.setCharFormat(QTextCharFormat());
    m_view->setCurrentCharFormat(QTextCharFormat());
    showState();
}

// Only reads from the document and writes to the controls. It runs on each caret movement and
// after the formatting handlers, so it must not change the text or emit formatted.
void FormatToolBar::showState()
{
    const QTextCharFormat f = m_view->currentCharFormat();
    actBold->setChecked(f.fontWeight() >= QFont::Bold);
    actItalic->setChecked(f.fontItalic());
    actUnderline->setChecked(f.fontUnderline());
    actStrikeOut->setChecked(f.fontStrikeOut());
    // Text without a family or size of its own is shown with the document's default font, so the
    // boxes are not left with the values of the last caret position.
    const QStringList families = f.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? m_view->document()->defaultFont().family() : families.first();
    // Signals are blocked so that showing a value cannot be taken for the user choosing one.
    cbFont->blockSignals(true);
    cbFont->setCurrentFont(QFont(family));
    cbFont->blockSignals(false);
    const qreal size = f.fontPointSize() > 0 ? f.fontPointSize() : m_view->document()->defaultFont().pointSizeF();
    cbFontSize->blockSignals(true);
    cbFontSize->setEditText(QString::number(size));
    cbFontSize->blockSignals(false);
    const QTextList *list = m_view->textCursor().currentList();
    actBulletList->setChecked(list && list->format().style() == QTextListFormat::ListDisc);
    actNumberedList->setChecked(list && list->format().style() == QTextListFormat::ListDecimal);
    // The mask drops the vertical flags. Whatever is not centred, right or justified counts as
    // left, so one action is checked in each case.
    const Qt::Alignment a = m_view->alignment() & Qt::AlignHorizontal_Mask;
    (a & Qt::AlignHCenter ? actAlignCenter : a & Qt::AlignRight ? actAlignRight : a & Qt::AlignJustify ? actAlignJustify : actAlignLeft)
        ->setChecked(true);
}
