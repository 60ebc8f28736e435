/*
 * Drives the registered devices through their runs. It starts worker threads, holding each port's
 * lock in portLocks, and switches devices between segment program, direct setpoint and idle. Each
 * change is made on a looked-up device entry, stored with StoreDevice and shown through the view.
 * The first start sets engine.GraphTimeZero; resumes can move it earlier and TerminateThreads
 * resets it. Shutdown runs in a fixed order: mark the threads, wait with events processed, name
 * devices not confirmed at rest, free threads and lamps, then clear each device's gas, program and
 * fault.
 */
#include "engine/RunControl.h"

#include "base/Clock.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceRegistry.h"
#include "base/MainThreadWait.h"
#include "base/Prompts.h"
#include "engine/DataLog.h"
#include "engine/EngineTick.h"
#include "engine/RunControlView.h"
#include "gas/GasList.h"
#include "segments/SegmentProgram.h"
#include "serial/PortLock.h"
#include "base/TextHelpers.h"
#include "base/WorkerThread.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>

namespace {

// With warning as the default level, the debug lines here appear only when the category is
// enabled.
Q_LOGGING_CATEGORY(lcRunControl, "RunControl", QtWarningMsg)

// Between two progress lines while the threads stop; the window keeps
// processing events meanwhile, so their exchanges go on.
constexpr int ShutdownPollMS = 500;
// After each device's thread is freed, so the window can repaint.
constexpr int FreeDevicePauseMS = 50;

void WaitMS(int ms)
{
    // The condition never holds, so this always waits the full ms while events are processed.
    WaitProcessingEvents([] { return false; }, ms);
}

// "2 devices are running: COMX (MFC), COMY (MFC). Stop them and close?"
QString StopQuestion(const QList<TDeviceInfo>& running, const QString& action)
{
    QStringList names;
    for (const TDeviceInfo& device : running)
        names.append(DeviceLabel(device));
    // The wording follows the count: one device gets "device is running" and "Stop it".
    const bool one = running.size() == 1;
    return QStringLiteral("%1 %2: %3. %4 and %5?")
        .arg(QString::number(running.size()),
             one ? QStringLiteral("device is running") : QStringLiteral("devices are running"),
             names.join(QStringLiteral(", ")), one ? QStringLiteral("Stop it") : QStringLiteral("Stop them"), action);
}

// What a reset takes from the device: "gas N2, segment program of 3 segments".
QStringList ResetLosses(const TDeviceInfo& device)
{
    QStringList losses;
    // A device without a worker thread can lose only its segments. One with neither a thread nor
    // segments is left out of the reset question.
    if (HasWorkerThread(device)) {
        TGasItem fluid;
        TryGetGas_ID(device.FluidID, fluid);
        losses << (DosesGas(device.DevType) ? QStringLiteral("gas ") : QStringLiteral("fluid ")) + fluid.NameShort;
    }
    const int segments = SegmentCount(device.SegmentProgram);
    if (segments > 0)
        losses << QStringLiteral("segment program of %1 %2")
                      .arg(segments)
                      .arg(segments == 1 ? QStringLiteral("segment") : QStringLiteral("segments"));
    return losses;
}

} // namespace

TRunControl::TRunControl(TRunControlView& view, TEngineTick& engine, TDataLog& dataLog)
    : view(view)
    , engine(engine)
    , dataLog(dataLog)
{
}

TRunControl::~TRunControl() = default;

