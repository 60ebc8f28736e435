#include "engine/EngineTick.h"

#include "base/Clock.h"
#include "base/Prompts.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceRegistry.h"
#include "engine/DataLog.h"
#include "engine/EngineView.h"
#include "gas/FlowUnits.h"
#include "gas/GasList.h"
#include "mfc/MFCThread.h"
#include "pump/PSD4Thread.h"
#include "pump/PumpSpeeds.h"
#include "segments/SegmentProgram.h"
#include "base/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double DataRowIntervalDays = 3.0 / SecondsPerDay;
// The last row's time is taken after the devices were served, and the timer
// may fire a little early: half a tick of slack keeps the row at the third
// tick instead of letting it slip to the fourth.
constexpr double DataRowSlackDays = 0.5 / SecondsPerDay;
// Lets the lamp of a served device show for a moment.
constexpr int ServedDevicePauseMS = 10;
// A tick shorter than this is stretched by a pause of the same length, so
// the main thread is never hogged by back-to-back ticks.
constexpr double ShortestTickDays = 0.03 / SecondsPerDay;
constexpr int ShortTickPauseMS = 30;
// A pump follows its program as a staircase of half minutes, each step
// taking the program's value a quarter minute into it.
constexpr double PumpStepMinutes = 0.5;
constexpr double PumpSampleOffsetMinutes = 0.25;
// The pump's rates are counted in micrograms of water, its full scale in
// microlitres: one microlitre is taken as a thousand micrograms.
constexpr double MicrogramsPerMicrolitre = 1000;
// Said once a device whose fault was logged does what it is told again.
const QString WorkingAgain = QStringLiteral(": working again");

// The instrument's full scale, unless it gave too few digits for it and the
// device record's full scale for the gas rounds to what it gave: a 50 SCCM
// unit says 0.06 g/min for N2, 4.8 % above its 0.0573.
double DeviceFullScale_gpm(const TDeviceInfo& device, const TAlicatData& reading)
{
    if (!(device.FlowUnitDevice.pGasFlowMax > 0) || !(reading.MaxFlowStepgpm > 0))
        return reading.MaxFlowgpm;
    TGasFlowDetails fullScale = device.FlowUnitDevice;
    fullScale.GasMolarMass = device.FlowUnitUser.GasMolarMass;
    const double recorded = MaxFlowGramsPerMinute(fullScale);
    // A hair of slack: the instrument's own rounding of an exact half.
    const double halfStep = reading.MaxFlowStepgpm / 2 * (1 + 1e-9);
    return std::abs(recorded - reading.MaxFlowgpm) <= halfStep ? recorded : reading.MaxFlowgpm;
}

} // namespace

TEngineTick::TEngineTick(TEngineView& view, TDataLog& dataLog)
    : view(view)
    , dataLog(dataLog)
{
}

double TEngineTick::GraphMinutes() const
{
    if (GraphTimeZero == 0)
        return 0;
    return (MonotonicNow() - GraphTimeZero) * MinutesPerDay;
}

QStringList TEngineTick::TakeMessages()
{
    return std::exchange(held, {});
}

void TEngineTick::HoldMessage(const QString& text)
{
    const QString key = messageSource + u'\n' + text;
    if (heldOnce.contains(key))
        return;
    heldOnce.insert(key);
    // The segment table's refresh meets the same unreadable line as the
    // device does: one box says it.
    if (!held.contains(text))
        held.append(text);
}

double TEngineTick::ProgramStartMinutes(const TDeviceInfo& device) const
{
    if (GraphTimeZero == 0 || device.FlowStartTime < GraphTimeZero)
        return 0;
    return (device.FlowStartTime - GraphTimeZero) * MinutesPerDay;
}

