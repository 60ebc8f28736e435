/*
 * Runs the rig with no window. Start checks the data folder and the state file, then builds the
 * rig, the prompts and the optional remote access, starts the rig ticking and hands over to
 * StartRig. StartRig may search the ports, then either resumes an interrupted run or starts the
 * state through StartState, which starts all of the state's devices or none. While the start runs,
 * a close request only sets closeRequested and asks the search to stop, and Start closes once
 * StartRig returns; after the start, RequestClose closes at once and emits Finished. Exit codes
 * are 2 for the folder, state file or remote access, 1 when the start or the rest fails, 0 after a
 * clean close, and -1 while serving.
 */
#include "service/Service.h"

#include "app/Startup.h"
#include "base/MainThreadWait.h"
#include "base/ProgramFolder.h"
#include "devices/DeviceRegistry.h"
#include "devices/DeviceSearch.h"
#include "engine/DeviceConfiguration.h"
#include "engine/RunState.h"
#include "engine/SoftwareState.h"
#include "rig/Rig.h"
#include "service/ServicePrompts.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// A configured instrument answers within a few of its worker's passes; a
// pump's initialisation on its first pass takes longest.
constexpr int FirstAnswerTimeoutMS = 60000;

// A new QTextStream per line; Qt::endl flushes it, so each line shows at once even when the stream
// is piped.
void PrintLine(FILE* stream, const QString& line)
{
    QTextStream(stream) << line << Qt::endl;
}

} // namespace

TService::TService(const TServiceOptions& options, QObject* parent)
    : QObject(parent)
    , options(options)
{
}

TService::~TService()
{
    // Uninstalls the prompts before the member holding them is destroyed, so the pointer given to
    // SetPrompts does not outlive its object.
    if (prompts)
        SetPrompts(nullptr);
}

void TService::Say(const QString& text) const
{
    PrintLine(stderr, text);
    // Before the rig exists (folder and state-file errors), the text goes to stderr only.
    if (rig)
        rig->MM(text);
}

int TService::Start()
{
    // Nothing is sent to any instrument before the arguments and the state
    // file have passed.
    if (!options.DataDir.isEmpty()) {
        // mkpath also returns true for a folder that already exists.
        if (!QDir().mkpath(options.DataDir)) {
            Say(QStringLiteral("Cannot make the data folder ") + options.DataDir);
            return 2;
        }
        // Made absolute, so a relative --data-dir stays valid whatever the working directory is
        // later.
        SetProgramFolder(QDir(options.DataDir).absolutePath());
    }
    // Left at its defaults without --state; StartRig then never calls StartState.
    TSoftwareState state;
    if (!options.StateFile.isEmpty()) {
        QString error;
        if (!ReadSoftwareStateFile(options.StateFile, state, error)) {
            Say(options.StateFile + QStringLiteral(": ") + error);
            return 2;
        }
        const QString problem = SoftwareStateStartProblem(state);
        if (!problem.isEmpty()) {
            Say(options.StateFile + QStringLiteral(": ") + problem);
            return 2;
        }
    }

    RunStartupSequence();
    // Made after the startup sequence, in the program folder, which is the --data-dir folder when
    // one was given.
    for (const char* folder : {"Logs", "Segment Programs"})
        QDir(ProgramFolder()).mkpath(QLatin1String(folder));
    rig = std::make_unique<TRig>();
    connect(rig.get(), &TRig::MessageLines, this, [](const QStringList& lines) {
        for (const QString& line : lines)
            PrintLine(stdout, line);
    });
    // Installed before remote access starts and before anything is sent to an instrument.
    prompts = std::make_unique<TServicePrompts>(options.LogName, [this](const QString& text) { Say(text); });
    SetPrompts(prompts.get());
    rig->MM(QStringLiteral("Tarvo service for rig %1, data folder %2").arg(options.RigName, ProgramFolder()));
    // Remote access is built only when the API is on or an MQTT host is given.
    if (options.Remote.ApiOn || !options.Remote.Mqtt.Host.isEmpty()) {
        remote = std::make_unique<TRemoteAccess>(*rig);
        QString error;
        // Nothing has been sent to any instrument yet.
        if (!remote->Start(options.Remote, error)) {
            Say(QStringLiteral("Remote access: ") + error);
            // No event loop runs after a 2 is returned, so pending messages are written out here
            // or never.
            rig->FlushMessages();
            return 2;
        }
        rig->MM(remote->StatusText());
    }
    // Ticking starts only after every check that can still return 2.
    rig->StartTicking();

    // While this flag is set, RequestClose only records the request, so a signal that arrives
    // while the start processes events cannot close the rig under it.
    starting = true;
    int exitCode = StartRig(state);
    starting = false;
    // Closes only when StartRig left the service serving; a start that already failed returns its
    // 1 without closing.
    if (closeRequested && exitCode < 0)
        exitCode = Close();
    rig->FlushMessages();
    return exitCode;
}

