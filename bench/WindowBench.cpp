// The main window under load: the message log after hundreds of thousands of
// lines, flow series of a day's running (100 000 points per device), the
// forced save of a day's data table, configuring a pump that is silent, and
// the largest segment program a file may hold.
#include "AcceptingPrompts.h"

#include "devices/DeviceRegistry.h"
#include "app/Startup.h"
#include "engine/DataLog.h"
#include "app/RigWindow.h"
#include "engine/RunControl.h"
#include "sim/VirtualPump.h"
#include "ui/widgets/RtGraph2D.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

constexpr int DayOfPoints = 100000; // one point a second for a bit over a day

std::unique_ptr<TGUIF> NewWindow()
{
    RunStartupSequence();
    auto window = std::make_unique<TRigWindow>();
    window->resize(1600, 1000);
    window->show();
    QApplication::processEvents();
    return window;
}

TDeviceInfo RunningDevice(int index)
{
    TDeviceInfo device = DevicesLocal.at(index);
    device.ControlMode = dcmSegment;
    return device;
}

// Cost of one more line in a log that already holds range(0) lines, the
// event loop turning after every few lines as it does between ticks, and
// what 100 000 lines cost at that rate.
void BM_MessageLogLine(benchmark::State& state)
{
    constexpr int LinesPerTurn = 10;
    const auto window = NewWindow();
    for (int i = 0; i < state.range(0); ++i)
        window->MM(QStringLiteral("Earlier message number %1").arg(i));
    QApplication::processEvents();
    int n = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        window->MM(QStringLiteral("Message %1").arg(++n));
        if (n % LinesPerTurn == 0)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    const double seconds = timer.nsecsElapsed() / 1e9;
    state.SetItemsProcessed(state.iterations());
    state.counters["lines_100k_s"] = seconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1)) * 100000;
}
BENCHMARK(BM_MessageLogLine)->Arg(0)->Arg(100000)->Arg(300000)->Unit(benchmark::kMicrosecond);

// A day of flow points for one device, appended as the engine does, with the
// coalesced replot running after every tick's worth of points.
void BM_FlowSeriesDay(benchmark::State& state)
{
    const auto window = NewWindow();
    for (auto _ : state) {
        const TDeviceInfo device = RunningDevice(0);
        window->FlowSerie(device, 0, 0, true);
        for (int i = 0; i < DayOfPoints; ++i) {
            window->FlowSerie(RunningDevice(0), i / 60.0, 50 + (i % 600) / 20.0, false);
            if (i % 1000 == 0)
                QApplication::processEvents();
        }
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * DayOfPoints);
}
BENCHMARK(BM_FlowSeriesDay)->Unit(benchmark::kMillisecond);

// One replot of the chart holding a day of points for both devices.
void BM_ReplotTwoDevicesFullDay(benchmark::State& state)
{
    const auto window = NewWindow();
    for (int d = 0; d < 2; ++d) {
        for (int i = 0; i < DayOfPoints; ++i)
            window->FlowSerie(RunningDevice(d), i / 60.0, 40 + d * 20 + (i % 600) / 20.0, false);
    }
    QApplication::processEvents();
    auto* graph = window->findChild<TRtGraph2D*>(QStringLiteral("RtGraph2DMain"));
    for (auto _ : state)
        graph->replot();
}
BENCHMARK(BM_ReplotTwoDevicesFullDay)->Unit(benchmark::kMillisecond);

// A forced save of a day's table: a row every 3 s for eight devices, with
// its two backup versions turned over on every save.
void BM_FlowDataSaveDay(benchmark::State& state)
{
    constexpr int DayOfRows = 28800;
    constexpr int Devices = 8;
    RunStartupSequence();
    QList<TDeviceInfo> devices;
    for (int d = 0; d < Devices; ++d)
        devices << DevicesLocal.at(d % DevicesLocal.size());
    QStringList lines = DataTableColumns(devices);
    const double start = 46311.375;
    for (int row = 0; row < DayOfRows; ++row) {
        QString line = DataRowTimeColumn(start + row * 3.0 / 86400);
        for (int d = 0; d < Devices; ++d)
            line += DataRowValueColumn(12.5 + d + (row % 100) / 7.0);
        lines << line;
    }
    qint64 tableSize = 0;
    for (const QString& line : lines)
        tableSize += line.size() + 2;

    AcceptingPrompts prompts;
    TDataLog log([](const QString&) {});
    log.AppendDataLines(lines);
    log.FlowDataLogFileEnsure(false);
    qint64 stallNs = 0;
    for (auto _ : state) {
        QElapsedTimer stall;
        stall.start();
        log.FlowDataSave(true);
        stallNs += stall.nsecsElapsed();
        log.WaitForSaves();
    }
    state.SetBytesProcessed(state.iterations() * tableSize);
    // How long a save holds the window; the rest is written on its own thread.
    state.counters["save_stall_ms"] = stallNs / 1e6 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_FlowDataSaveDay)->Unit(benchmark::kMillisecond);

} // namespace

