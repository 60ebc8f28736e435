// The program talking to its instruments over their lines at the lines' real
// speeds (19200 bit/s for the controllers, 9600 for the pump). tarvo-sim
// serves the instruments in a process of its own, as an operator starts it,
// so this process's time is the program's alone; only the setpoint latency
// watches an instrument served in this process, to see the moment a command
// reaches it.
#include "AcceptingPrompts.h"

#include "app/Startup.h"
#include "base/Clock.h"
#include "base/MainThreadWait.h"
#include "devices/DeviceRegistry.h"
#include "devices/DeviceSearch.h"
#include "engine/DataLog.h"
#include "engine/DeviceConfiguration.h"
#include "engine/EngineTick.h"
#include "engine/RunControl.h"
#include "gas/GasList.h"
#include "mfc/AlicatMFC.h"
#include "mfc/MFCThread.h"
#include "pump/PSD4Thread.h"
#include "sim/VirtualMFC.h"
#include "app/RigWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Long enough for any instrument to be set up: a pump initialises for 3 s,
// a controller takes seven one-shot exchanges.
constexpr int SetUpTimeoutMS = 60000;
constexpr int StatusExchanges = 100;
constexpr int SetpointChanges = 40;
constexpr int CpuSeconds = 60;
constexpr int EmptyPorts = 5;

const QString ControllerA = QStringLiteral("432389");
const QString ControllerB = QStringLiteral("432390");
const QString Pump = QStringLiteral("2020465-PS019015362");

// tarvo-sim with `arguments`, until destroyed; the instruments' port names
// as it lists them.
class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments)
    {
        // TARVO_SIM names another build's simulator, for figures of older code.
        process.setProgram(qEnvironmentVariable("TARVO_SIM", QStringLiteral(TARVO_SIM_PATH)));
        process.setArguments(arguments);
        process.start();
        QElapsedTimer started;
        started.start();
        // One line per instrument, each listing its port first.
        const qsizetype expected = arguments.count(QStringLiteral("--mfc")) + arguments.count(QStringLiteral("--pump"));
        const qsizetype wanted = expected > 0 ? expected : 3;
        while (ports.size() < wanted && started.elapsed() < SetUpTimeoutMS && process.waitForReadyRead(SetUpTimeoutMS)) {
            while (process.canReadLine())
                ports << QString::fromLatin1(process.readLine()).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        }
    }
    ~SimProcess()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    QStringList ports;

private:
    QProcess process;
};

// The port folder and the port locks in a folder of the benchmark's own, for
// tarvo-sim and the program alike.
class OwnRuntimeFolder {
public:
    OwnRuntimeFolder() { qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit()); }

private:
    QTemporaryDir folder;
};

double Percentile(std::vector<double> values, int percent)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, values.size() * size_t(percent) / 100));
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class QuietSearchView final : public TDeviceSearchView {
public:
    void MM(const QString&) override {}
    void DeviceFound(const QString&, const TDeviceInfo&) override {}
};

// The known-device row of `serial` on `port`. The rows take their units
// from the flow-unit table, so the program's start-up comes first: a
// benchmark run on its own has had none.
TDeviceInfo KnownOn(const QString& serial, const QString& port)
{
    RunStartupSequence();
    TDeviceInfo device;
    FindKnownDevice(serial, device);
    device.COMPort = port;
    return device;
}

// The window with `devices` configured as the Configure page's "Apply" does
// (nitrogen for controllers, water for pumps), each held at its direct
// setpoint; the engine timer runs.
class RunningRig {
public:
    explicit RunningRig(const QList<TDeviceInfo>& devices)
    {
        RunStartupSequence();
        DevicesLocal = devices;
        window = std::make_unique<TRigWindow>();
        window->show();
        window->FlowDataLogFileEnsure(false);
        for (int i = 0; i < devices.size(); ++i) {
            const TDeviceInfo& device = devices.at(i);
            TConfigurePage page;
            page.FluidChosen = true;
            page.FluidID = device.DevType == dtPump ? 1001 : 8;
            page.FlowUnitName = QStringLiteral("ml/min");
            page.TemperatureC = 20;
            page.PressureBarA = 1.01325;
            page.DeviceName = QStringLiteral("Bench %1").arg(i + 1);
            page.Color = device.Color;
            page.SyringeSizeuL = device.SyringeSizeuL;
            ApplyConfiguration(device, page, window->RunControl(), window->Engine(), window->Rig());
        }
        for (int i = 0; i < DevicesLocal.size(); ++i)
            Hold(DevicesLocal.at(i).COMPort, 20 + 10 * (i % 6));
        window->Engine().GraphTimeZero = MonotonicNow();
    }
    ~RunningRig()
    {
        window->RunControl().TerminateThreads(TRunControl::ShutdownTimeoutS);
        window.reset();
        DevicesLocal.clear();
    }