int TService::StartRig(const TSoftwareState& state)
{
    if (options.Search) {
        // The search fills DevicesLocal, which is then listed on stdout.
        rig->SearchDevices();
        ListFoundDevices();
    }
    // A close requested during the search ends the start here; Start then closes.
    if (closeRequested)
        return -1;
    const QString record = rig->TakeInterruptedRun();
    // With --resume, a recorded run is taken up in place of the state file, and the service goes
    // on serving.
    if (!record.isEmpty() && options.Resume) {
        ResumeInterruptedRun(record);
        return -1;
    }
    if (!record.isEmpty())
        Say(QStringLiteral("An interrupted run left its record %1; it is left as it is. "
                           "Start with --resume to take it up.")
                .arg(QFileInfo(record).fileName()));
    else if (options.Resume)
        Say(QStringLiteral("No interrupted run to resume."));
    // Without --state the service serves what was found, idle.
    if (options.StateFile.isEmpty())
        return -1;
    return StartState(state);
}

void TService::ListFoundDevices() const
{
    for (const TDeviceInfo& device : std::as_const(DevicesLocal))
        PrintLine(stdout, FoundDeviceLine(device.COMPort, device));
}

void TService::ResumeInterruptedRun(const QString& recordFile)
{
    TRunState run;
    // A record that cannot be read ends the resume here; the service still serves.
    if (!rig->ReadInterruptedRun(recordFile, run))
        return;
    rig->SearchForRun(run);
    if (closeRequested)
        return; // the record stays for the next start
    // The callback lets the resumed run apply the software state it was started with.
    rig->ResumeRun(recordFile, run, [this](const TSoftwareState& setup) { rig->ApplySoftwareState(setup); });
}

int TService::StartState(const TSoftwareState& state)
{
    // The state is applied first, so its devices start configuring while the wait below runs.
    rig->ApplySoftwareState(state);

    // The devices the state configures or runs take part; one it lists
    // unconfigured and idle does not.
    QList<const TSavedDevice*> partaking;
    for (const TSavedDevice& saved : state.Devices) {
        // For example, a device with a fluid chosen but idle takes part and must be configured,
        // yet is not started.
        if (saved.Page.FluidChosen || saved.ControlMode != dcmIdle)
            partaking.append(&saved);
    }
    // A serial not found gives an empty TDeviceInfo, so DeviceStateText can still be asked about
    // it.
    const auto deviceOf = [](const TSavedDevice& saved) {
        const int index = IndexOfSerial(saved.Serial);
        return index < 0 ? TDeviceInfo() : DevicesLocal.at(index);
    };
    // Events keep being processed while waiting, so device updates and a close request arrive; the
    // wait ends when no taking-part device still shows Connecting, on a close request, or after
    // FirstAnswerTimeoutMS.
    WaitProcessingEvents(
        [&] {
            return closeRequested || std::none_of(partaking.cbegin(), partaking.cend(), [&](const TSavedDevice* saved) {
                       return DeviceStateText(deviceOf(*saved)) == QLatin1String("Connecting");
                   });
        },
        FirstAnswerTimeoutMS);

    QStringList missing;
    QList<TRunControl::TDeviceStart> starts;
    for (const TSavedDevice* saved : std::as_const(partaking)) {
        const TDeviceInfo device = deviceOf(*saved);
        const QString shown = DeviceStateText(device);
        // Checked in order: not found, Unknown, still Connecting after the wait, Error; only a
        // device in any other state that is not idle is started.
        if (IndexOfSerial(saved->Serial) < 0)
            missing << SavedDeviceName(*saved) + QStringLiteral(": not found");
        else if (shown == QLatin1String("Unknown"))
            missing << SavedDeviceName(*saved) + QStringLiteral(" on ") + device.COMPort + QStringLiteral(": not configured");
        else if (shown == QLatin1String("Connecting"))
            missing << SavedDeviceName(*saved) + QStringLiteral(" on ") + device.COMPort + QStringLiteral(": does not answer");
        else if (shown == QLatin1String("Error"))
            missing << SavedDeviceName(*saved) + QStringLiteral(" on ") + device.COMPort + QStringLiteral(": error ")
                           + device.WorkerFault;
        else if (saved->ControlMode != dcmIdle)
            starts.append({device.COMPort, saved->ControlMode, saved->Setpoint_pct});
    }
    if (closeRequested)
        return -1;
    if (!missing.isEmpty()) {
        // A mixture must never run without its diluent.
        Say(QStringLiteral("Nothing started: not every device of the state is here and configured:\n")
            + missing.join(u'\n'));
        // Any missing device resets the devices and returns 1, so no part of the state runs.
        rig->RunControl().ResetDevices();
        return 1;
    }
    if (starts.isEmpty()) {
        rig->MM(QStringLiteral("The state runs nothing: its devices are configured and idle."));
        return -1;
    }
    // All starts are made in one call; if it fails, the devices are reset and the exit code is 1.
    if (!rig->RunControl().StartDevices(starts)) {
        rig->RunControl().ResetDevices();
        return 1;
    }
    return -1;
}

void TService::RequestClose()
{
    // A second signal while closing is ignored.
    if (closing)
        return;
    // During the start, or before the rig exists, the request is only noted; the search stops at
    // its next port and Start closes once StartRig returns.
    if (starting || !rig) {
        closeRequested = true;
        if (rig)
            rig->RequestSearchStop(true);
        return;
    }
    // main connects Finished to QCoreApplication::exit, which ends the event loop with this code.
    emit Finished(Close());
}

int TService::Close()
{
    // Set first, so requests arriving during the close are ignored.
    closing = true;
    rig->MM(QStringLiteral("Closing: every instrument is brought to rest."));
    // Close reports whether every instrument confirmed it is at rest.
    const bool atRest = rig->Close();
    rig->FlushMessages();
    return atRest ? 0 : 1;
}
