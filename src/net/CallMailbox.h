#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

// Calls from other threads, run in order on the thread this object lives in.
// The calls are handed over under a lock the thread sanitizer sees; Qt
// carries only the wake-up, by name, so that no data of ours passes through
// Qt's own hand-over, which the sanitizer cannot see into.
class TCallMailbox : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Any thread.
    void Post(std::function<void()> call);

private:
    Q_INVOKABLE void Deliver();

    std::mutex mutex;
    std::vector<std::function<void()>> calls;
    bool wakePending = false;
};