    // The device on `port` held at `percent` from the next tick on.
    void Hold(const QString& port, double percent)
    {
        TDeviceInfo device;
        GetDeviceByPort(port, device);
        device.ControlMode = dcmDirect;
        device.Setpoint_pct = percent;
        device.FlowStartTime = MonotonicNow();
        StoreDevice(device);
    }

    // Every controller shows its setpoint and every pump runs its command.
    bool AllFollow() const
    {
        return std::all_of(DevicesLocal.cbegin(), DevicesLocal.cend(), [](const TDeviceInfo& device) {
            if (device.ThreadPump)
                return device.ThreadPump->GUIIn.Setpoint > 0;
            const double counts = device.Setpoint_pct * AlicatCountsFullScale / 100;
            return device.ThreadMFC && std::abs(device.ThreadMFC->GUIIn.DeviceStatus.SetpointFromDevice - counts) < 1;
        });
    }

    std::unique_ptr<TGUIF> window;
};

// One status read after another, as a controller's worker polls.
void BM_StatusExchange(benchmark::State& state)
{
    OwnRuntimeFolder runtime;
    SimProcess sim({});
    TAlicatMFC mfc;
    mfc.Role = QStringLiteral("A");
    mfc.aPort.SetPort(sim.ports.value(0));
    mfc.aPort.SetBaudRate(AlicatBaudRate);
    std::vector<double> ms;
    int failed = 0;
    for (auto _ : state) {
        TAlicatData status;
        QElapsedTimer exchange;
        exchange.start();
        failed += mfc.ReadStatus(status) ? 0 : 1;
        const qint64 ns = exchange.nsecsElapsed();
        state.SetIterationTime(ns / 1e9);
        ms.push_back(ns / 1e6);
    }
    state.counters["p50_ms"] = Percentile(ms, 50);
    state.counters["p99_ms"] = Percentile(ms, 99);
    state.counters["failed"] = failed;
}
BENCHMARK(BM_StatusExchange)->UseManualTime()->Iterations(StatusExchanges)->Unit(benchmark::kMillisecond);

