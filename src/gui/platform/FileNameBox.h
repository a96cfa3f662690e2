#pragma once

#include <QLineEdit>
#include <QString>
#include <QToolButton>
#include <QWidget>

// A line edit with a browse button that opens a file-open dialog and accepts a local file
// dropped on it. A name holding a blank is shown in double quotes; fileName() gives it bare.
class FileNameBox : public QWidget
{
    Q_OBJECT

public:
    explicit FileNameBox(QWidget *parent = nullptr);

    // The shown text, quotes included.
    QString text() const;
    // The name without the quotes that the box puts around names with blanks.
    QString fileName() const;
    // Shows the name, quoted when it holds a blank.
    void setFileName(const QString &name);
    // Sets the shown text as it is.
    void setText(const QString &text);

    void setDialogTitle(const QString &title) { m_dialogTitle = title; }
    // Filter in the form "Label|pattern|Label|pattern"; index counts from 1.
    void setFilter(const QString &filter, int index = 1);
    void setButtonHint(const QString &hint);
    // When false the name comes only from the dialog or a dropped file.
    void setTypingAllowed(bool allowed);

    QLineEdit *edit() const { return m_edit; }
    QToolButton *button() const { return m_button; }

    // Quotes a name that holds a blank; strips such quotes again.
    static QString quoted(const QString &name);
    static QString unquoted(const QString &text);

    // Runs the dialog as the browse button does (tests call it with a stand-in chooser).
    void browse();
    using Chooser = QString (*)(QWidget *parent, const QString &title, const QString &dir,
                                const QString &filters, QString *selectedFilter);
    static void setChooserForTesting(Chooser chooser);

signals:
    // A file was chosen in the dialog and its name put into the box.
    void afterDialog();
    // The box lost the keyboard focus.
    void left();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
    QString m_dialogTitle;
    QString m_filter;
    int m_filterIndex = 1;
};
