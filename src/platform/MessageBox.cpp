/*
 * Shows modal boxes or, in test mode, replaces them with a record of texts and a queue of prepared
 * answers. Both kinds of box consult the same state first and reach QMessageBox only when test
 * mode is off. A test switches the mode on, queues its answers in the order the boxes will appear,
 * and afterwards reads the recorded texts.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QQueue>

namespace {

struct TestState
{
    bool enabled = false;
    QQueue<MessageBox::Answer> answers;
    QStringList shown;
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

// A modal dialog comes first, so that a box raised from it lies above it. The result may be null,
// which gives a box without a parent.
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
        t.shown << text;
        // The answer is dropped, but it must leave the queue to keep later ones in step: with Ok,
        // Yes queued, this box uses up Ok and a following confirm() returns Yes.
        if (!t.answers.isEmpty())
            t.answers.dequeue();
        return;
    }
    QMessageBox::information(parentWindow(), title(), text, QMessageBox::Ok);
}

Answer confirm(const QString &text)
{
    TestState &t = testState();
    if (t.enabled) {
        t.shown << text;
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
    // Closing the box or pressing Escape ends here too, so only an explicit choice counts as Yes
    // or No.
    default:
        return Answer::Cancel;
    }
}

// Switching either way empties the queue, so answers must be queued after this call. The recorded
// texts stay until clearShownTexts().
void setTestMode(bool enabled)
{
    testState().enabled = enabled;
    testState().answers.clear();
}

void queueAnswer(Answer answer)
{
    testState().answers.enqueue(answer);
}

QStringList shownTexts()
{
    return testState().shown;
}

void clearShownTexts()
{
    testState().shown.clear();
}

} // namespace MessageBox
