#include "base/Clock.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>

// The monotonic time reads like the local time it started at, so moments
// stay comparable with the "not set" 0 of the engine's clocks, and it never
// goes back.
TEST(MonotonicNow, StartsAtTheLocalTimeAndRunsOn)
{
    const double first = MonotonicNow();
    EXPECT_NEAR(first, Now(), 1.0 / SecondsPerDay);
    EXPECT_GE(MonotonicNow(), first);
}

// The wall-clock moment is local time, in whatever zone the machine is: far
// east and far west of UTC. The zone's offset is looked up once a second,
// so each zone is given that second.
TEST(Now, IsTheLocalTimeOfTheMachinesZone)
{
    for (const char* zone : {"Pacific/Kiritimati", "America/Adak", "UTC"}) {
        const ScopedTimeZone scoped{zone};
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        while (QDateTime::currentSecsSinceEpoch() == second)
            QThread::msleep(10);
        const QDateTime local = QDateTime::currentDateTime();
        const double days = Now();
        EXPECT_NEAR(days, DateTimeToDays(local), 1.0 / SecondsPerDay) << zone;
        EXPECT_EQ(DaysToDateTime(days).date(), local.date()) << zone;
    }
}
