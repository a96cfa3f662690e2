#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// Keeps a window's placement in a named section of the placement store: restored
// whenever the window is shown, stored when it is hidden (closed) and when it is destroyed.
// A window that was not shown since the program started stores nothing, so that its
// placement from an earlier start survives.
// Hold it as a member of the window so that it stores while the window still exists.
class FormPlacement : public QObject
{
public:
    enum Options { PositionOnly, PositionAndState };

    FormPlacement(QWidget *form, const QString &section, Options options);
    ~FormPlacement() override;

    // Moves (and, with PositionAndState, sizes and maximises) the window as stored.
    void restore();
    // Writes the window's placement once it has been shown; a store that cannot be
    // written is left as it was.
    void store();

    const QString &section() const { return m_section; }
    // True once a stored placement was applied to the window (a window may take a
    // default place of its own when there was none).
    bool restored() const { return m_restored; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_form;
    QString m_section;
    Options m_options;
    bool m_restoring = false;
    bool m_shown = false;
    bool m_restored = false;
};
