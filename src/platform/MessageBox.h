#pragma once

#include <QString>
#include <QStringList>

// The program's two kinds of message box: a plain box with OK, and a confirmation
// box with Yes, No and Cancel. Tests answer them in advance so nothing blocks.
namespace MessageBox {

enum class Answer { Ok, Yes, No, Cancel };

// Shows text in a plain box with one OK button.
void showMessage(const QString &text);
// Asks with Yes, No and Cancel; only Yes means go ahead.
Answer confirm(const QString &text);

// In test mode no box is shown: each box records its text and takes the next queued
// answer, or Ok/Cancel when none is queued.
void setTestMode(bool enabled);
void queueAnswer(Answer answer);
QStringList shownTexts();
void clearShownTexts();

} // namespace MessageBox
