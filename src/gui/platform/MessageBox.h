#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The program's message boxes: a plain box with OK, a warning box with OK for something
// that went wrong, and a confirmation box with Yes, No and Cancel. Tests answer them in
// advance so nothing blocks.
namespace MessageBox {

enum class Answer { Ok, Yes, No, Cancel };
// Which box was shown (its icon).
enum class Kind { Information, Warning, Question };

// Shows text in a plain box with one OK button.
void showMessage(const QString &text);
// Shows text with a warning icon and one OK button.
void showWarning(const QString &text);
// Asks with Yes, No and Cancel; only Yes means go ahead.
Answer confirm(const QString &text);
// Asks with Yes and No (Yes the default); test mode answers No when nothing is queued.
Answer askYesNo(const QString &text);

// In test mode no box is shown: each box records its text and takes the next queued
// answer, or Ok/Cancel when none is queued.
void setTestMode(bool enabled);
void queueAnswer(Answer answer);
QStringList shownTexts();
// The kind of each box of shownTexts, in the same order.
QList<Kind> shownKinds();
void clearShownTexts();
// In test mode, called with each box's text as the box would be shown (so that a test can
// look at the windows behind it); cleared by setTestMode.
void setShownHook(std::function<void(const QString &)> hook);

} // namespace MessageBox