void TEngineTick::Tick()
{
    const MessageRedirect holdMessages([this](const QString& text) { HoldMessage(text); });
    messageSource.clear();
    view.SetEngineLamp(true);
    const double tickStart = MonotonicNow();
    const bool rowDue = tickStart > LastDataRowTime + DataRowIntervalDays - DataRowSlackDays;
    // The row's stamp is the only wall-clock time here: it is printed, never measured.
    const QString timeColumn = rowDue ? DataRowTimeColumn(Now()) : QString();

    QString valueColumns;
    watched.clear();
    served.clear();
    for (int i = 0; i < DevicesLocal.size(); ++i) {
        double value = NoReading;
        const TDeviceInfo& device = DevicesLocal.at(i);
        messageSource = device.COMPort + u'\n' + QString::number(device.FlowStartTime, 'g', 17) + u'\n'
                      + device.SegmentProgram;
        if (HasWorkerThread(device)) {
            view.ShowDeviceState(device.COMPort); // connecting, faults and their end show as they come
            value = DeviceKind(device.DevType).Serve(*this, i);
        }
        if (HasWorkerThread(DevicesLocal.at(i)))
            view.DeviceRead(DevicesLocal.at(i).COMPort, value);
        valueColumns += DataRowValueColumn(value);
    }
    messageSource.clear();
    EndDeviationWatches();
    EndStatusCodeWatches();
    EndControllerWatches();

    if (rowDue && !TrimControl(valueColumns).isEmpty()) {
        if (DataHeaderPending) {
            dataLog.AppendHeaderBlock(DevicesLocal);
            DataHeaderPending = false;
        }
        dataLog.AppendDataLines({timeColumn + valueColumns});
        LastDataRowTime = MonotonicNow();
        if (view.AutoScrollChecked())
            view.ScrollDataTableToEnd();
    }

    dataLog.FlowDataSave(false);
    view.MemoSegmentsUpdate();

    if (MonotonicNow() - tickStart < ShortestTickDays)
        view.Pause(ShortTickPauseMS);
    view.SetEngineLamp(false);
}

void TEngineTick::TakeWorkerFault(int index, const QString& fault)
{
    TDeviceInfo& device = DevicesLocal[index];
    if (device.WorkerFault == fault)
        return;
    device.WorkerFault = fault;
    view.MM(fault.isEmpty() ? DeviceLabel(device) + WorkingAgain : fault);
    view.ShowDeviceState(device.COMPort);
}

double TEngineTick::ServeController(int index)
{
    std::optional<double> achieved;
    const double value = ServeMFC(index, achieved);
    WatchDeviation(index, achieved);
    WatchStatusCodes(index, achieved.has_value());
    return value;
}

double TEngineTick::ServeMFC(int index, std::optional<double>& achieved_pct)
{
    TakeWorkerFault(index, DevicesLocal[index].ThreadMFC->Faults());
    TDeviceInfo& device = DevicesLocal[index];
    TMFCThread& thread = *device.ThreadMFC;
    if (std::exchange(thread.GUIOut.DeviceStatus.GasID, device.FluidID) != device.FluidID)
        thread.NewOrders();
    SayGasChangedAtInstrument(device);
    if (thread.GUIIn.IsTerminated)
        return NoReading;

    const TAlicatData& reading = thread.GUIIn.DeviceStatus;
    if (device.LastHandled < reading.DataTime)
        achieved_pct = HandleReading(index);

    // A tick between two of the worker's passes brings no new reading: the
    // newest one stands for the flow while the worker keeps reading.
    QStringList lines;
    const TDeviceInfo& current = DevicesLocal.at(index);
    const bool stands = controllers[current.COMPort].Readings.Feed(DeviceLabel(current), MonotonicNow(), reading.DataTime,
                                                       thread.GUIIn.ReadingCurrent, lines);
    for (const QString& line : lines)
        view.MM(line);
    if (!stands)
        return NoReading;
    return FlowInUserUnit(index, reading);
}

