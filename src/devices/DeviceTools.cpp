/*
 * Runs the Tools page's one-off operations on a single unconfigured instrument: a kind's factory
 * initialisation, priming a pump and the syringe change. Each operation takes the port into a
 * TPortLock owned by the caller. RunOnPort then marks the window busy and runs the work off the
 * main thread, and the outcome is shown only afterwards. Both pump tools share RunPumpTool and
 * PumpToolSteps and differ only in the TPumpTool values they pass. Log lines from the worker side
 * reach the view through Tell.
 */
#include "devices/DeviceTools.h"

#include "base/MainThreadWait.h"
#include "base/Prompts.h"
#include "devices/DeviceKind.h"
#include "pump/PSD4.h"
#include "serial/PortLock.h"
#include "serial/SerialPort.h"

namespace {

// Both pump tools send this initialisation before their own command and wait up to the tool's
// HomeLimit_s for it.
const QString PumpInitCommand = QStringLiteral("ZN1R");
// A prime starts from a homed plunger; homing a pump may take this long.
constexpr double PrimeInitLimit_s = 60;
// The syringe change's homing limit.
constexpr double SyringeInitLimit_s = 15;
// A priming loop (two full strokes at speed 3000 and two valve turns) takes
// about 4.5 s; a pump busy far longer is stopped.
constexpr double PrimeLoopLimit_s = 30;
// The move to the syringe change position takes about 2 s.
constexpr double SyringeMoveLimit_s = 20;
// Sent once the pump has initialised without error; it must finish within SyringeMoveLimit_s.
const QString SyringeChangeCommand = QStringLiteral("V4000IA24000R");

// The subject that starts every failure message from PumpToolSteps.
QString PumpOn(const QString& port)
{
    return QStringLiteral("The pump on ") + port;
}

} // namespace

// Only a reference is kept, so the view must outlive the tools.
TDeviceTools::TDeviceTools(TDeviceToolsView& view)
    : view(view)
{
}

QString TDeviceTools::PrimeCommand(int loops)
{
    // The loop count is inserted in decimal before the closing 'R': 2 loops give
    // "V3000gIA24000OA0G2R".
    return QStringLiteral("V3000gIA24000OA0G") + QString::number(loops) + QLatin1Char('R');
}

bool TDeviceTools::RunOnPort(TPortLock& lock, const QString& port, const std::function<void()>& task)
{
    // The window is busy even while the lock is tried. It is freed before a refusal is shown, so
    // the prompt appears over an enabled window.
    view.BeginBusy();
    QString refusal;
    const bool held = lock.Acquire(port, refusal);
    // The task runs only while the port is held. Callers read what the task set as soon as this
    // returns.
    if (held)
        RunOffMainThread(task);
    view.EndBusy();
    if (!held)
        ShowMessage(refusal);
    return held;
}

void TDeviceTools::Tell(const QString& message)
{
    // Called from the tool's thread, so the line is passed to the main thread, where the view
    // expects MM to run.
    RunOnMainThread([this, &message] { view.MM(message); });
}

