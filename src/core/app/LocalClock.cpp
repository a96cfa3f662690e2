#include "app/LocalClock.h"

QDateTime LocalClock::Now()
{
    return At(QDateTime::currentMSecsSinceEpoch());
}

QDateTime LocalClock::At(qint64 msecsSinceEpoch)
{
    // Floor division: a moment before the epoch belongs to the minute before.
    const qint64 minute = msecsSinceEpoch >= 0 ? msecsSinceEpoch / 60000 : -((-msecsSinceEpoch + 59999) / 60000);
    if (minute != FMinute) {
        FOffset = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).offsetFromUtc();
        FMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, FOffset);
}
