#pragma once

#include <condition_variable>
#include <mutex>

// The pause of a worker between two passes over its instrument. A fast line
// must not turn the loop into a busy one, yet new orders (a setpoint, a stop)
// must not wait for the pause to run out: Wake ends it at once.
class TPassPace {
public:
    // Worker: waits `ms` milliseconds, or less once woken; a wake that came
    // before the wait ends it at once.
    void Wait(int ms);
    // Any thread.
    void Wake();
    // Any thread: this and every later wait end at once.
    void End();

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool wakePending = false;
    bool ended = false;
};
