#include "base/MainThreadWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <exception>
#include <limits>
#include <memory>

namespace {
// Short enough to keep a worker's hand-over latency low, long enough not to spin.
constexpr int WaitSliceMS = 5;

// A call from another thread, run on the main thread while that thread waits.
// It is the blocking queued call Qt offers, made visible to the thread
// sanitizer: Qt hands its calls over and back through its own locks, which
// the sanitizer cannot see into, and reads their arguments on the waiting
// thread's stack after the call. Here the caller releases `order` once the
// event is made and acquires it once woken; the main thread acquires it on
// receiving the event and releases it as the event ends, after which nothing
// touches the caller's data. An event Qt discards also ends, and wakes the
// caller.
class TMainThreadCallEvent final : public QEvent {
public:
    static inline const QEvent::Type CallType = QEvent::Type(QEvent::registerEventType());
    static inline std::atomic<quint64> order{0};

    TMainThreadCallEvent(const std::function<void()>& call, QSemaphore& done)
        : QEvent(CallType)
        , call(call)
        , done(done)
    {
    }
    ~TMainThreadCallEvent() override
    {
        order.fetch_add(1, std::memory_order_release);
        done.release();
    }

    void Run() const { call(); }

private:
    const std::function<void()>& call;
    QSemaphore& done;
};

class TMainThreadCalls final : public QObject {
protected:
    bool event(QEvent* event) override
    {
        TMainThreadCallEvent::order.load(std::memory_order_acquire);
        if (event->type() != TMainThreadCallEvent::CallType)
            return QObject::event(event);
        static_cast<const TMainThreadCallEvent*>(event)->Run();
        return true;
    }
};

QObject& MainThreadCalls(QCoreApplication& application)
{
    // Made by the first caller and handed to the main thread; it lives as long
    // as the program.
    static QObject* const calls = [&application] {
        auto* created = new TMainThreadCalls;
        created->moveToThread(application.thread());
        return created;
    }();
    return *calls;
}
} // namespace

bool WaitProcessingEvents(const std::function<bool()>& done, int timeoutMS)
{
    QDeadlineTimer deadline(timeoutMS);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, WaitSliceMS);
        QThread::msleep(1);
    }
    return true;
}

void StopThreadProcessingEvents(QThread& thread)
{
    thread.requestInterruption();
    while (!thread.wait(QDeadlineTimer(WaitSliceMS)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, WaitSliceMS);
}

void RunOffMainThread(const std::function<void()>& work)
{
    std::exception_ptr failure;
    // Set last by the thread: waiting on it (not only on Qt's own locks)
    // shows the thread sanitizer that the work is over before it is freed.
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure, &done] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    }));
    thread->start();
    // However long the work takes: it has its own limits.
    WaitProcessingEvents([&done] { return done.load(std::memory_order_acquire); }, std::numeric_limits<int>::max());
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
}

void RunOnMainThread(const std::function<void()>& call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        call();
        return;
    }
    QSemaphore done;
    auto* event = new TMainThreadCallEvent(call, done);
    TMainThreadCallEvent::order.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(&MainThreadCalls(*application), event);
    done.acquire();
    TMainThreadCallEvent::order.load(std::memory_order_acquire);
}
