/*
 * Tracks, across Feed calls, whether one controller's newest reading still stands, and reports
 * each stop and each return once.
 */
#include "engine/ReadingWatch.h"

#include "base/Clock.h"

#include <cmath>

bool TReadingWatch::Feed(const QString& name, double moment, double readingMoment, bool workerReading,
                         QStringList& lines)
{
    if (readingMoment <= 0)
        return false; // never read yet: connecting, not stopped
    // A 9 s old reading stands while the worker reports one; at 11 s, or after a pass without one,
    // it does not.
    const bool stands = workerReading && (moment - readingMoment) * SecondsPerDay <= ReadingCurrentS;
    if (!stands && !stopped) {
        stopped = true;
        lastBeforeStop = readingMoment;
        lines << name + QStringLiteral(": readings have stopped; its data rows show ? until they come back");
    } else if (stands && stopped && readingMoment > lastBeforeStop) {
        stopped = false;
        const double gapS = (readingMoment - lastBeforeStop) * SecondsPerDay;
        lines << name + QStringLiteral(": readings again after %1 s").arg(std::round(gapS));
    }
    return stands && !stopped;
}
