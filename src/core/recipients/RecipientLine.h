#pragma once

#include <QString>

// The text of one line of the result list: "<number>: <first> <last> - <email> <info>".
// Line breaks and other control characters in a value are shown as one blank each
// (CR LF as one), so every row stays on one line.
QString RecipientLine(int number, const QString &firstname, const QString &lastname, const QString &email,
                      const QString &info);

// value with each line break (CR LF, CR, LF, U+2028, U+2029) and control character
// replaced by a blank.
QString OneLine(const QString &value);