bool TRunControl::StartDeviceThread(TDeviceInfo& device)
{
    if (HasWorkerThread(device))
        return false;
    const TDeviceKind& kind = DeviceKind(device.DevType);
    // The lock is taken before the worker exists, so a refused port leaves no thread behind. The
    // refusal is both logged and shown.
    if (kind.NeedsPortLock()) {
        auto lock = std::make_unique<TPortLock>();
        QString refusal;
        if (!lock->Acquire(device.COMPort, refusal)) {
            view.MM(refusal);
            ShowMessage(refusal);
            return false;
        }
        // Held until FreeThreadsAndLamps clears the map.
        portLocks[device.COMPort] = std::move(lock);
    }
    std::optional<double> flowing;
    // A take-over setpoint is used once: it is removed as its device's thread starts, so a later
    // start sets the device up afresh.
    if (const auto setpoint = takeOver.constFind(device.Serial); setpoint != takeOver.cend()) {
        flowing = *setpoint;
        takeOver.erase(setpoint);
    }
    // Freed by TerminateThreads.
    kind.CreateWorker(device, flowing);
    // Looked up after CreateWorker has attached the worker to the device.
    TWorkerThread* worker = WorkerThread(device);
    qCDebug(lcRunControl).noquote() << "Create thread: " + worker->Name;
    worker->start();
    return true;
}

void TRunControl::MarkThreadsToStop()
{
    // Threads are only marked here; they end on their own, and ActiveThreadCount follows them.
    for (const TDeviceInfo& device : DevicesLocal) {
        if (TWorkerThread* thread = WorkerThread(device))
            thread->MarkToStop();
    }
}

int TRunControl::ActiveThreadCount() const
{
    int count = 0;
    for (const TDeviceInfo& device : DevicesLocal) {
        const TWorkerThread* thread = WorkerThread(device);
        // A thread counts as active until it reports its end, even while its object still exists.
        if (thread && !thread->TerminationReported())
            ++count;
    }
    return count;
}

void TRunControl::StartGraphClock()
{
    // Only the first start sets the clock; later starts keep it until TerminateThreads sets it
    // back to 0.
    if (engine.GraphTimeZero == 0)
        engine.GraphTimeZero = MonotonicNow();
}

void TRunControl::RunChanged() const
{
    if (runChanged)
        runChanged();
}

void TRunControl::ButtonSegmentProgramStartClick()
{
    // Without a chosen data log file, no selected device is started.
    if (!view.FlowDataLogFileEnsure(false)) {
        ShowMessage(QStringLiteral("No data log file chosen, segment program not started."));
        return;
    }
    dataLog.FlowDataSave(true);
    for (const QString& port : view.SelectedPorts()) {
        TDeviceInfo device;
        // Unknown ports and devices without a worker are skipped. Each device takes its own
        // MonotonicNow, unlike StartDevices, which shares one time.
        if (GetDeviceByPort(port, device) && HasWorkerThread(device))
            StartSegmentProgram(device, MonotonicNow());
    }
    StartGraphClock();
    RunChanged();
}

void TRunControl::StartSegmentProgram(TDeviceInfo& device, double startTime)
{
    view.MM(QStringLiteral("Start segment program for ") + device.NameRole);
    // Mode and start time are set on the looked-up entry and take effect only through StoreDevice.
    // The view is refreshed even when the store fails.
    device.ControlMode = dcmSegment;
    device.FlowStartTime = startTime;
    DeviceKind(device.DevType).NoteStart(device);
    view.ClearFlowSerie(device.COMPort);
    if (!StoreDevice(device))
        view.MM(QStringLiteral("Starting segment program failed for: ") + device.NameRole);
    view.RefreshDevice(device);
}

void TRunControl::ButtonSegmentProgramStopClick()
{
    StopDevices(view.SelectedPorts());
}

void TRunControl::StopDevices(const QStringList& ports)
{
    dataLog.FlowDataSave(true);
    for (const QString& port : ports) {
        TDeviceInfo device;
        if (!GetDeviceByPort(port, device) || !HasWorkerThread(device))
            continue;
        view.MM(QStringLiteral("Stop device ") + device.NameRole);
        // Stopping means idle mode with setpoint 0; the device's kind then brings the instrument
        // to rest.
        device.ControlMode = dcmIdle;
        device.Setpoint_pct = 0;
        DeviceKind(device.DevType).BringToRest(device);
        if (!StoreDevice(device))
            view.MM(QStringLiteral("Stopping device failed for: ") + device.NameRole);
        view.RefreshDevice(device);
    }
    RunChanged();
}

