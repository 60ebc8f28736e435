/*
 * Queues calls from any thread under a mutex and runs them in posting order on the object's own
 * thread, with at most one queued Deliver outstanding at a time.
 */
#include "net/CallMailbox.h"

void TCallMailbox::Post(std::function<void()> call)
{
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    if (!wakePending) {
        wakePending = true;
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
    }
}

void TCallMailbox::Deliver()
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex);
        due.swap(calls);
        wakePending = false;
    }
    for (const auto& call : due)
        call();
}
