#pragma once

#include <QDateTime>

#include <limits>

// The local wall clock for a run's many readings (placeholders, Date header, journal): the
// zone's offset from UTC is asked of the system once and again only when a new minute begins,
// since every reading of local time otherwise has the C library look at the zone file anew.
// Zones change their offset at full minutes only, and a zone setting changed while a run goes
// on is seen within a minute.
class LocalClock
{
public:
    // Now, as local wall time with the zone's offset (Qt::OffsetFromUTC).
    QDateTime Now();
    // The same for a moment given as milliseconds since the epoch.
    QDateTime At(qint64 msecsSinceEpoch);

private:
    qint64 m_minute = std::numeric_limits<qint64>::min();
    int m_offset = 0;
};