void TRunControl::DesiredFlowChanged(double setpointPercent)
{
    TDeviceInfo device;
    if (!view.GetSelectedDevice(device))
        return;
    // Only the GUI value is stored; the device follows it once Apply flow copies it into
    // Setpoint_pct.
    device.Setpoint_gui = setpointPercent;
    if (!StoreDevice(device))
        view.MM(QStringLiteral("Saving device configuration failed"));
}

void TRunControl::ButtonApplyFlowClick()
{
    if (!view.FlowDataLogFileEnsure(false)) {
        ShowMessage(QStringLiteral("No data log file chosen, flow not applied."));
        return;
    }
    TDeviceInfo device; // after the loop: the last device looked up
    for (const QString& port : view.SelectedPorts()) {
        if (!GetDeviceByPort(port, device))
            continue;
        if (!HasWorkerThread(device)) {
            ShowMessage(QStringLiteral("Cannot apply to unconfigured device: ") + device.NameRole);
            continue;
        }
        // Each selected device gets its own stored GUI value, not one value shared by all.
        device.Setpoint_pct = device.Setpoint_gui;
        ApplyDirectSetpoint(device);
    }
    view.MM(QStringLiteral("Device:") + device.NameRole + QStringLiteral(" flow(gui):") + FloatToStr(device.Setpoint_pct)
            + QStringLiteral(" %"));
    StartGraphClock();
    RunChanged();
}

void TRunControl::ApplyDirectSetpoint(TDeviceInfo& device)
{
    view.MM(QStringLiteral("Set device:") + device.NameRole + QStringLiteral(" to flow:")
            + FloatToStr(device.Setpoint_pct) + QStringLiteral(" %"));
    // A device already in direct mode keeps its start time, so a new setpoint does not restart its
    // flow time. A device coming from another mode starts its time now.
    if (device.ControlMode != dcmDirect) {
        device.ControlMode = dcmDirect;
        device.FlowStartTime = MonotonicNow();
    }
    DeviceKind(device.DevType).NoteStart(device);
    if (StoreDevice(device))
        view.RefreshDevice(device); // the list shows the device as "Direct"
    else
        view.MM(QStringLiteral("Changing setpoint for device failed: ") + device.NameRole);
}

bool TRunControl::StartDevices(const QList<TDeviceStart>& starts)
{
    if (!view.FlowDataLogFileEnsure(false)) {
        ShowMessage(QStringLiteral("No data log file chosen, nothing started."));
        return false;
    }
    dataLog.FlowDataSave(true);
    // One start time for every device, so their programs run in step.
    const double startTime = MonotonicNow();
    for (const TDeviceStart& start : starts) {
        TDeviceInfo device;
        if (!GetDeviceByPort(start.Port, device) || !HasWorkerThread(device))
            continue;
        // Modes other than segment and direct are ignored.
        if (start.Mode == dcmSegment) {
            StartSegmentProgram(device, startTime);
        } else if (start.Mode == dcmDirect) {
            device.Setpoint_pct = start.Setpoint_pct;
            device.Setpoint_gui = start.Setpoint_pct;
            // Set before ApplyDirectSetpoint so the device already counts as direct there and
            // keeps the shared start time.
            device.ControlMode = dcmDirect;
            device.FlowStartTime = startTime;
            ApplyDirectSetpoint(device);
        }
    }
    StartGraphClock();
    RunChanged();
    return true;
}

