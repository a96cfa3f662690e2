/*
 * Shows the program's message boxes, or in test mode replaces them by a record and a queue of
 * prepared answers. Each box function first looks at the one shared TestState: when enabled, it
 * records text and kind, takes an answer from the queue and returns without blocking. Otherwise it
 * opens a modal QMessageBox over the current window and translates the button.
 */
#include "gui/platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QQueue>

namespace {

struct TestState
{
    bool enabled = false;
    QQueue<MessageBox::Answer> answers;
    QStringList shown;
    QList<MessageBox::Kind> kinds;
    std::function<void(const QString &)> onShown;

    // The hook runs after the text is recorded and before the caller looks at the queue, so a hook
    // already finds this box in shownTexts and can still queue its answer.
    void record(const QString &text, MessageBox::Kind kind)
    {
        shown << text;
        kinds << kind;
        if (onShown)
            onShown(text);
    }
};

TestState &testState()
{
    static TestState state;
    return state;
}

QString title()
{
    return QApplication::applicationDisplayName().isEmpty() ? QApplication::applicationName()
                                                             : QApplication::applicationDisplayName();
}

// A modal dialog comes before the active window, so that a box raised from a dialog lies above
// that dialog. Null, when neither exists, gives a box without a parent.
QWidget *parentWindow()
{
    QWidget *w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

} // namespace

namespace MessageBox {

void showMessage(const QString &text)
{
    TestState &t = testState();
    if (t.enabled) {
        t.record(text, Kind::Information);
        // This box returns nothing but still uses up an answer, so a test queues one for each box
        // in order: with Ok and Yes queued, this takes Ok and a following confirm gets Yes.
        if (!t.answers.isEmpty())
            t.answers.dequeue();
        return;
    }
    QMessageBox::information(parentWindow(), title(), text, QMessageBox::Ok);
}

void showWarning(const QString &text)
{
    TestState &t = testState();
    if (t.enabled) {
        t.record(text, Kind::Warning);
        if (!t.answers.isEmpty())
            t.answers.dequeue();
        return;
    }
    QMessageBox::warning(parentWindow(), title(), text, QMessageBox::Ok);
}

Answer confirm(const QString &text)
{
    TestState &t = testState();
    if (t.enabled) {
        t.record(text, Kind::Question);
        return t.answers.isEmpty() ? Answer::Cancel : t.answers.dequeue();
    }
    const auto button = QMessageBox::question(parentWindow(), title(), text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                              QMessageBox::Yes);
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Closing the box with Escape also ends here, as Cancel.
    default:
        return Answer::Cancel;
    }
}

Answer askYesNo(const QString &text)
{
    TestState &t = testState();
    if (t.enabled) {
        t.record(text, Kind::Question);
        return t.answers.isEmpty() ? Answer::No : t.answers.dequeue();
    }
    return QMessageBox::question(parentWindow(), title(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
                   == QMessageBox::Yes
               ? Answer::Yes
               : Answer::No;
}

void setTestMode(bool enabled)
{
    // Switching in either direction drops leftover answers and the hook, but the recorded texts
    // and kinds stay until clearShownTexts.
    testState().enabled = enabled;
    testState().answers.clear();
    testState().onShown = nullptr;
}

void setShownHook(std::function<void(const QString &)> hook)
{
    testState().onShown = std::move(hook);
}

void queueAnswer(Answer answer)
{
    testState().answers.enqueue(answer);
}

QStringList shownTexts()
{
    return testState().shown;
}

QList<Kind> shownKinds()
{
    return testState().kinds;
}

void clearShownTexts()
{
    testState().shown.clear();
    testState().kinds.clear();
}

} // namespace MessageBox