double TEngineTick::HandleReading(int index)
{
    TDeviceInfo& device = DevicesLocal[index];
    TMFCThread& thread = *device.ThreadMFC;
    const TAlicatData& reading = thread.GUIIn.DeviceStatus;
    const QString port = device.COMPort;
    view.SetDeviceLamp(port, true);
    const double before = thread.GUIOut.DeviceStatus.Setpoint_pct;
    if (device.ControlMode == dcmDirect)
        thread.GUIOut.DeviceStatus.Setpoint_pct = device.Setpoint_pct;
    else if (device.ControlMode == dcmSegment)
        thread.GUIOut.DeviceStatus.Setpoint_pct =
            SetpointAtTime(device.SegmentProgram, DeviceElapsedMinutes(device)).Setpoint;
    if (thread.GUIOut.DeviceStatus.Setpoint_pct != before)
        thread.NewOrders();

    const double achieved_pct = reading.FlowRate_mass / AlicatCountsFullScale * 100;
    if (device.ControlMode != dcmIdle)
        view.FlowSerie(port, GraphMinutes(), achieved_pct);
    // An observer of the point may have stored the device's record: work on
    // the entry as it stands now.
    DevicesLocal[index].LastHandled = reading.DataTime;

    view.Pause(ServedDevicePauseMS);
    view.SetDeviceLamp(port, false);
    return achieved_pct;
}

double TEngineTick::FlowInUserUnit(int index, const TAlicatData& reading)
{
    TDeviceInfo& device = DevicesLocal[index];
    TGasFlowDetails from = FlowUnitGramsPerMinute;
    from.GasFlowValue = reading.FlowRate_mass / AlicatCountsFullScale * DeviceFullScale_gpm(device, reading);
    from.GasMolarMass = device.FlowUnitUser.GasMolarMass;
    QString errors, report;
    ConvertGasFlow(from, device.FlowUnitUser, errors, report); // a failure keeps the previous value
    return device.FlowUnitUser.GasFlowValue;
}

void TEngineTick::SayGasChangedAtInstrument(const TDeviceInfo& device)
{
    const TThreadData& in = device.ThreadMFC->GUIIn;
    quint32& said = controllers[device.COMPort].GasChangesSaid;
    if (in.GasChangesSeen == said)
        return;
    said = in.GasChangesSeen;
    TGasItem wished;
    TryGetGas_ID(device.FluidID, wished); // an unknown number leaves the name "Undefined"
    view.MM(DeviceLabel(device) + QStringLiteral(": gas changed at the instrument to ") + in.GasSeen
            + QStringLiteral(": selecting ") + wished.NameShort + QStringLiteral(" again"));
}

void TEngineTick::WatchDeviation(int index, const std::optional<double>& achieved_pct)
{
    const TDeviceInfo& device = DevicesLocal.at(index);
    if (!DeviceKind(device.DevType).HasDeviationAlarm() || !IsRunning(device))
        return;
    watched.insert(device.COMPort);
    TDeviationWatch& watch = deviation[device.COMPort];
    watch.Name = DeviceLabel(device);
    // What the controller is being told now, from its program or direct setpoint.
    const double programmed = device.ThreadMFC->GUIOut.DeviceStatus.Setpoint_pct;
    const double band = device.DeviationBand_pct;
    const double hold = device.DeviationHold_s;
    switch (watch.Alarm.Feed({MonotonicNow(), programmed, achieved_pct}, band, hold)) {
    case TDeviationAlarm::dacEntered:
        view.MM(watch.Name + QStringLiteral(": flow does not follow its setpoint: ")
                + QString::number(*achieved_pct, 'f', 1) + QStringLiteral(" % of full scale for ")
                + QString::number(programmed, 'f', 1) + QStringLiteral(" %, more than ") + QString::number(band, 'g', 4)
                + QStringLiteral(" % apart for ") + QString::number(hold, 'g', 6) + QStringLiteral(" s"));
        break;
    case TDeviationAlarm::dacLeft:
        view.MM(watch.Name + QStringLiteral(": flow follows its setpoint again, within ")
                + QString::number(band * TDeviationAlarm::ClearingShareOfBand, 'g', 4) + QStringLiteral(" % for ")
                + QString::number(hold, 'g', 6) + QStringLiteral(" s"));
        break;
    case TDeviationAlarm::dacNone:
        break;
    }
}

