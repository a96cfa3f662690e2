#pragma once

#include "gui/platform/FormPlacement.h"

#include <QAction>
#include <QByteArray>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QString>
#include <QTextEdit>

#include <functional>

class FormatToolBar;
#include <memory>

// The mail text editor: a modal rich-text view with File and Insert Field menus. It takes
// over the main window's text and file name when it opens and hands both back when it closes.
class MailTextEditor : public QDialog
{
    Q_OBJECT

public:
    explicit MailTextEditor(QWidget *parent = nullptr);
    ~MailTextEditor() override;

    // Controls (each also carries its name as objectName).
    QMenuBar *mnuMain;
    QMenu *mnuFile;
    QAction *actOpen;
    QAction *actSaveAs;
    QAction *actSave;
    QAction *N1;
    QAction *actClose;
    QMenu *mnuEdit;
    QAction *actUndo;
    QAction *actRedo;
    QAction *actCut;
    QAction *actCopy;
    QAction *actPaste;
    QMenu *mnuInsertField;
    QAction *actInsertName;
    QAction *actInsertFirstName;
    QAction *actInsertDate;
    QAction *actInsertTime;
    QMenu *mnuPopup;
    QMenu *mnuPopupInsertField;
    QAction *actPopupInsertName;
    QAction *actPopupInsertFirstName;
    QAction *actPopupInsertDate;
    QAction *actPopupInsertTime;
    QFrame *bvRule;
    QFrame *paText;
    QTextEdit *memMail;
    QStatusBar *sbStatus;
    QFileDialog *OpenDialog;
    QFileDialog *SaveDialog;
    // The tool bar and Format menu of the text's formatting.
    FormatToolBar *FormatBar;
    // "If … else" (Insert Field, both menus): a condition around the selection.
    QAction *actInsertIfElse;
    QAction *actPopupInsertIfElse;

    // Hand-over with the main window.
    // The plain text and file name that the editor takes over when it is shown next.
    void TakeOver(const QString &plainText, const QString &fileName);
    // The same for a formatted text, given as RTF: its formatting, tables and pictures come
    // along and go back, so that viewing a letter in the editor never strips it.
    void TakeOverFormatted(const QByteArray &rtf, const QString &fileName);
    // Takes over a text and its file name and shows the editor modally until it closes.
    void Edit(const QString &plainText, const QString &fileName);
    void EditFormatted(const QByteArray &rtf, const QString &fileName);
    // What the last close handed back: the editor's plain text and its file name.
    const QString &HandedBackText() const { return m_handedBackText; }
    const QString &HandedBackFileName() const { return m_handedBackFileName; }
    // Fired after a save step has written the file (the main window clears its modified
    // flag and disables its Save command).
    std::function<void()> OnSaved;
    // Fired when the editor closes, with the text and file name it hands back and whether
    // the text holds changes that were not saved; rtf is the formatted text, empty when the
    // text is plain.
    std::function<void(const QString &plainText, const QString &fileName, bool unsaved, const QByteArray &rtf)> OnHandBack;

    // The file the editor works on, and its modified flag.
    const QString &TextFileName() const { return m_textFileName; }
    bool Modified() const { return m_modified; }

    // The columns of the current result: both Insert Field menus offer a placeholder for each
    // (after the four fixed ones); an empty list offers the four alone.
    void SetColumnNames(const QStringList &columnNames);

    // Handlers.
    void FormShow();
    // True when the editor may close (asks about unsaved changes).
    bool FormCloseQuery();
    void FormClose();
    void OpenClick();
    // Writes the text to its file; a text without a file name is saved as with Save as.
    void SaveClick();
    void SaveAsClick();
    void CloseClick();
    // Replaces the selection with the item's placeholder (its hint) as one undoable step.
    void InsertFieldClick(QAction *item);
    // Puts "%%IF COLUMN%%", the selection, "%%ELSE%%%%ENDIF%%" in its place as one undoable step,
    // COLUMN selected for the column's name to be typed over it.
    void InsertIfElseClick();
    void memMailChange();

    // Runs a file dialog and returns the chosen name, empty when cancelled (tests answer it).
    using DialogRunner = std::function<QString(QFileDialog &dialog)>;
    static void setDialogRunnerForTesting(DialogRunner runner);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public slots:
    void reject() override;

private:
    void createControls();
    // name may be null (the items of the result's columns carry none).
    QAction *addFieldItem(QMenu *menu, const char *name, const QString &caption, const QString &hint);
    void updateCaption();
    QString runDialog(QFileDialog &dialog);
    // Runs a handler; an exception it raises is shown in a message box. False when one was raised.
    bool guarded(const std::function<void()> &handler);
    // The close question and the hand-over; false when the editor stays open.
    bool tryClose();

    QString m_textFileName;
    bool m_modified = false;
    QString m_takeOverText;
    QByteArray m_takeOverRtf;
    QString m_takeOverFileName;
    // True while the editor holds a formatted text (taken over as such, or opened from RTF).
    bool m_formatted = false;
    QString m_handedBackText;
    QString m_handedBackFileName;
    bool m_centred = false;
    // The separators and items that SetColumnNames added to the two menus.
    QList<QAction *> m_columnItems;
    std::unique_ptr<FormPlacement> m_placement;
};
