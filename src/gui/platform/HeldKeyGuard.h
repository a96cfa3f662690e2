#pragma once

#include <QObject>

// Keeps a key that is held down from answering a dialog that opened while it was held: the
// auto-repeated presses of Escape, Return and Enter never reach a dialog. A key held since it
// closed another window (or stuck down in the window system, as after a synthetic release)
// would otherwise cancel or confirm every box the moment it appears, without anybody seeing
// it. A fresh press answers a dialog as always.
class HeldKeyGuard : public QObject
{
public:
    explicit HeldKeyGuard(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