void TEngineTick::EndDeviationWatches()
{
    QStringList alarmed;
    QStringList names;
    for (auto it = deviation.begin(); it != deviation.end();) {
        if (!watched.contains(it.key())) {
            if (it->Alarm.Alarmed())
                view.MM(it->Name + QStringLiteral(": deviation alarm off: the device no longer runs"));
            it = deviation.erase(it);
            continue;
        }
        if (it->Alarm.Alarmed()) {
            alarmed << it.key();
            names << it->Name;
        }
        ++it;
    }
    alarmed.sort();
    if (alarmed == deviationShown)
        return;
    deviationShown = alarmed;
    names.sort();
    view.ShowDeviationAlarm(alarmed, names.isEmpty() ? QString()
                                                     : QStringLiteral("Flow does not follow the setpoint:\n")
                                                           + names.join(QLatin1Char('\n')));
}

void TEngineTick::WatchStatusCodes(int index, bool readingHandled)
{
    const TDeviceInfo& device = DevicesLocal.at(index);
    served.insert(device.COMPort);
    TStatusCodes& codes = statusCodes[device.COMPort];
    codes.Name = DeviceLabel(device);
    const TAlicatErrors before = codes.Watch.Present();
    std::optional<TAlicatErrors> read;
    if (readingHandled)
        read = device.ThreadMFC->GUIIn.DeviceStatus.ErrorFlags;
    for (const QString& line : codes.Watch.Feed(codes.Name, read))
        view.MM(line);
    if (codes.Watch.Present() != before)
        view.ShowStatusCodes(device.COMPort, StatusCodeExplanations(codes.Watch.Present()));
}

void TEngineTick::EndControllerWatches()
{
    for (auto it = controllers.begin(); it != controllers.end();) {
        if (served.contains(it.key()))
            ++it;
        else
            it = controllers.erase(it);
    }
}

void TEngineTick::EndStatusCodeWatches()
{
    for (auto it = statusCodes.begin(); it != statusCodes.end();) {
        if (served.contains(it.key())) {
            ++it;
            continue;
        }
        if (!it->Watch.Present().IsEmpty()) {
            for (const QString& line : it->Watch.End(it->Name))
                view.MM(line);
            view.ShowStatusCodes(it.key(), QString());
        }
        it = statusCodes.erase(it);
    }
}