// "Search Devices" over the prototype installation and five ports where
// nothing answers (lines whose instruments stay silent), in port order.
void BM_Search(benchmark::State& state)
{
    OwnRuntimeFolder runtime;
    SimProcess rig({});
    QStringList silentArguments{QStringLiteral("--first-port"), QStringLiteral("9"), QStringLiteral("--fault"),
                                QStringLiteral("silent")};
    for (int i = 0; i < EmptyPorts; ++i)
        silentArguments << QStringLiteral("--mfc") << QStringLiteral("%1:1").arg(900 + i);
    SimProcess silent(silentArguments);
    RunStartupSequence();
    const QStringList ports = rig.ports + silent.ports;
    int found = 0;
    for (auto _ : state) {
        QuietSearchView view;
        QElapsedTimer search;
        search.start();
        found = SearchPorts(ports, view);
        state.SetIterationTime(search.nsecsElapsed() / 1e9);
        state.counters["search_s"] = search.nsecsElapsed() / 1e9;
    }
    state.counters["ports"] = double(ports.size());
    state.counters["found"] = found;
}
BENCHMARK(BM_Search)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Closing the window's devices (as reset and close do) while two
// controllers and the pump run, all answering.
void BM_Close(benchmark::State& state)
{
    OwnRuntimeFolder runtime;
    AcceptingPrompts prompts;
    SimProcess sim({});
    for (auto _ : state) {
        RunningRig rig({KnownOn(ControllerA, sim.ports.value(0)), KnownOn(ControllerB, sim.ports.value(1)),
                        KnownOn(Pump, sim.ports.value(2))});
        if (!WaitProcessingEvents([&] { return rig.AllFollow(); }, SetUpTimeoutMS)) {
            state.SkipWithError("the instruments did not take their setpoints");
            break;
        }
        QElapsedTimer close;
        close.start();
        rig.window->RunControl().TerminateThreads(TRunControl::ShutdownTimeoutS);
        state.SetIterationTime(close.nsecsElapsed() / 1e9);
        state.counters["close_s"] = close.nsecsElapsed() / 1e9;
    }
}
BENCHMARK(BM_Close)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// From the tick that hands a controller a new setpoint to the moment the
// setpoint command reaches the instrument. The window ticks at its own pace;
// each change waits for a tick that has a fresh reading to hand it over.
void BM_SetpointLatency(benchmark::State& state)
{
    OwnRuntimeFolder runtime;
    AcceptingPrompts prompts;
    VirtualMFC instrument;
    instrument.SetFullScale_slpm(0.05);
    if (!instrument.Start() || !instrument.Register(QStringLiteral("COM6"))) {
        state.SkipWithError("no virtual controller");
        return;
    }
    RunningRig rig({KnownOn(ControllerA, QStringLiteral("COM6"))});
    rig.window->Rig().findChild<QTimer*>(QStringLiteral("TimerEngine"))->stop();
    TDeviceInfo& device = DevicesLocal[0];
    const auto tickUntil = [&](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < SetUpTimeoutMS) {
            WaitProcessingEvents([] { return false; }, TEngineTick::TickIntervalMS);
            rig.window->Engine().Tick();
        }
        return done();
    };
    if (!tickUntil([&] { return rig.AllFollow(); })) {
        state.SkipWithError("the controller did not take its setpoint");
        return;
    }
    std::vector<double> ms;
    int change = 0;
    for (auto _ : state) {
        const double percent = ++change % 2 ? 40 : 60;
        const QByteArray command = "A" + QByteArray::number(percent * AlicatCountsFullScale / 100);
        rig.Hold(device.COMPort, percent);
        // A tick serves a device only when it has a reading the engine has not handled yet.
        if (!WaitProcessingEvents([&] { return device.LastHandled < device.ThreadMFC->GUIIn.DeviceStatus.DataTime; },
                                  SetUpTimeoutMS)) {
            state.SkipWithError("no fresh reading");
            break;
        }
        instrument.ClearReceivedLines();
        QElapsedTimer latency;
        latency.start();
        rig.window->Engine().Tick();
        const bool arrived = WaitProcessingEvents([&] { return instrument.ReceivedLines().contains(command); }, 10000);
        const qint64 ns = latency.nsecsElapsed();
        if (!arrived) {
            state.SkipWithError("the setpoint never reached the instrument");
            break;
        }
        state.SetIterationTime(ns / 1e9);
        ms.push_back(ns / 1e6);
        // At the window's pace again before the next change.
        WaitProcessingEvents([] { return false; }, TEngineTick::TickIntervalMS);
    }
    state.counters["p50_ms"] = Percentile(ms, 50);
    state.counters["p99_ms"] = Percentile(ms, 99);
    state.counters["max_ms"] = Percentile(ms, 100);
}
BENCHMARK(BM_SetpointLatency)->UseManualTime()->Iterations(SetpointChanges)->Unit(benchmark::kMillisecond);

// The whole process's CPU time while eight devices (seven controllers and a
// pump) run at their setpoints for a minute, the window ticking.
void BM_EightDevicesCpu(benchmark::State& state)
{
    OwnRuntimeFolder runtime;
    AcceptingPrompts prompts;
    QStringList arguments;
    for (int i = 0; i < 7; ++i)
        arguments << QStringLiteral("--mfc") << QStringLiteral("%1:0.05").arg(ControllerA);
    arguments << QStringLiteral("--pump") << QStringLiteral("2020465");
    SimProcess sim(arguments);
    QList<TDeviceInfo> devices;
    for (int i = 0; i < 7; ++i)
        devices << KnownOn(ControllerA, sim.ports.value(i));
    devices << KnownOn(Pump, sim.ports.value(7));
    RunningRig rig(devices);
    if (!WaitProcessingEvents([&] { return rig.AllFollow(); }, SetUpTimeoutMS)) {
        state.SkipWithError("the instruments did not take their setpoints");
        return;
    }
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The window's own event loop, as when the operator watches it.
        QEventLoop loop;
        QTimer::singleShot(CpuSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct"] = cpu / (wall.nsecsElapsed() / 1e9) * 100;
    }
}
BENCHMARK(BM_EightDevicesCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