// How long configuring a pump holds the main thread when the pump does not
// answer: connecting and initialising belong to its worker, so only creating
// and starting the worker count. configure_stall_ms is the longest stall.
void BM_ConfigureSilentPump(benchmark::State& state)
{
    QTemporaryDir ports;
    qputenv("TARVO_PORT_DIR", ports.path().toLocal8Bit());
    VirtualPump pump;
    pump.SetFault(LineFault::Silent);
    if (!pump.Start() || !pump.Register(QStringLiteral("COM8"))) {
        state.SkipWithError("no virtual pump");
        return;
    }
    const auto window = NewWindow();
    TDeviceInfo device;
    FindKnownDevice(QStringLiteral("2020465"), device);
    device.COMPort = QStringLiteral("COM8");
    DevicesLocal.append(device);
    double longestMS = 0;
    for (auto _ : state) {
        TDeviceInfo configured = DevicesLocal.last();
        QElapsedTimer stall;
        stall.start();
        window->RunControl().StartDeviceThread(configured);
        StoreDevice(configured);
        QApplication::processEvents();
        longestMS = std::max(longestMS, stall.nsecsElapsed() / 1e6);
        state.PauseTiming();
        window->RunControl().TerminateThreads(0);
        state.ResumeTiming();
    }
    state.counters["configure_stall_ms"] = longestMS;
    qunsetenv("TARVO_PORT_DIR");
}
BENCHMARK(BM_ConfigureSilentPump)->Iterations(3)->Unit(benchmark::kMillisecond);

namespace {

// The largest program a file may hold, as a device's program: "0 50 Step"
// lines up to the file limit (90 909 of them, one row of the segment table),
// or ramps at a new minute each (about 70 000, as many rows).
QByteArray LargestProgramFile(bool distinctTimes)
{
    QByteArray bytes;
    for (int minute = 0;; ++minute) {
        const QByteArray line = distinctTimes ? QByteArray::number(minute) + ' ' + QByteArray::number(minute % 101) + " Ramp\r\n"
                                              : QByteArray("0 50 Step\r\n");
        if (bytes.size() + line.size() > 1000000)
            return bytes;
        bytes += line;
    }
}

// The main thread's own time, not the wall clock's: waits (for a worker to
// stop, for another process on a busy machine) are not work of the window.
double MainThreadCpuMS()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace

// Loading the largest program into the focused demonstration device, drawing
// it (list, chart and segment table), running it for ten ticks and closing:
// the main thread's time for each (load_ms, draw_ms, tick_ms per tick,
// close_ms). Arg 0: equal times; 1: a new time on every line.
void BM_LoadLargestProgram(benchmark::State& state)
{
    constexpr int Ticks = 10;
    QTemporaryDir scratch;
    const QString fileName = scratch.filePath(QStringLiteral("largest.txt"));
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(LargestProgramFile(state.range(0) != 0)) < 0) {
            state.SkipWithError("program file not written");
            return;
        }
    }
    AcceptingPrompts prompts;
    prompts.FileToOpen = fileName;
    double loadMS = 0, drawMS = 0, tickMS = 0, closeMS = 0;
    for (auto _ : state) {
        auto window = NewWindow();
        auto* devices = window->findChild<QTreeWidget*>(QStringLiteral("ListViewDevices"));
        devices->setCurrentItem(devices->topLevelItem(0));
        auto* fluids = window->findChild<QComboBox*>(QStringLiteral("ComboBoxDeviceFluid"));
        fluids->setCurrentIndex(fluids->findData(8)); // nitrogen
        window->ButtonApplyConfigurationClick();
        QApplication::processEvents();

        double start = MainThreadCpuMS();
        window->LoadSegmentProgram2Click();
        loadMS += MainThreadCpuMS() - start;

        start = MainThreadCpuMS();
        window->findChild<QAction*>(QStringLiteral("ShowSegmentProgram1"))->trigger();
        QApplication::processEvents();
        window->grab();
        window->findChild<QAction*>(QStringLiteral("ShowTable1"))->trigger();
        QApplication::processEvents();
        window->grab();
        drawMS += MainThreadCpuMS() - start;

        window->ButtonSegmentProgramStartClick();
        start = MainThreadCpuMS();
        for (int tick = 0; tick < Ticks; ++tick) {
            window->TimerEngineTimer();
            QApplication::processEvents();
        }
        tickMS += (MainThreadCpuMS() - start) / Ticks;

        start = MainThreadCpuMS();
        window->close();
        window.reset();
        closeMS += MainThreadCpuMS() - start;
    }
    const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["load_ms"] = loadMS / runs;
    state.counters["draw_ms"] = drawMS / runs;
    state.counters["tick_ms"] = tickMS / runs;
    state.counters["close_ms"] = closeMS / runs;
}
BENCHMARK(BM_LoadLargestProgram)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
