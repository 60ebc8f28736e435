#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <future>

// Serves events until `done` holds or `timeoutMs` has passed; whether it held.
template <typename Condition>
bool ServeUntil(Condition done, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Starts `work` (a client of the API, with blocking sockets) on a thread of
// its own; the API answers on this thread, so wait for it with Finish.
template <typename Work>
auto Begin(Work work) -> std::future<decltype(work())>
{
    return std::async(std::launch::async, std::move(work));
}

// Serves events until the work has ended; what it returned.
template <typename Result>
Result Finish(std::future<Result>& work)
{
    ServeUntil([&work] { return work.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 60000);
    return work.get();
}

template <typename Work>
auto OffMainThread(Work work) -> decltype(work())
{
    auto running = Begin(std::move(work));
    return Finish(running);
}
