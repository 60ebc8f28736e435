#include "pump/PSD4Thread.h"

#include "base/Clock.h"
#include "pump/PSD4.h"
#include "serial/SerialPort.h"

#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcThreadPump, "ThreadPUMP", QtWarningMsg)

namespace {
// Pause of a pass with nothing to do; the pump runs its command on its own.
// New orders cut it short.
constexpr int IdlePauseMS = 250;
// While a dispensing command should run, the pump is asked this often how
// it is doing.
constexpr int WatchIntervalMS = 2000;
// A pump that does not answer is tried again after this long, not at once.
constexpr int SilentRetryMS = 5000;
constexpr double InitLimit_s = 15;
// Notes handed over at most; the engine takes them within a second.
constexpr qsizetype KeptNotes = 8;
const QString InitCommand = QStringLiteral("ZN1R");
const QString StatusQuery = QStringLiteral("Q");
const QString NoAnswer = QStringLiteral("The pump does not answer");
const QString NotInitialised = QStringLiteral("Not initialised since its error: it is initialised when it is started again");

std::atomic<quint32> faultEpisodes{0};
std::atomic<quint32> notes{0};

bool Dispensing(const QString& command)
{
    return !command.isEmpty() && command != PSD4StopCommand;
}

// The errors after which the pump moves again only once initialised.
bool LeavesItNotInitialised(EnumPumpState state)
{
    switch (state) {
    case ps_Initialization_error__Occurs_when_a_syringe_or_valve_error_happens_during_initialization:
    case ps_Syringe_not_initialized__Occurs_when_the_syringefails_to_initialize:
    case ps_Syringe_overload__Occurs_when_the_syringe_encounters_excessive_back_pressure:
    case ps_Valve_overload__Occurs_when_the_valve_drive_encounters_excessive_back_pressure:
        return true;
    default:
        return false;
    }
}
} // namespace

TPSD4Thread::TPSD4Thread(const QString& name, std::unique_ptr<TPSD4> pump)
    : Pump(std::move(pump))
{
    Name = name;
}

TPSD4Thread::~TPSD4Thread()
{
    qCDebug(lcThreadPump).noquote() << "Destroy thread: " + Name;
    EndWorker();
}

bool TPSD4Thread::Identified() const
{
    return Pump->State() != ps_Undefined;
}

void TPSD4Thread::Prepare()
{
    ConnectPump();
}

void TPSD4Thread::Pass()
{
    if (ThreadIn.ToTerminate)
        StopPump();
    else if (silent && !retryAt.hasExpired())
        PauseBetweenPasses(IdlePauseMS);
    else if (!Identified())
        ConnectPump();
    else if (silent)
        Reidentify();
    else if (ThreadIn.Command != running || RestartAsked())
        ApplyCommand();
    else if (Dispensing(running) && watchAt.hasExpired())
        Watch();
    else
        PauseBetweenPasses(IdlePauseMS);
    ThreadOut.DataTime = MonotonicNow();
}

void TPSD4Thread::ConnectPump()
{
    if (!Pump->Connect(Port)) {
        qCDebug(lcThreadPump).noquote() << Name << "Pump not identified on" << Port;
        Silent();
        return;
    }
    silent = false;
    StopLeftoverCommand();
    Initialise();
    ThreadOut.Connected = true;
}

void TPSD4Thread::Reidentify()
{
    // Whatever answers on the port now is taken for the pump only when it
    // identifies itself as a pump. Its serial number would tell which pump it
    // is, but reading it moves the plunger.
    if (!Pump->Connect(Port)) {
        Silent();
        return;
    }
    silent = false;
    Note(QStringLiteral("answers again as a pump at %1 bit/s; its serial number was not checked, "
                        "as reading it moves the plunger")
             .arg(PSD4BaudRate));
    // Its silence is over; whether it still does as told is a new question,
    // and a new fault if it does not.
    ClearFault();
    if (Dispensing(running))
        watchAt = QDeadlineTimer(0);
    else
        RestingState();
}

void TPSD4Thread::StopLeftoverCommand()
{
    if (!Pump->Busy())
        return;
    if (Pump->Stop())
        Note(QStringLiteral("was busy running a command when it was configured: stopped it"));
    else
        Note(QStringLiteral("is busy running a command and did not stop"));
}

bool TPSD4Thread::Initialise()
{
    QString feedback;
    Pump->Initialize(InitCommand, feedback);
    const bool free = Pump->WaitUntilFree(InitLimit_s);
    initialised = free && Pump->LastReplyGood() && Pump->State() == ps_No_error;
    if (initialised)
        return true;
    Fault(free ? Pump->StatusAsString()
               : QStringLiteral("The pump did not finish its initialisation within %1 s").arg(InitLimit_s));
    return false;
}

