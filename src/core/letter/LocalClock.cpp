#include "core/letter/LocalClock.h"

QDateTime LocalClock::Now()
{
    return At(QDateTime::currentMSecsSinceEpoch());
}

QDateTime LocalClock::At(qint64 msecsSinceEpoch)
{
    // Floor division: a moment before the epoch belongs to the minute before.
    const qint64 minute = msecsSinceEpoch >= 0 ? msecsSinceEpoch / 60000 : -((-msecsSinceEpoch + 59999) / 60000);
    if (minute != m_minute) {
        m_offset = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).offsetFromUtc();
        m_minute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, m_offset);
}
