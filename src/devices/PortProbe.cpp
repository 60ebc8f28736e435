#include "devices/PortProbe.h"

#include <QThread>

#include <utility>

TPortProbe::TPortProbe(const QString& port, const TProbe& probe)
    : port(port)
{
    // A thread of Qt's: the serial port watches its line with Qt's notifiers.
    thread.reset(QThread::create([this, probe] {
        TDeviceInfo probed;
        bool probeFound = false;
        std::exception_ptr probeFailure;
        try {
            probeFound = probe(this->port, [this](const QString& line) { Log(line); }, probed);
        } catch (...) {
            probeFailure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        found = probeFound;
        device = probed;
        failure = probeFailure;
        ended = true;
        changed.notify_all();
    }));
    thread->start();
}

TPortProbe::~TPortProbe()
{
    // Waiting for the end the probe marks, not only on Qt's own locks, shows
    // the thread checker that the probe is over before it is freed.
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return ended; });
    }
    thread->wait();
}

bool TPortProbe::NextLine(QString& line)
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !lines.isEmpty() || ended; });
    if (!lines.isEmpty()) {
        line = lines.takeFirst();
        return true;
    }
    if (failure)
        std::rethrow_exception(std::exchange(failure, nullptr));
    return false;
}

void TPortProbe::Log(const QString& line)
{
    const std::lock_guard lock(mutex);
    lines.append(line);
    changed.notify_all();
}
