#pragma once

#include <QtGlobal>

#include <atomic>

// The last hand-over of a worker thread: its final touch of its records, seen
// by the thread that joins it. The counter only makes that order visible to
// the thread sanitizer, which cannot see into Qt's own locks. (Each exchange
// on the way goes through RunOnMainThread, which shows its own order.)
class TWorkerHandOver {
public:
    // The worker's last touch of its records before it ends...
    void WorkerEnds();
    // ...and the joining thread's view of it, once the worker has ended.
    void WorkerJoined();

private:
    std::atomic<quint64> count{0};
};
