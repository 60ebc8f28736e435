#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QDateTime;
class TDeviceConfigurationView;
class TEngineTick;
class TRunControl;
struct TRunState;

// The setpoint (percent, by serial number) each running device of `state`
// follows at `wallClockNow`: its program's at its elapsed time, or its
// direct setpoint.
QHash<QString, double> ResumedSetpoints(const TRunState& state, const QDateTime& wallClockNow);

// Restarts the program or direct setpoint of each running device of `state`
// (configured by now) at the time it has been running since its recorded
// start; the engine's monotonic clock takes the start as now minus that.
void ResumeRunningDevices(const TRunState& state, TRunControl& runControl, const QDateTime& wallClockNow);

// Brings the instruments of `state`'s running devices to rest as closing
// does (setpoint 0, pump stopped): configured from its set-up, then every
// thread stopped. `unreached` names those no device here matches.
void BringRunToRest(const TRunState& state, TRunControl& runControl, TEngineTick& engine,
                    TDeviceConfigurationView& view, QStringList& unreached);
