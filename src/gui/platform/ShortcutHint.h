#pragma once

#include <QKeySequence>
#include <QString>

// A tool tip that names the key that does the same: "Start Mailing (Ctrl+M)", in the words of
// the user's language for the keys.
inline QString shortcutHint(const QString &hint, const QKeySequence &key)
{
    if (key.isEmpty())
        return hint;
    return QStringLiteral("%1 (%2)").arg(hint, key.toString(QKeySequence::NativeText));
}
