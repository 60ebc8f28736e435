/*
 * Sleeps on a condition variable until the timeout, a wake or the end.
 */
#include "base/PassPace.h"

#include <chrono>

void TPassPace::Wait(int ms)
{
    std::unique_lock lock(mutex);
    woken.wait_for(lock, std::chrono::milliseconds(ms), [this] { return wakePending || ended; });
    // Clearing consumes the wake, so one Wake shortens one wait; `ended` stays set.
    wakePending = false;
}

void TPassPace::Wake()
{
    {
        std::lock_guard lock(mutex);
        wakePending = true;
    }
    woken.notify_all();
}

void TPassPace::End()
{
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    woken.notify_all();
}
