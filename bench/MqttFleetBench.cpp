// The fleet on one broker: N rigs and a subscriber with a persistent QoS 1
// session, for a while, with the broker stopped for a stretch in the
// middle. Reports the time from a reading's tick to the subscriber (p50,
// p99, outside the outage), the readings lost and duplicated, the catch-up
// after the outage, and each rig's CPU time.
//
// The rigs are fake rigs (each a process with D devices giving a reading a
// second through the MQTT client), or with --service real ones: each a
// tarvo-service on a tarvo-sim of its own (the two prototype controllers and
// the pump, the instruments the program knows), holding both controllers at
// direct setpoints and dosing with the pump.
//
// tarvo_mqtt_fleet_bench [--rigs 8] [--devices 8] [--seconds 600] [--outage-seconds 60] [--service]
// Not a test: run it by hand on a quiet machine.

#include "TestBroker.h"
#include "TestPeer.h"
#include "engine/SoftwareState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// Readings ticked this long after the broker is back still count as the
// outage's: the rigs find the broker again and send what waited.
constexpr qint64 RecoveryMS = 10000;
constexpr int DrainTimeoutMS = 180000;

void Wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

// One rig of the fleet, and what it says of itself at the end (a fake rig
// counts its readings; a service's are counted from their sequence numbers).
struct FleetRig {
    QString Name;
    QStringList Serials;
    std::unique_ptr<QProcess> Process;
    std::unique_ptr<QProcess> Sim;
    std::unique_ptr<QTemporaryDir> Folder; // a service's port folder, data and state
    int Sent = -1;
    double CpuMS = 0;
    double TickP95US = 0, TickCpuP95US = 0;
};

const QStringList ServiceSerials{QStringLiteral("432389"), QStringLiteral("432390"),
                                 QStringLiteral("2020465-PS019015362")};

bool StartFakeRig(FleetRig& rig, quint16 brokerPort, const QString& queues, int devices)
{
    for (int d = 0; d < devices; ++d)
        rig.Serials << QStringLiteral("%1-%2").arg(rig.Name).arg(500001 + d);
    rig.Process = std::make_unique<QProcess>();
    rig.Process->start(QStringLiteral(TARVO_MQTT_FAKE_RIG),
                       {QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(brokerPort), QStringLiteral("--rig"),
                        rig.Name, QStringLiteral("--queue"), queues + QLatin1Char('/') + rig.Name,
                        QStringLiteral("--devices"), QString::number(devices)});
    return rig.Process->waitForReadyRead(15000) && rig.Process->readLine().trimmed() == "connected";
}

TSavedDevice Saved(const QString& serial, const QString& name, double percent)
{
    TSavedDevice saved{serial, {}, {}};
    saved.Page.FluidChosen = true;
    saved.Page.DeviceName = name;
    if (serial.contains(QLatin1Char('-'))) {
        saved.Page.FluidID = 1001; // water
        saved.Page.SyringeSizeuL = 1000;
        saved.Page.FluidTemperatureC = 20;
    } else {
        saved.Page.FluidID = 8; // N2
        saved.Page.FlowUnitName = QStringLiteral("ml/min");
        saved.Page.TemperatureC = 20;
        saved.Page.PressureBarA = 1.01325;
    }
    saved.ControlMode = dcmDirect;
    saved.Setpoint_pct = percent;
    return saved;
}

bool StartServiceRig(FleetRig& rig, quint16 brokerPort)
{
    rig.Serials = ServiceSerials;
    rig.Folder = std::make_unique<QTemporaryDir>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), rig.Folder->path()); // the rig's own port folder
    rig.Sim = std::make_unique<QProcess>();
    rig.Sim->setProcessEnvironment(environment);
    rig.Sim->start(QStringLiteral(TARVO_SIM), QStringList{});
    for (int lines = 0; lines < ServiceSerials.size();) {
        if (!rig.Sim->waitForReadyRead(15000))
            return false;
        while (rig.Sim->canReadLine()) {
            rig.Sim->readLine();
            ++lines;
        }
    }
    TSoftwareState state;
    state.Devices = {Saved(ServiceSerials[0], QStringLiteral("Dry"), 40), Saved(ServiceSerials[1], QStringLiteral("Carrier"), 25),
                     Saved(ServiceSerials[2], QStringLiteral("Water"), 20)};
    const QString stateFile = rig.Folder->filePath(QStringLiteral("state.json"));
    QString error;
    if (!SaveSoftwareStateFile(stateFile, state, error))
        return false;
    rig.Process = std::make_unique<QProcess>();
    rig.Process->setProcessEnvironment(environment);
    rig.Process->setStandardOutputFile(QProcess::nullDevice());
    rig.Process->start(QStringLiteral(TARVO_SERVICE),
                       {QStringLiteral("--state"), stateFile, QStringLiteral("--search"), QStringLiteral("--data-dir"),
                        rig.Folder->filePath(QStringLiteral("data")), QStringLiteral("--rig-name"), rig.Name,
                        QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(brokerPort)});
    return rig.Process->waitForStarted(15000);
}