void TRunControl::ResumeDevice(const QString& port, tDeviceControlMode mode, double setpointPercent,
                               double flowStartTime)
{
    TDeviceInfo device;
    if (!GetDeviceByPort(port, device) || !HasWorkerThread(device))
        return;
    // The start time comes from the interrupted run, so a program continues at its elapsed time;
    // the setpoint is taken only for direct mode.
    device.ControlMode = mode;
    device.FlowStartTime = flowStartTime;
    if (mode == dcmDirect)
        device.Setpoint_pct = setpointPercent;
    DeviceKind(device.DevType).NoteStart(device);
    // Elapsed minutes are rounded to two decimals: 12.3456 min becomes 1234.56, rounds to 1235,
    // and is shown as 12.35.
    view.MM(QStringLiteral("Resume ") + (mode == dcmDirect ? QStringLiteral("direct setpoint") : QStringLiteral("segment program"))
            + QStringLiteral(" for ") + device.NameRole + QStringLiteral(" at ")
            + FloatToStr(RoundHalfEven((MonotonicNow() - flowStartTime) * MinutesPerDay * 100) / 100)
            + QStringLiteral(" min"));
    view.ClearFlowSerie(device.COMPort);
    StoreDevice(device);
    view.RefreshDevice(device);
    // The graph clock moves back to the earliest resumed start, so each resumed program is drawn
    // from its beginning.
    if (engine.GraphTimeZero == 0 || flowStartTime < engine.GraphTimeZero)
        engine.GraphTimeZero = flowStartTime;
    RunChanged();
}

bool TRunControl::TerminateThreads(double timeoutS)
{
    // IsTerminating stays true through the whole shutdown, including the event processing inside
    // the waits.
    terminating = true;
    view.BeginThreadShutdown();
    view.MM(QStringLiteral("DevicesLocal size: ") + QString::number(DevicesLocal.size()));
    const int first = ActiveThreadCount();
    view.MM(QStringLiteral("Active threads: ") + QString::number(first));
    view.MM(QStringLiteral("Mark threads to stop"));
    MarkThreadsToStop();

    // Real time, not the program's clock: the wait must end even when the
    // clock is held still.
    const QDeadlineTimer deadline(qint64(timeoutS * 1000));
    // With a 20 s timeout and 500 ms polls, at most about forty progress lines are written.
    while (ActiveThreadCount() > 0 && !deadline.hasExpired()) {
        // Ends as soon as the last thread has reported, not at the next look.
        WaitProcessingEvents([this] { return ActiveThreadCount() == 0; }, ShutdownPollMS);
        view.MM(QStringLiteral("Waiting for threads to stop. Active threads: ") + QString::number(ActiveThreadCount())
                + QLatin1Char('/') + QString::number(first));
    }
    // Threads still running after the deadline are freed below all the same.
    const int left = ActiveThreadCount();
    if (left > 0) {
        view.MM(QStringLiteral("Timeout: ") + QString::number(left) + QStringLiteral(" thread(s) did not stop within ")
                + FloatToStr(timeoutS) + QStringLiteral(" s, forcing termination"));
    }
    // Done before the threads are freed, because it reads each worker's end state.
    const bool allAtRest = NameUnconfirmedDevices();
    view.MM(QStringLiteral("Active threads: ") + QString::number(left));
    view.MM(QStringLiteral("Terminate threads"));

    // The threads and lamps go first, then every device is shown unknown, then each one's gas,
    // program and fault are cleared and stored.
    FreeThreadsAndLamps();
    view.MM(QStringLiteral("All threads terminated, marking devices unconfigured"));
    view.ShowAllDevicesUnknown();
    MarkDevicesUnconfigured();
    // The graph is cleared with the devices: its time starts again with the
    // next start, or new readings would be drawn far right of their programs.
    engine.GraphTimeZero = 0;
    view.EndThreadShutdown();
    terminating = false;
    return allAtRest;
}

