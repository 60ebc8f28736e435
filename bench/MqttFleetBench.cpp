// The fleet on one broker: N rigs (fake rigs, each a process with D devices
// giving a reading a second through the MQTT client) and a subscriber with a
// persistent QoS 1 session, for a while, with the broker stopped for a
// stretch in the middle. Reports the time from a reading's tick to the
// subscriber (p50, p99, outside the outage), the readings lost and
// duplicated, the catch-up after the outage, and each rig's CPU time.
//
// tarvo_mqtt_fleet_bench [--rigs 8] [--devices 8] [--seconds 600] [--outage-seconds 60]
// Not a test: run it by hand on a quiet machine.

#include "TestBroker.h"
#include "TestPeer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < rigs; ++i) {
        auto process = std::make_unique<QProcess>();
        const QString name = QStringLiteral("bench-rig-%1").arg(i + 1);
        process->start(QStringLiteral(TARVO_MQTT_FAKE_RIG),
                       {QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker.Port()), QStringLiteral("--rig"),
                        name, QStringLiteral("--queue"), queues.filePath(name), QStringLiteral("--devices"),
                        QString::number(devices)});
        processes.push_back(std::move(process));
    }
    for (auto& process : processes) {
        if (!process->waitForReadyRead(15000) || process->readLine().trimmed() != "connected") {
            std::fprintf(stderr, "a rig did not connect\n");
            return 1;
        }
    }
    std::printf("%d rigs x %d devices for %d s, broker stopped for %d s in the middle\n", rigs, devices, seconds,
                outageSeconds);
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

    std::map<QString, int> sent; // readings per rig and device
    std::vector<double> cpuMS, tickP95, tickCpuP95;
    for (int i = 0; i < rigs; ++i) {
        QProcess& process = *processes[i];
        process.terminate();
        process.waitForFinished(30000);
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() != 2)
                continue;
            if (words[0] == "readings")
                sent[QStringLiteral("bench-rig-%1").arg(i + 1)] = words[1].toInt();
            else if (words[0] == "cpu_ms")
                cpuMS.push_back(words[1].toDouble());
            else if (words[0] == "tick_p95_us")
                tickP95.push_back(words[1].toDouble());
            else if (words[0] == "tick_cpu_p95_us")
                tickCpuP95.push_back(words[1].toDouble());
        }
    }
    qint64 expected = 0;
    for (const auto& [rig, count] : sent)
        expected += qint64(count) * devices;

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
    for (const auto& [rig, count] : sent) {
        for (int d = 0; d < devices; ++d) {
            const QString topic = QStringLiteral("tarvo/%1/%1-%2/reading").arg(rig).arg(500001 + d);
            const auto& readings = first[topic];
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
    for (size_t i = 0; i < cpuMS.size(); ++i)
        std::printf("rig %zu: CPU %.1f s over %d s (%.2f %% of a core); a tick's readings on the main thread, p95: "
                    "%.0f us by the clock, %.0f us of CPU\n",
                    i + 1, cpuMS[i] / 1000, seconds, cpuMS[i] / 10.0 / seconds, i < tickP95.size() ? tickP95[i] : 0.0,
                    i < tickCpuP95.size() ? tickCpuP95[i] : 0.0);
    return lost == 0 ? 0 : 1;
}
