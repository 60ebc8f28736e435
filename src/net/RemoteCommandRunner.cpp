/*
 * Carries a command that has passed its form checks from a client to the rig. It finds the device
 * the command names, checks a sent program as a file load would, refuses while the rig is busy,
 * and otherwise asks the rig to run it. Then it logs one line naming the client and the action.
 * The found device's port replaces the client's name for it, so the rig and the log both see the
 * port. During the program checks, message boxes are redirected into the error text.
 */
#include "net/RemoteCommandRunner.h"

#include "base/Prompts.h"
#include "base/TextHelpers.h"
#include "net/RemoteCommand.h"
#include "segments/SegmentProgramFile.h"

namespace {

QString DeviceLabel(const TRemoteDevice& device)
{
    // Serial 432389 on COM6 gives "432389 (COM6)"; a device without a serial gives just "COM6".
    return device.Serial.isEmpty() ? device.Port : QStringLiteral("%1 (%2)").arg(device.Serial, device.Port);
}

// What the command asks, for the message log.
QString Action(const TRemoteCommand& command, const TRemoteDevice& device)
{
    const QString label = DeviceLabel(device);
    switch (command.Kind) {
    case TRemoteCommandKind::Direct:
        return QStringLiteral("direct setpoint %1 % for %2").arg(FloatToStr(command.Setpoint_pct), label);
    case TRemoteCommandKind::Start: {
        const QString action = QStringLiteral("start segment program for ") + label;
        return command.Log.isEmpty() ? action : action + QStringLiteral(", data log ") + command.Log;
    }
    case TRemoteCommandKind::Stop: return QStringLiteral("stop segment program for ") + label;
    case TRemoteCommandKind::StopAll: return QStringLiteral("stop all devices");
    case TRemoteCommandKind::Program: return QStringLiteral("new segment program for ") + label;
    }
    return QString();
}

} // namespace

std::optional<TRemoteDevice> FindRemoteDevice(const QList<TRemoteDevice>& devices, const QString& id)
{
    // Serials are tried across all devices before any port. A serial that equals another device's
    // port name therefore finds the serial's device, and an empty id never matches an empty
    // serial.
    for (const TRemoteDevice& device : devices) {
        if (!device.Serial.isEmpty() && device.Serial == id)
            return device;
    }
    for (const TRemoteDevice& device : devices) {
        // Port names match in any case: com6 finds COM6.
        if (device.Port.compare(id, Qt::CaseInsensitive) == 0)
            return device;
    }
    return std::nullopt;
}

bool CheckRemoteProgram(const QString& sent, QString& program, QString& error)
{
    // A NUL anywhere in the text refuses it before the checks run.
    if (sent.contains(QChar(u'\0'))) {
        error = QStringLiteral("the program is not text");
        return false;
    }
    // The checks show their finding in a message box on the window; here it
    // becomes the answer instead.
    QString shown;
    TSegmentFileLoad load;
    {
        // Only the first message shown while checking is kept. The redirect ends with this block,
        // before the outcome is read.
        MessageRedirect redirect([&shown](const QString& text) {
            if (shown.isEmpty())
                shown = text;
        });
        load = CheckSegmentProgramText(NormalizedProgramText(sent), program, error);
    }
    switch (load) {
    case sflLoaded:
    case sflEmpty: return true;
    // Invalid takes the shown message as the reason. Unreadable and disordered keep whatever the
    // check wrote to `error`.
    case sflInvalid: error = shown; break;
    case sflUnreadable:
    case sflDisordered: break;
    }
    // A refused character is named in the text.
    error = QStringLiteral("invalid program: ") + CleanClientText(error);
    return false;
}

TRemoteOutcome RunRemoteCommand(TRemoteRig& rig, TRemoteCommand command, const QString& client)
{
    // Busy is read once, so the device lookup and the refusal below agree.
    const QString busy = rig.Busy();
    TRemoteDevice device;
    if (NeedsDevice(command.Kind)) {
        const std::optional<TRemoteDevice> found = FindRemoteDevice(rig.Devices(), command.Device);
        if (found) {
            device = *found;
            // The port goes on to the rig and the log even when the client sent the serial.
            command.Device = device.Port;
        } else if (busy.isEmpty()) {
            // While not busy, an unfound device is final and leaves no log line.
            return {TRemoteOutcomeKind::UnknownDevice, QStringLiteral("unknown device: ") + command.Device};
        } else {
            // A search empties the device list until it has found them
            // again: the device is named as the client named it.
            device.Port = command.Device;
        }
    }
    // A program is checked even while busy, so a bad one is answered as invalid rather than busy.
    if (command.Kind == TRemoteCommandKind::Program) {
        QString program;
        QString error;
        if (!CheckRemoteProgram(command.Program, program, error))
            return {TRemoteOutcomeKind::Invalid, error};
        command.Program = program;
    }

    TRemoteOutcome outcome;
    // A busy refusal skips Run but is still logged below.
    if (!busy.isEmpty()) {
        outcome = {TRemoteOutcomeKind::Busy, QStringLiteral("busy with ") + busy};
    } else {
        const TRemoteResult result = rig.Run(command);
        if (!result.Ok)
            outcome = {TRemoteOutcomeKind::Refused, result.Error};
    }
    // For stop-all the device stays empty, and its action text does not use it.
    QString line = QStringLiteral("Remote %1: %2").arg(CleanClientText(client), Action(command, device));
    if (!outcome.Ok())
        line += QStringLiteral(" refused: ") + outcome.Error;
    rig.Log(line);
    return outcome;
}