bool TRunControl::NameUnconfirmedDevices() const
{
    // The operator has to act on each: one box names them all.
    QStringList lines;
    for (const TDeviceInfo& device : DevicesLocal) {
        const TWorkerThread* thread = WorkerThread(device);
        // Devices without a thread, or whose worker confirmed rest, are not named.
        if (!thread || thread->EndedAtRest())
            continue;
        const QString named = DeviceLabel(device);
        if (thread->EndedUnreached())
            lines.append(named + QStringLiteral(" never answered since it was configured, so it could not be stopped: "
                                                "if it is connected, switch it off."));
        else
            lines.append(named + DeviceKind(device.DevType).NotConfirmedAtRest());
    }
    if (!lines.isEmpty())
        ShowMessage(lines.join(QLatin1Char('\n')));
    return lines.isEmpty();
}

void TRunControl::FreeThreadsAndLamps()
{
    // Works from the last device to the first, pausing after each one.
    for (int i = DevicesLocal.size() - 1; i >= 0; --i) {
        // The entry lets go of its thread and lamp before they are freed: the
        // engine keeps ticking while a thread's end is awaited and must not
        // meet a thread that is half destroyed.
        TDeviceInfo& device = DevicesLocal[i];
        TWorkerThread* thread = ReleaseWorker(device);
        delete thread;
        // A lamp is freed only for a device that had a thread.
        if (thread)
            view.FreeLamp(device.COMPort);
        WaitMS(FreeDevicePauseMS);
    }
    // Every port lock is released together, after all threads are gone.
    portLocks.clear();
}

void TRunControl::MarkDevicesUnconfigured()
{
    for (int i = DevicesLocal.size() - 1; i >= 0; --i) {
        // A copy is changed, and it reaches the registry only through StoreDevice.
        TDeviceInfo device = DevicesLocal.at(i);
        device.WorkerFault.clear();
        device.FluidID = 0;
        device.SegmentProgram.clear();
        StoreDevice(device);
        view.RefreshDevice(device);
    }
}

QList<TDeviceInfo> RunningDevices()
{
    QList<TDeviceInfo> running;
    for (const TDeviceInfo& device : DevicesLocal) {
        if (IsRunning(device))
            running.append(device);
    }
    return running;
}

bool ConfirmStopOfRunningDevices(const QString& action)
{
    const QList<TDeviceInfo> running = RunningDevices();
    // No question is asked when nothing runs.
    return running.isEmpty() || CurrentPrompts().AskYesNo(StopQuestion(running, action));
}

QString ResetQuestion()
{
    QStringList lost;
    for (const TDeviceInfo& device : std::as_const(DevicesLocal)) {
        const QStringList losses = ResetLosses(device);
        if (!losses.isEmpty())
            lost << DeviceLabel(device) + QStringLiteral(": ") + losses.join(QStringLiteral(", "));
    }
    // An empty question lets Resetsoftware1Click reset without asking.
    if (lost.isEmpty())
        return {};
    const QList<TDeviceInfo> running = RunningDevices();
    return (running.isEmpty() ? QStringLiteral("Reset the devices?") : StopQuestion(running, QStringLiteral("reset")))
         + QStringLiteral("\nEvery device must then be configured again; erased are:\n") + lost.join(u'\n');
}

bool ToolsRefused()
{
    if (RunningDevices().isEmpty())
        return false;
    ShowMessage(QStringLiteral("Stop all running devices before using the tools."));
    return true;
}

void TRunControl::Resetsoftware1Click()
{
    const QString question = ResetQuestion();
    // When nothing would be lost, the reset runs without a question.
    if (question.isEmpty() || CurrentPrompts().AskYesNo(question))
        ResetDevices();
}

bool TRunControl::ResetDevices()
{
    dataLog.FlowDataSave(true);
    // Waits at most ShutdownTimeoutS, 20 s, for the threads to report.
    const bool allAtRest = TerminateThreads(ShutdownTimeoutS);
    // The engine kept recording while the instruments were brought to rest.
    dataLog.FlowDataSave(true);
    // The program may end right after: the file must be on disk first.
    dataLog.WaitForSaves();
    RunChanged();
    return allAtRest;
}