double TEngineTick::ServePump(int index)
{
    const TDeviceInfo device = DevicesLocal.at(index);
    TPSD4Thread& thread = *device.ThreadPump;
    const QString ordered = thread.GUIOut.Command;
    view.SetDeviceLamp(device.COMPort, true);

    TPumpSpeedDetails details;
    details.Init();
    details.SyringeVolume_ul = device.SyringeSizeuL;
    if (device.ControlMode != dcmSegment)
        segmentCommandSaid.remove(device.COMPort); // a program started again shows its first command
    if (device.ControlMode == dcmDirect) {
        details.DesiredDispense_ugpm = device.Setpoint_pct / 100 * device.MaxFlow_ulpm * 1000;
        CalculatePumpCommand(details);
        thread.GUIOut.Command = details.Command;
        thread.GUIOut.Setpoint = AchievedFraction(device, details);
        SayWhenOutOfReach(device, details);
    } else if (device.ControlMode == dcmSegment) {
        const double elapsed = DeviceElapsedMinutes(device);
        const double step = std::floor(elapsed / PumpStepMinutes) * PumpStepMinutes;
        const double sampleTime = step + PumpSampleOffsetMinutes;
        const double fraction = SetpointAtTime(device.SegmentProgram, sampleTime).Setpoint / 100;
        details.DesiredDispense_ugpm = device.MaxFlow_ulpm * fraction * 1000;
        CalculatePumpCommand(details);
        // The worker sends a command only when it changes, and only then is
        // its working shown: every tick would bury the log in equal lines.
        const auto said = segmentCommandSaid.constFind(device.COMPort);
        if (said == segmentCommandSaid.cend() || *said != details.Command) {
            segmentCommandSaid[device.COMPort] = details.Command;
            view.MM(QStringLiteral(" Pump segment program"));
            view.MM(QStringLiteral("     Elapsed time, m : ") + FloatToStr(elapsed));
            view.MM(QStringLiteral("       Floor time, m : ") + FloatToStr(step));
            view.MM(QStringLiteral("Floor time+offset, m : ") + FloatToStr(sampleTime));
            view.MM(QStringLiteral("  Device max flow, µL: ") + FloatToStr(device.MaxFlow_ulpm));
            view.MM(QStringLiteral("         Setpoint, % : ") + FloatToStr(fraction * 100));
            view.MM(QStringLiteral(" Desired dispense, µg: ") + FloatToStr(details.DesiredDispense_ugpm));
            view.MM(QStringLiteral(" Achieveddispense, µg: ") + FloatToStr(details.AchievedDispense_ugpm));
            view.MM(QStringLiteral("              Command: ") + details.Command);
        }
        thread.GUIOut.Command = details.Command;
        thread.GUIOut.Setpoint = AchievedFraction(device, details);
        SayWhenOutOfReach(device, details);
    }

    if (thread.GUIOut.Command != ordered)
        thread.NewOrders();
    SayPumpNotes(device);
    double value = NoReading;
    if (thread.Faulted()) {
        // Not dosing as told: no flow to show until it doses again.
        if (faultSaid.value(device.COMPort) != thread.GUIIn.FaultEpisode) {
            faultSaid[device.COMPort] = thread.GUIIn.FaultEpisode;
            view.MM(device.COMPort + QStringLiteral(" (Pump): ") + thread.GUIIn.Fault);
        }
    } else {
        const quint32 episode = thread.GUIIn.FaultEpisode;
        if (episode != 0 && faultSaid.value(device.COMPort) == episode) {
            faultSaid.remove(device.COMPort);
            view.MM(DeviceLabel(device) + WorkingAgain);
        }
        if (device.ControlMode != dcmIdle)
            view.FlowSerie(device.COMPort, GraphMinutes(), thread.GUIIn.Setpoint * 100);
        value = thread.GUIIn.Setpoint * device.MaxFlow_ulpm;
    }
    view.Pause(ServedDevicePauseMS);
    view.SetDeviceLamp(device.COMPort, false);
    return value;
}

void TEngineTick::SayPumpNotes(const TDeviceInfo& device)
{
    quint32& said = notesSaid[device.COMPort];
    for (const TPSD4ThreadData::TNote& note : device.ThreadPump->GUIIn.Notes) {
        if (note.Number > said)
            view.MM(device.COMPort + QStringLiteral(" (Pump): ") + note.Text);
    }
    if (!device.ThreadPump->GUIIn.Notes.isEmpty())
        said = std::max(said, device.ThreadPump->GUIIn.Notes.last().Number);
}

double TEngineTick::AchievedFraction(const TDeviceInfo& device, const TPumpSpeedDetails& details)
{
    // The rate of the command the pump is given, not the wish: a wish beyond
    // the pump's reach would otherwise be logged as delivered.
    if (device.MaxFlow_ulpm <= 0)
        return 0;
    return details.AchievedDispense_ugpm / MicrogramsPerMicrolitre / device.MaxFlow_ulpm;
}

void TEngineTick::SayWhenOutOfReach(const TDeviceInfo& device, const TPumpSpeedDetails& details)
{
    if (PumpCanReach(details)) {
        outOfReachSaid.remove(device.COMPort);
        return;
    }
    const auto said = outOfReachSaid.constFind(device.COMPort);
    if (said != outOfReachSaid.cend() && *said == details.DesiredDispense_ugpm)
        return;
    outOfReachSaid[device.COMPort] = details.DesiredDispense_ugpm;
    view.MM(device.COMPort + QStringLiteral(" (Pump): ")
            + QString::number(details.DesiredDispense_ugpm / MicrogramsPerMicrolitre, 'g', 4)
            + QStringLiteral(" µL/min is beyond the pump's reach; it doses ")
            + QString::number(details.AchievedDispense_ugpm / MicrogramsPerMicrolitre, 'g', 4)
            + QStringLiteral(" µL/min"));
}