// A process's CPU time so far, from /proc.
double ProcessCpuMS(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).split(' ');
    // After the command's closing parenthesis: state is field 3, utime 14, stime 15.
    return (fields.value(12).toDouble() + fields.value(13).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return double(values[std::min(values.size() - 1, size_t(p * double(values.size())))]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto option = [&](const char* name, int fallback) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
    };
    const int rigs = option("--rigs", 8);
    const int devices = option("--devices", 8);
    const int seconds = option("--seconds", 600);
    const int outageSeconds = option("--outage-seconds", 60);
    const bool services = arguments.contains(QStringLiteral("--service"));

    TestBroker broker(TestBroker::TAccess::Open);
    QString error;
    if (!broker.Start(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TestPeer subscriber(broker.Port(), QString(), QStringLiteral("fleet-bench"), true);
    if (subscriber.Connect() != 0 || !subscriber.Subscribe(QStringLiteral("tarvo/+/+/reading"))) {
        std::fprintf(stderr, "the subscriber cannot sign in\n");
        return 1;
    }

    QTemporaryDir queues;
    std::vector<FleetRig> fleet(rigs);
    for (int i = 0; i < rigs; ++i) {
        FleetRig& rig = fleet[i];
        rig.Name = QStringLiteral("bench-rig-%1").arg(i + 1);
        if (!(services ? StartServiceRig(rig, broker.Port()) : StartFakeRig(rig, broker.Port(), queues.path(), devices))) {
            std::fprintf(stderr, "%s did not start\n", qPrintable(rig.Name));
            return 1;
        }
    }
    if (services) {
        // A service searches and starts its devices first: the run begins
        // once every rig's readings arrive.
        QElapsedTimer starting;
        starting.start();
        const auto allReading = [&] {
            QSet<QString> reading;
            for (const TestPeer::TMessage& message : subscriber.Messages())
                reading.insert(message.Topic.section(QLatin1Char('/'), 1, 1));
            return reading.size() == rigs;
        };
        while (!allReading()) {
            if (starting.elapsed() > 120000) {
                std::fprintf(stderr, "not every service gave readings\n");
                return 1;
            }
            Wait(500);
        }
    }
    const int rigDevices = int(fleet.front().Serials.size());
    std::printf("%d %s x %d devices for %d s, broker stopped for %d s in the middle\n", rigs,
                services ? "services" : "fake rigs", rigDevices, seconds, outageSeconds);
    std::fflush(stdout);

    Wait((seconds - outageSeconds) * 500);
    const qint64 outageStart = QDateTime::currentMSecsSinceEpoch();
    broker.Stop();
    Wait(outageSeconds * 1000);
    if (!broker.Start(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 outageEnd = QDateTime::currentMSecsSinceEpoch();
    Wait((seconds - outageSeconds) * 500);

    for (FleetRig& rig : fleet) {
        QProcess& process = *rig.Process;
        if (services)
            rig.CpuMS = ProcessCpuMS(process.processId());
        process.terminate();
        process.waitForFinished(60000);
        if (services) {
            rig.Sim->terminate();
            rig.Sim->waitForFinished(10000);
            continue;
        }
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() != 2)
                continue;
            if (words[0] == "readings")
                rig.Sent = words[1].toInt();
            else if (words[0] == "cpu_ms")
                rig.CpuMS = words[1].toDouble();
            else if (words[0] == "tick_p95_us")
                rig.TickP95US = words[1].toDouble();
            else if (words[0] == "tick_cpu_p95_us")
                rig.TickCpuP95US = words[1].toDouble();
        }
    }
    const auto topicOf = [](const FleetRig& rig, const QString& serial) {
        return QStringLiteral("tarvo/%1/%2/reading").arg(rig.Name, serial);
    };
    // A service's readings: every sequence number up to the last one that
    // arrived (the queue keeps what the broker has not had).
    const auto sentOf = [&](const FleetRig& rig, const QString& serial) {
        if (rig.Sent >= 0)
            return rig.Sent;
        int last = 0;
        for (const TestPeer::TMessage& message : subscriber.Messages()) {
            if (message.Topic == topicOf(rig, serial))
                last = std::max(last, QJsonDocument::fromJson(message.Payload)[QStringLiteral("sequence")].toInt());
        }
        return last;
    };
    qint64 expected = 0;
    for (const FleetRig& rig : fleet) {
        for (const QString& serial : rig.Serials)
            expected += sentOf(rig, serial);
    }

    // Every reading's first arrival, by topic and sequence number.
    std::map<QString, std::map<int, TestPeer::TMessage>> first;
    qint64 received = 0;
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < DrainTimeoutMS) {
        const QList<TestPeer::TMessage> messages = subscriber.Messages();
        received = messages.size();
        first.clear();
        for (const TestPeer::TMessage& message : messages) {
            const int sequence = QJsonDocument::fromJson(message.Payload)[QStringLiteral("sequence")].toInt();
            first[message.Topic].try_emplace(sequence, message);
        }
        qint64 distinct = 0;
        for (const auto& [topic, readings] : first)
            distinct += qint64(readings.size());
        if (distinct >= expected)
            break;
        Wait(1000);
    }

    qint64 lost = 0, distinct = 0, lastOutageArrival = 0;
    std::vector<qint64> outside, outsideRecovery;
    for (const FleetRig& rig : fleet) {
        for (const QString& serial : rig.Serials) {
            const auto& readings = first[topicOf(rig, serial)];
            const int count = sentOf(rig, serial);
            for (int s = 1; s <= count; ++s) {
                const auto it = readings.find(s);
                if (it == readings.end()) {
                    ++lost;
                    continue;
                }
                ++distinct;
                const QJsonObject json = QJsonDocument::fromJson(it->second.Payload).object();
                const qint64 tick =
                    QDateTime::fromString(json[QStringLiteral("time")].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
                const qint64 latency = it->second.ReceivedMS - tick;
                if (tick < outageStart || tick > outageEnd)
                    outside.push_back(latency);
                if (tick < outageStart || tick > outageEnd + RecoveryMS)
                    outsideRecovery.push_back(latency);
                if (tick >= outageStart && tick <= outageEnd)
                    lastOutageArrival = std::max(lastOutageArrival, it->second.ReceivedMS);
            }
        }
    }
    std::printf("readings sent %lld, received %lld (%lld distinct), lost %lld, duplicates %lld\n", expected, received,
                distinct, lost, received - distinct);
    std::printf("tick to subscriber outside the outage: p50 %.0f ms, p99 %.0f ms, max %.0f ms (%zu readings)\n",
                Percentile(outside, 0.5), Percentile(outside, 0.99), Percentile(outside, 1.0), outside.size());
    std::printf("  leaving out the %lld s after the broker is back: p50 %.0f ms, p99 %.0f ms (%zu readings)\n",
                RecoveryMS / 1000, Percentile(outsideRecovery, 0.5), Percentile(outsideRecovery, 0.99),
                outsideRecovery.size());
    std::printf("the outage's last reading arrived %.1f s after the broker was back\n",
                double(lastOutageArrival - outageEnd) / 1000);
    for (const FleetRig& rig : fleet) {
        std::printf("%s: CPU %.1f s over %d s (%.2f %% of a core)", qPrintable(rig.Name), rig.CpuMS / 1000, seconds,
                    rig.CpuMS / 10.0 / seconds);
        if (!services)
            std::printf("; a tick's readings on the main thread, p95: %.0f us by the clock, %.0f us of CPU",
                        rig.TickP95US, rig.TickCpuP95US);
        std::printf("\n");
    }
    return lost == 0 ? 0 : 1;
}