bool TPSD4Thread::RestartAsked()
{
    if (ThreadIn.Starts == startsSeen)
        return false;
    // A pump doing as told has nothing to start again: the start is served,
    // and not kept for a fault that comes later.
    if (ThreadOut.Fault.isEmpty()) {
        startsSeen = ThreadIn.Starts;
        return false;
    }
    // A start arrives before its command: a stopped pump waits for it.
    return Dispensing(ThreadIn.Command);
}

void TPSD4Thread::TakeInitialisationFromState()
{
    if (LeavesItNotInitialised(Pump->State()))
        initialised = false;
}

void TPSD4Thread::RestingState()
{
    if (initialised)
        ClearFault();
    else
        Fault(NotInitialised);
}

void TPSD4Thread::ApplyCommand()
{
    const QString oldCommand = running;
    TSerialResponse reply;
    // The running command loops until it is stopped.
    Pump->SendCommand(PSD4StopCommand, reply, true);
    if (!Pump->LastReplyGood()) {
        Silent();
        return;
    }
    qCDebug(lcThreadPump).noquote() << Name << "New command applied" << "Old: " + oldCommand << "New: " + PSD4StopCommand;
    running = PSD4StopCommand;
    ThreadOut.Setpoint = 0;
    TakeInitialisationFromState();
    if (!Dispensing(ThreadIn.Command)) {
        RestingState();
        return;
    }
    const bool started = ThreadIn.Starts != startsSeen;
    startsSeen = ThreadIn.Starts;
    if (!initialised && started) {
        Note(QStringLiteral("initialising it before it doses again, as it is not initialised since its error"));
        if (!Initialise()) {
            running = ThreadIn.Command; // not tried again until the next start
            return;
        }
    }
    Pump->SendCommand(ThreadIn.Command, reply, true);
    if (!Pump->LastReplyGood()) {
        Silent();
        return;
    }
    // Refused or not: the pump is not commanded again until a new wish.
    running = ThreadIn.Command;
    watchAt = QDeadlineTimer(WatchIntervalMS);
    TakeInitialisationFromState();
    if (Pump->State() != ps_No_error) {
        Fault(Pump->StatusAsString());
        return;
    }
    qCDebug(lcThreadPump).noquote() << Name << "New command applied" << "Old: " + oldCommand << "New: " + running;
    ThreadOut.Setpoint = ThreadIn.Setpoint;
    ClearFault();
}

void TPSD4Thread::Watch()
{
    TSerialResponse reply;
    Pump->SendCommand(StatusQuery, reply, true);
    watchAt = QDeadlineTimer(WatchIntervalMS);
    if (!Pump->LastReplyGood()) {
        Silent();
        return;
    }
    TakeInitialisationFromState();
    // Busy without an error is dosing; ready, or any error, is not.
    if (Pump->Busy() && Pump->State() == ps_No_error)
        ClearFault();
    else
        Fault(Pump->StatusAsString());
}

void TPSD4Thread::StopPump()
{
    if (!Identified() && !Pump->Connect(Port)) {
        // Never reached since it was configured: nothing that could be
        // stopped, and no reason to keep the close waiting. The close names it.
        ThreadOut.Unreached = true;
        ThreadOut.IsTerminated = true;
        return;
    }
    if (Pump->Stop()) {
        ThreadOut.IsTerminated = true;
        ThreadOut.Command = PSD4StopCommand;
    } else {
        ThreadOut.aMessage = QStringLiteral("Failed to terminate");
    }
}

void TPSD4Thread::Silent()
{
    silent = true;
    retryAt = QDeadlineTimer(SilentRetryMS);
    if (ThreadOut.Connected)
        Fault(NoAnswer);
}

void TPSD4Thread::Fault(const QString& text)
{
    if (ThreadOut.Fault.isEmpty()) {
        ThreadOut.FaultEpisode = ++faultEpisodes;
        qCDebug(lcThreadPump).noquote() << Name << "Fault: " + text;
    }
    ThreadOut.Fault = text;
}

void TPSD4Thread::ClearFault()
{
    ThreadOut.Fault.clear();
}

void TPSD4Thread::Note(const QString& text)
{
    qCDebug(lcThreadPump).noquote() << Name << "Note: " + text;
    ThreadOut.Notes.append({++notes, text});
    while (ThreadOut.Notes.size() > KeptNotes)
        ThreadOut.Notes.removeFirst();
}

std::unique_ptr<TPSD4Thread> CreatePumpThread(const QString& comPort, const QString& nameRole)
{
    auto thread = std::make_unique<TPSD4Thread>(nameRole, std::make_unique<TPSD4>());
    thread->Port = comPort;
    return thread;
}
