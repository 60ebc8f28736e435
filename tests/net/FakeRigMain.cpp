// A rig on the broker without instruments: the fake rig's devices give a
// reading each at every tick, through the MQTT client and adapter. For the
// last-will test and the fleet benchmark, which start it as a process.
//
// tarvo_mqtt_fake_rig --mqtt HOST:PORT [--mqtt-user NAME --mqtt-password-file FILE]
//     --rig NAME --queue DIR [--devices N] [--interval-ms MS]
// Prints "connected" once on the broker. At SIGTERM it closes cleanly and
// prints "readings N" (per device), "cpu_ms N", and "tick_p95_us N" and
// "tick_cpu_p95_us N": the time a tick's readings took on the main thread,
// by the wall clock (which counts the time the thread waited for a core on
// a busy machine) and by the thread's own CPU time.

#include "base/TerminationSignals.h"
#include "net/FakeRemoteRig.h"
#include "net/MqttClient.h"
#include "net/MqttRigAdapter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

qint64 ThreadCpuNS()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 P95(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

QList<TRemoteDevice> Controllers(const QString& rig, int count)
{
    QList<TRemoteDevice> devices;
    for (int i = 0; i < count; ++i) {
        TRemoteDevice device;
        device.Serial = QStringLiteral("%1-%2").arg(rig).arg(500001 + i);
        device.Port = QStringLiteral("COM%1").arg(6 + i);
        device.Kind = QStringLiteral("controller");
        device.Type = QStringLiteral("MFC-A");
        device.State = QStringLiteral("Segment");
        device.ControlMode = dcmSegment;
        device.Setpoint_pct = 50;
        device.FlowUnit = QStringLiteral("ml/min");
        devices.append(device);
    }
    return devices;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    TMqttSettings settings;
    QString error;
    if (!TakeMqttOptions(arguments, true, settings, error) || settings.Host.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error.isEmpty() ? QStringLiteral("--mqtt is missing") : error));
        return 2;
    }
    const auto option = [&](const char* name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
    };
    settings.RigName = option("--rig", QStringLiteral("lab-rig-1"));
    const QString queue = option("--queue", QString());
    const int devices = option("--devices", QStringLiteral("3")).toInt();
    const int intervalMS = option("--interval-ms", QStringLiteral("1000")).toInt();
    if (queue.isEmpty() || devices < 1 || intervalMS < 1) {
        std::fprintf(stderr, "--queue DIR is missing, or --devices or --interval-ms is not a positive number\n");
        return 2;
    }

    FakeRemoteRig rig;
    rig.Name = settings.RigName;
    rig.DeviceList = Controllers(settings.RigName, devices);
    TMqttClient client(settings, queue);
    TMqttRigAdapter adapter(rig, client, settings.CommandsAllowed);
    QObject::connect(&client, &TMqttClient::ConnectionChanged, &app, [](bool connected) {
        static bool said = false;
        if (connected && !said) {
            said = true;
            std::printf("connected\n");
            std::fflush(stdout);
        }
    });
    if (!client.Start(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    int ticks = 0;
    std::vector<qint64> tickNS, tickCpuNS;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu = ThreadCpuNS();
        rig.EmitReadings(25.0 + 0.01 * (ticks % 100));
        tickCpuNS.push_back(ThreadCpuNS() - cpu);
        tickNS.push_back(timer.nsecsElapsed());
        ++ticks;
    });
    tick.start(intervalMS);

    TTerminationSignals ending;
    QObject::connect(&ending, &TTerminationSignals::Received, &app, [&] {
        tick.stop();
        client.Close();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const qint64 cpuMS = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
        std::printf("readings %d\ncpu_ms %lld\ntick_p95_us %lld\ntick_cpu_p95_us %lld\n", ticks, cpuMS,
                    P95(tickNS) / 1000, P95(tickCpuNS) / 1000);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
