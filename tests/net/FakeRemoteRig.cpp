/*
 * Gives tests a rig whose data sits in public lists. The queries filter those lists by number. Run
 * records each command, then refuses it, ignores it or applies it to the devices. With Obeys set,
 * applied commands and logged lines also emit DeviceChanged or MessageAdded, so a test can watch
 * effects through signals as well as lists.
 */
#include "net/FakeRemoteRig.h"

#include <QTimeZone>

namespace {

// Keeps list order and takes the first `limit` records numbered strictly above `number`, scanning
// the whole list without needing sorted numbers: for numbers 1 to 5, number 2 and limit 2 it gives
// 3 and 4, and a limit of 0 or less gives nothing.
template <typename Record>
QList<Record> Since(const QList<Record>& records, qint64 number, int limit)
{
    QList<Record> result;
    for (const Record& record : records) {
        if (record.Number > number && result.size() < limit)
            result.append(record);
    }
    return result;
}

} // namespace

FakeRemoteRig::FakeRemoteRig() : DeviceList(ThreeDevices()) {}

QList<TRemoteRow> FakeRemoteRig::RowsSince(qint64 number, int limit) const
{
    return Since(RowList, number, limit);
}

QList<TRemoteMessage> FakeRemoteRig::MessagesSince(qint64 number, int limit) const
{
    return Since(MessageList, number, limit);
}

TRemoteResult FakeRemoteRig::Run(const TRemoteCommand& command)
{
    // Recorded before the refusal check, so refused and ignored commands still show in Commands.
    Commands.append(command);
    if (!Refusal.isEmpty())
        return {false, Refusal};
    if (!Obeys)
        return {};
    // Stop-all touches every device; other kinds touch only devices whose Port equals
    // command.Device, so an unknown port changes nothing yet still gets a default result.
    for (TRemoteDevice& device : DeviceList) {
        if (command.Kind != TRemoteCommandKind::StopAll && device.Port != command.Device)
            continue;
        switch (command.Kind) {
        case TRemoteCommandKind::Stop:
        case TRemoteCommandKind::StopAll:
            device.ControlMode = dcmIdle;
            device.State = QStringLiteral("Ready");
            device.Setpoint_pct = 0;
            device.ProgramStart = device.ProgramEnd = QDateTime();
            break;
        // Start keeps the setpoint and ProgramEnd as they were and only stamps the start time.
        case TRemoteCommandKind::Start:
            device.ControlMode = dcmSegment;
            device.State = QStringLiteral("Segment");
            device.ProgramStart = QDateTime::currentDateTime();
            break;
        case TRemoteCommandKind::Direct:
            device.ControlMode = dcmDirect;
            device.State = QStringLiteral("Direct");
            device.Setpoint_pct = command.Setpoint_pct;
            device.ProgramStart = device.ProgramEnd = QDateTime();
            break;
        case TRemoteCommandKind::Program: device.Program = command.Program; break;
        }
        // One DeviceChanged per touched device, also for a Program command, which leaves the mode
        // alone.
        emit DeviceChanged(device);
    }
    return {};
}

void FakeRemoteRig::Log(const QString& line)
{
    Logged.append(line);
    if (Obeys)
        AddMessage(line);
}

void FakeRemoteRig::AddMessage(const QString& text)
{
    // The number is the list size plus one, so it follows the newest only while numbers run 1 to
    // n: with two messages the next is 3.
    const TRemoteMessage message{MessageList.size() + 1, QDateTime::currentDateTime(), text};
    MessageList.append(message);
    emit MessageAdded(message);
}

void FakeRemoteRig::EmitReadings(double flow)
{
    // Each reading is stamped with the current time and shares the given flow, but takes setpoint,
    // unit and status codes from its own device.
    for (const TRemoteDevice& device : DeviceList)
        emit ReadingTaken({device.Serial, device.Port, QDateTime::currentDateTime(), device.Setpoint_pct, flow,
                           device.FlowUnit, device.StatusCodes, std::nullopt});
}

QList<TRemoteDevice> ThreeDevices()
{
    TRemoteDevice first;
    first.Serial = QStringLiteral("432389");
    first.Port = QStringLiteral("COM6");
    first.Kind = QStringLiteral("controller");
    first.Type = QStringLiteral("MFC-A");
    first.Name = QStringLiteral("N2 carrier");
    first.State = QStringLiteral("Segment");
    first.ControlMode = dcmSegment;
    first.Setpoint_pct = 42.5;
    first.Flow = 212.25;
    first.FlowUnit = QStringLiteral("ml/min");
    first.ProgramStart = QDateTime(QDate(2026, 10, 16), QTime(11, 20), QTimeZone(7200));
    first.ProgramEnd = QDateTime(QDate(2026, 10, 16), QTime(11, 30), QTimeZone(7200));
    first.Program = QStringLiteral("0 0 Step\r\n10 50 Ramp");

    TRemoteDevice second;
    second.Serial = QStringLiteral("432390");
    second.Port = QStringLiteral("COM7");
    second.Kind = QStringLiteral("controller");
    second.Type = QStringLiteral("MFC-B");
    second.State = QStringLiteral("Ready");
    second.FlowUnit = QStringLiteral("ml/min");

    TRemoteDevice pump;
    pump.Serial = QStringLiteral("7781");
    pump.Port = QStringLiteral("COM8");
    pump.Kind = QStringLiteral("pump");
    pump.Type = QStringLiteral("Pump");
    pump.State = QStringLiteral("Unknown");
    pump.FlowUnit = QStringLiteral("ug/min");
    return {first, second, pump};
}
