#pragma once

#include <QDateTime>
#include <QString>

// Replaces every exact, case-sensitive occurrence of placeholder in text by value and
// returns the number of replacements. The search resumes behind each inserted value,
// so a value is never searched again.
int ReplacePlaceholder(const QString &value, const QString &placeholder, QString &text);

// The mail text of one recipient: %%TIME%%, %%DATE%%, %%FIRSTNAME%%, %%NAME%% replaced in
// this order, the time and the date from one reading of the clock.
QString PersonalisedText(QString text, const QString &firstname, const QString &lastname);
// The same at the given moment.
QString PersonalisedText(QString text, const QString &firstname, const QString &lastname, const QDateTime &now);

// "hh:mm" and "dd.mm.yyyy" as the placeholders show them.
QString PlaceholderTime(const QDateTime &now);
QString PlaceholderDate(const QDateTime &now);
