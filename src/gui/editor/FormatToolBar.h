#pragma once

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QFontComboBox>
#include <QMenu>
#include <QTextCharFormat>
#include <QTextListFormat>
#include <QTextEdit>
#include <QToolBar>

#include <functional>

class QTextBlock;
class QTextList;

// The editor's formatting: a tool bar and a Format menu over one text view (bold, italic,
// underline, strike-out, font and size, text colour and highlight, alignment, a picture, a
// table, clearing the formatting). The buttons show the format at the caret. Every step is one
// undoable change of the view's document.
class FormatToolBar : public QToolBar
{
    Q_OBJECT

public:
    FormatToolBar(QTextEdit *view, QWidget *parent);

    // The Format menu with the same actions (the window puts it into its menu bar).
    QMenu *FormatMenu;
    QAction *actBold;
    QAction *actItalic;
    QAction *actUnderline;
    QAction *actStrikeOut;
    QFontComboBox *cbFont;
    QComboBox *cbFontSize;
    QAction *actTextColor;
    QAction *actHighlight;
    QAction *actAlignLeft;
    QAction *actAlignCenter;
    QAction *actAlignRight;
    QAction *actAlignJustify;
    QAction *actBulletList;
    QAction *actNumberedList;
    QAction *actIndent;
    QAction *actOutdent;
    QAction *actLink;
    QAction *actPicture;
    QAction *actTable;
    QAction *actClearFormat;

    // Asked for a colour (initial: the current one); invalid when cancelled. Tests answer it.
    std::function<QColor(const QColor &initial, const QString &title)> AskColor;
    // Asked for a link's address (initial: the current one); null when cancelled, empty to
    // take the link off.
    std::function<QString(const QString &initial)> AskLink;
    // Asked for a PNG or JPEG file; empty when cancelled.
    std::function<QString()> AskPicture;
    // Asked for a table's rows and columns; false when cancelled.
    std::function<bool(int &rows, int &columns)> AskTableSize;

signals:
    // The text got formatting: from now on it is a formatted letter.
    void formatted();

private:
    QAction *addToggle(const char *name, const QString &text, const QString &icon, const QKeySequence &key);
    // Merges format into the selection, or into the word at the caret when nothing is selected.
    void apply(const QTextCharFormat &format);
    void align(Qt::Alignment alignment);
    // Makes the paragraphs at the caret items of a list of this style, or plain paragraphs again
    // when they are items of such a list already.
    void toggleList(QTextListFormat::Style style);
    // One step further in (or out): a list's items, or the paragraphs.
    void indent(int step);
    void moveToLevel(const QTextBlock &block, QTextList &list, int level);
    // Makes the selection (or the word at the caret) a link to an address the user gives.
    void link();
    void insertPicture();
    void insertTable();
    void clearFormat();
    // Sets the buttons from the format at the caret.
    void showState();

    QTextEdit *m_view;
};
