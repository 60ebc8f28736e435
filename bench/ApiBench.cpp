// The HTTP API's event stream under its intended load: 32 clients
// follow it while a rig of 8 devices reports a reading per device each
// second (the engine tick's rhythm).
//   BM_ApiStreamToEveryClient: for each reading, the time from its emit on
//     the main thread to the moment the last of the 32 clients has it
//     (deliver_p50_ms, deliver_p99_ms, deliver_max_ms), and the main
//     thread's time per emitted reading (emit_us_mean, emit_us_p95): the
//     JSON, the append to the stream buffer and the wake-up of the network
//     thread.
//   BM_ApiEmitWith32Clients: the main thread's time per emitted reading in
//     a tight loop, 32 clients connected and reading.
#include "net/ApiSettings.h"
#include "net/ApiToken.h"
#include "net/FakeRemoteRig.h"
#include "net/HttpClient.h"
#include "net/RemoteApi.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Clients = 32;
constexpr int Devices = 8;
constexpr int Ticks = 60; // one a second

QList<TRemoteDevice> EightControllers()
{
    QList<TRemoteDevice> devices;
    for (int i = 0; i < Devices; ++i) {
        TRemoteDevice device = ThreeDevices()[0];
        device.Serial = QString::number(432389 + i);
        device.Port = QStringLiteral("COM%1").arg(6 + i);
        devices.append(device);
    }
    return devices;
}

// An API on a port the system chooses, its token in a throwaway folder.
struct TApiUnderTest {
    TApiUnderTest()
    {
        rig.DeviceList = EightControllers();
        TApiSettings settings;
        settings.TokenFile = folder.filePath(QStringLiteral("token"));
        TApiToken token;
        QString error;
        if (!token.Load(settings.TokenFile, true, error) || !api.Start(settings, error))
            qFatal("%s", qPrintable(error));
    }
    QTemporaryDir folder;
    FakeRemoteRig rig;
    TRemoteApi api{rig};
};

void Serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// 32 clients on the stream, each noting when each event id arrived, until
// it has `expected` events or `stop` is set.
struct TStreamClients {
    TStreamClients(quint16 port, int expected)
    {
        arrivals.resize(Clients);
        for (int c = 0; c < Clients; ++c) {
            running.push_back(std::async(std::launch::async, [this, port, expected, c] {
                HttpClient client(port);
                client.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                client.ReadHead();
                ++ready;
                static const QRegularExpression idLine(QStringLiteral("(?:^|\\n)id: (\\d+)\\n"));
                QByteArray text = client.Pending;
                while (!stop && int(arrivals[c].size()) < expected) {
                    text += client.ReadSome(100);
                    const auto now = Clock::now();
                    const qsizetype end = text.lastIndexOf("\n\n");
                    if (end < 0)
                        continue;
                    auto matches = idLine.globalMatch(QString::fromLatin1(text.left(end + 1)));
                    while (matches.hasNext())
                        arrivals[c].push_back({matches.next().captured(1).toLongLong(), now});
                    text = text.mid(end + 2);
                }
            }));
        }
    }
    void Join()
    {
        stop = true;
        for (auto& each : running)
            each.wait();
    }
    std::atomic<int> ready{0};
    std::atomic<bool> stop{false};
    std::vector<std::vector<std::pair<qint64, Clock::time_point>>> arrivals;
    std::vector<std::future<void>> running;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

void BM_ApiStreamToEveryClient(benchmark::State& state)
{
    for (auto _ : state) {
        TApiUnderTest server;
        TStreamClients clients(server.api.Port(), Ticks * Devices);
        while (clients.ready < Clients)
            Serve(10);
        Serve(200);

        std::vector<Clock::time_point> emitted;
        std::vector<double> emitUs;
        for (int tick = 0; tick < Ticks; ++tick) {
            const auto tickStart = Clock::now();
            for (const TRemoteDevice& device : server.rig.DeviceList) {
                const TRemoteReading reading{device.Serial, device.Port, QDateTime::currentDateTime(), 50,
                                             12.5 + tick, device.FlowUnit, {}};
                const auto before = Clock::now();
                emit server.rig.ReadingTaken(reading);
                const auto after = Clock::now();
                emitted.push_back(before);
                emitUs.push_back(std::chrono::duration<double, std::micro>(after - before).count());
            }
            Serve(int(1000 - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tickStart).count()));
        }
        Serve(1000);
        clients.Join();

        // The first id any client saw belongs to the first reading.
        qint64 firstId = std::numeric_limits<qint64>::max();
        for (const auto& arrivals : clients.arrivals) {
            if (!arrivals.empty())
                firstId = std::min(firstId, arrivals.front().first);
        }
        std::vector<Clock::time_point> lastArrival(emitted.size(), Clock::time_point::min());
        std::vector<int> reached(emitted.size(), 0);
        for (const auto& arrivals : clients.arrivals) {
            for (const auto& [id, when] : arrivals) {
                const qint64 index = id - firstId;
                if (index >= 0 && index < qint64(emitted.size())) {
                    lastArrival[size_t(index)] = std::max(lastArrival[size_t(index)], when);
                    ++reached[size_t(index)];
                }
            }
        }
        std::vector<double> deliverMs;
        int missing = 0;
        for (size_t i = 0; i < emitted.size(); ++i) {
            if (reached[i] < Clients)
                ++missing;
            else
                deliverMs.push_back(std::chrono::duration<double, std::milli>(lastArrival[i] - emitted[i]).count());
        }
        state.counters["deliver_p50_ms"] = Percentile(deliverMs, 0.50);
        state.counters["deliver_p99_ms"] = Percentile(deliverMs, 0.99);
        state.counters["deliver_max_ms"] = deliverMs.empty() ? 0 : *std::max_element(deliverMs.begin(), deliverMs.end());
        state.counters["readings"] = double(emitted.size());
        state.counters["not_at_every_client"] = missing;
        double sum = 0;
        for (double us : emitUs)
            sum += us;
        state.counters["emit_us_mean"] = emitUs.empty() ? 0 : sum / double(emitUs.size());
        state.counters["emit_us_p95"] = Percentile(emitUs, 0.95);
    }
}
BENCHMARK(BM_ApiStreamToEveryClient)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ApiEmitWith32Clients(benchmark::State& state)
{
    TApiUnderTest server;
    TStreamClients clients(server.api.Port(), std::numeric_limits<int>::max());
    while (clients.ready < Clients)
        Serve(10);
    const TRemoteDevice& device = server.rig.DeviceList[0];
    const TRemoteReading reading{device.Serial, device.Port, QDateTime::currentDateTime(), 50, 12.5, device.FlowUnit, {}};
    int sinceServe = 0;
    for (auto _ : state) {
        emit server.rig.ReadingTaken(reading);
        // The event loop turns between ticks; here between bursts of a tick's size.
        if (++sinceServe == Devices) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            sinceServe = 0;
            state.ResumeTiming();
        }
    }
    clients.Join();
}
BENCHMARK(BM_ApiEmitWith32Clients)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