void TDeviceTools::ButtonDeviceInitializeClick(const TDeviceInfo& device)
{
    // A configured device's worker may be using the port, so the check comes before the kind is
    // even asked.
    if (HasWorkerThread(device)) {
        ShowMessage(QStringLiteral("Device thread is running, cannot proceed. Initialize can only be performed "
                                   "before Configuration is first applied"));
        return;
    }
    const TDeviceKind& kind = DeviceKind(device.DevType);
    if (const QString refusal = kind.InitializeRefusal(); !refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    ShowMessage(QStringLiteral("Clicking OK will start initialization of MFC device."));
    TPortLock lock;
    bool done = false;
    QString why;
    // The kind writes done and why off the main thread. A refused port was already reported by
    // RunOnPort, so that case returns silently.
    const bool ran = RunOnPort(lock, device.COMPort, [&] { done = kind.Initialize(device.COMPort, why); });
    if (!ran)
        return;
    ShowMessage(done ? QStringLiteral("Initialization done.") : QStringLiteral("Initialization failed: ") + why);
}

QString TDeviceTools::PumpToolSteps(const QString& port, const TPumpTool& tool)
{
    TPSD4 pump;
    // Each step returns at its first problem and names how far things got. Only a timeout triggers
    // a Stop, so the pump is not left moving.
    if (!pump.Connect(port))
        return PumpOn(port) + QStringLiteral(" does not answer: nothing was done.");
    // A command left running takes no other: it is stopped first.
    if (pump.Busy()) {
        if (!pump.Stop())
            return PumpOn(port) + QStringLiteral(" is busy running a command and did not stop: nothing was done.");
        Tell(port + QStringLiteral(" (Pump): it was busy running a command: stopped it"));
    }
    QString feedback;
    pump.Initialize(PumpInitCommand, feedback);
    // If homing overruns, the pump is stopped and the tool's own command is never sent.
    if (!pump.WaitUntilFree(tool.HomeLimit_s)) {
        pump.Stop();
        return PumpOn(port) + QStringLiteral(" did not finish its initialisation within ") + QString::number(tool.HomeLimit_s)
             + QStringLiteral(" s: nothing else was done.");
    }
    if (pump.State() != ps_No_error)
        return PumpOn(port) + QStringLiteral(" failed to initialise (") + pump.StatusAsString()
             + QStringLiteral("): nothing else was done.");
    TSerialResponse reply;
    pump.SendCommand(tool.Command, reply, true);
    // A missing reply is checked before the pump's state, since the state means nothing without a
    // reply.
    if (!pump.LastReplyGood())
        return PumpOn(port) + QStringLiteral(" does not answer any more.");
    if (pump.State() != ps_No_error)
        return PumpOn(port) + QStringLiteral(" refused the command (") + pump.StatusAsString() + QStringLiteral(").");
    Tell(port + QStringLiteral(" (Pump): ") + tool.Doing);
    // For priming the run limit grows with the loop count: 3 loops allow 90 s.
    if (!pump.WaitUntilFree(tool.RunLimit_s)) {
        const bool stopped = pump.Stop();
        return PumpOn(port) + QStringLiteral(" was still busy after ") + QString::number(tool.RunLimit_s)
             + (stopped ? QStringLiteral(" s: stopped it.") : QStringLiteral(" s and does not stop: switch it off."));
    }
    if (pump.State() != ps_No_error)
        return PumpOn(port) + QStringLiteral(" stopped with an error: ") + pump.StatusAsString() + u'.';
    return QString();
}

void TDeviceTools::RunPumpTool(const TDeviceInfo& device, const TPumpTool& tool)
{
    // The kind is checked first, so a non-pump gets "No pump selected" even when it is configured.
    if (!DeviceKind(device.DevType).TakesPumpTools()) {
        ShowMessage(QStringLiteral("No pump selected"));
        return;
    }
    if (HasWorkerThread(device)) {
        ShowMessage(QStringLiteral("Cannot perform on already configured and running pump"));
        return;
    }
    // The warning is shown before the port is taken, so the operator can read it while nothing has
    // been sent.
    ShowMessage(tool.Warning);
    QString failure;
    // The port stays held until the operator has read the last message.
    TPortLock lock;
    if (!RunOnPort(lock, device.COMPort, [&] { failure = PumpToolSteps(device.COMPort, tool); }))
        return;
    // An empty result means every step ran, so the tool's closing message is shown. It is shown
    // while the lock is still held.
    ShowMessage(failure.isEmpty() ? tool.Done : failure);
}

void TDeviceTools::ButtonPrimePumpClick(const TDeviceInfo& device, int loops)
{
    // With 2 loops, homing may take 60 s and priming 60 s.
    RunPumpTool(device, {QStringLiteral("For safety, this will disable the form and stop any new changes on devices "
                                        "until completed. Software will be unresponsive until pump stops."),
                         PrimeInitLimit_s, PrimeCommand(loops),
                         QStringLiteral("priming, %1 loop(s); the window stays disabled until the pump is ready")
                             .arg(loops),
                         PrimeLoopLimit_s * loops, QStringLiteral("One priming loop done, software is now reponsive again.")});
}

void TDeviceTools::ButtonChangeSyringeClick(const TDeviceInfo& device)
{
    // Homing may take 15 s and the move 20 s. The closing message asks the operator to finish the
    // change before the port is released.
    RunPumpTool(device, {QStringLiteral("For safety, this will disable the form and stop any new changes on devices "
                                        "until completed."),
                         SyringeInitLimit_s, SyringeChangeCommand,
                         QStringLiteral("moving to the syringe change position; the window stays disabled until the "
                                        "pump is ready"),
                         SyringeMoveLimit_s, QStringLiteral("Change the syringe and click OK only after done.")});
}
