#include "devices/PortProbe.h"

#include <QMutexLocker>
#include <QThread>

#include <utility>

TPortProbe::TPortProbe(const QString& port, const TProbe& probe)
    : port(port)
{
    thread.reset(QThread::create([this, probe] {
        TDeviceInfo probed;
        bool probeFound = false;
        std::exception_ptr probeFailure;
        try {
            probeFound = probe(this->port, [this](const QString& line) { Log(line); }, probed);
        } catch (...) {
            probeFailure = std::current_exception();
        }
        const QMutexLocker lock(&mutex);
        found = probeFound;
        device = probed;
        failure = probeFailure;
        ended = true;
        changed.wakeAll();
    }));
    thread->start();
}

TPortProbe::~TPortProbe()
{
    thread->wait();
}

bool TPortProbe::NextLine(QString& line)
{
    QMutexLocker lock(&mutex);
    while (lines.isEmpty() && !ended)
        changed.wait(&mutex);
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
    const QMutexLocker lock(&mutex);
    lines.append(line);
    changed.wakeAll();
}
