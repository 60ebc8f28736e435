#include "base/Clock.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

const QDate DayZero(1899, 12, 30);
constexpr double MSecsPerDay = 86400000.0;

std::atomic<const ClockSource*> installedClock{nullptr};

// 1970-01-01 in days since DayZero.
constexpr double EpochDays = 25569;

// The local time's offset from UTC at `utcMs`. Looking it up reads the
// system's time-zone file; a message line asks for the time far more often
// than once a second, and offsets change only on whole seconds, so each
// thread looks it up once per second.
qint64 LocalOffsetMs(qint64 utcMs)
{
    thread_local qint64 second = std::numeric_limits<qint64>::min();
    thread_local qint64 offsetMs = 0;
    const qint64 utcSecond = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
    if (utcSecond != second) {
        second = utcSecond;
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utcSecond * 1000).offsetFromUtc()) * 1000;
    }
    return offsetMs;
}

} // namespace

double DateTimeToDays(const QDateTime& dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    return double(DayZero.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / MSecsPerDay;
}

QDateTime DaysToDateTime(double days)
{
    const double wholeDays = std::floor(days);
    const qint64 msecs = qint64(std::llround((days - wholeDays) * MSecsPerDay));
    return QDateTime(DayZero.addDays(qint64(wholeDays)), QTime(0, 0)).addMSecs(msecs);
}

double Now()
{
    if (const ClockSource* clock = installedClock.load(std::memory_order_acquire))
        return clock->Now();
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    return EpochDays + double(utcMs + LocalOffsetMs(utcMs)) / MSecsPerDay;
}

double MonotonicNow()
{
    if (const ClockSource* clock = installedClock.load(std::memory_order_acquire))
        return clock->MonotonicNow();
    using Steady = std::chrono::steady_clock;
    // Anchored once, on first use from whichever thread.
    static const double anchorDays = DateTimeToDays(QDateTime::currentDateTime());
    static const Steady::time_point anchor = Steady::now();
    const std::chrono::duration<double, std::ratio<86400>> since = Steady::now() - anchor;
    return anchorDays + since.count();
}

void SetClockSource(const ClockSource* source)
{
    installedClock.store(source, std::memory_order_release);
}
