/*
 * Turns a saved run state back into live control of the rig. ResumedSetpoints works out the
 * setpoint each running device should follow now, ResumeRunningDevices restarts each one on the
 * run control with its start moved back on the monotonic clock, and BringRunToRest configures only
 * the devices that were running and then stops every thread. All three walk state.Running and
 * match devices by serial number. The last two find the devices in DevicesLocal, so they only
 * reach instruments present on this rig.
 */
#include "engine/RunResume.h"

#include "base/Clock.h"
#include "devices/DeviceRegistry.h"
#include "engine/RunControl.h"
#include "engine/RunState.h"
#include "segments/SegmentProgram.h"

#include <QDateTime>

QHash<QString, double> ResumedSetpoints(const TRunState& state, const QDateTime& wallClockNow)
{
    QHash<QString, double> setpoints;
    for (const TRunningDevice& running : state.Running) {
        // A direct device keeps its recorded setpoint; only program-driven devices need their
        // program looked up.
        if (running.ControlMode == dcmDirect) {
            setpoints.insert(running.Serial, running.Setpoint_pct);
            continue;
        }
        // The program comes from the set-up entry with the same serial. With no such entry the
        // device gets no setpoint here; with several, insert overwrites, so the last one wins.
        for (const TSavedDevice& saved : state.Setup.Devices) {
            if (saved.Serial == running.Serial)
                setpoints.insert(running.Serial,
                                 SetpointAtTime(saved.SegmentProgram, ElapsedMinutesSince(running.Started, wallClockNow))
                                     .Setpoint);
        }
    }
    return setpoints;
}

void ResumeRunningDevices(const TRunState& state, TRunControl& runControl, const QDateTime& wallClockNow)
{
    for (const TRunningDevice& running : state.Running) {
        const int index = IndexOfSerial(running.Serial);
        // A device not on this rig is skipped without a word; MissingRunningDevices is what
        // reports it.
        if (index < 0)
            continue;
        // The monotonic clock counts in days, so 90 minutes run becomes 90 / MinutesPerDay days,
        // and the device's start is that much before MonotonicNow().
        const double elapsedDays = ElapsedMinutesSince(running.Started, wallClockNow) / MinutesPerDay;
        runControl.ResumeDevice(DevicesLocal.at(index).COMPort, running.ControlMode, running.Setpoint_pct,
                                MonotonicNow() - elapsedDays);
    }
}

void BringRunToRest(const TRunState& state, TRunControl& runControl, TEngineTick& engine,
                    TDeviceConfigurationView& view, QStringList& unreached)
{
    // Only saved devices that were running go into the set-up loaded here, so devices that were
    // idle are not configured again.
    TSoftwareState listed;
    for (const TSavedDevice& saved : state.Setup.Devices) {
        const bool ran = std::any_of(state.Running.cbegin(), state.Running.cend(),
                                     [&](const TRunningDevice& running) { return running.Serial == saved.Serial; });
        if (ran)
            listed.Devices.append(saved);
    }
    LoadSoftwareState(listed, runControl, engine, view, unreached);
    // Threads stop only after configuration, so the instruments are set up before they are left at
    // rest.
    runControl.TerminateThreads(TRunControl::ShutdownTimeoutS);
}
