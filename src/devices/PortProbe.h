#pragma once

#include "devices/DeviceInfo.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// One port probed on a thread of its own. The lines the probe logs wait here
// until the search reports this port, so every port can be probed at once
// while the report keeps port order.
class TPortProbe {
public:
    // Logs one line of the port's report.
    using TLog = std::function<void(const QString& line)>;
    // Probes `port`, logging as it goes; true when it found a known
    // instrument, `device` then its known-device row.
    using TProbe = std::function<bool(const QString& port, const TLog& log, TDeviceInfo& device)>;

    // Starts probing at once.
    TPortProbe(const QString& port, const TProbe& probe);
    // Waits for the probe to end: it holds the port while it talks to it.
    ~TPortProbe();
    TPortProbe(const TPortProbe&) = delete;
    TPortProbe& operator=(const TPortProbe&) = delete;

    const QString& Port() const { return port; }
    // The next line logged, waiting for it; false once the probe has ended
    // and every line was taken. An exception of the probe is raised here, on
    // the caller's thread, after its lines.
    bool NextLine(QString& line);
    // After NextLine returned false.
    bool Found() const { return found; }
    const TDeviceInfo& Device() const { return device; }

private:
    void Log(const QString& line);

    const QString port;
    std::mutex mutex;
    std::condition_variable changed;
    QStringList lines;
    bool ended = false;
    bool found = false;
    TDeviceInfo device;
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread;
};
