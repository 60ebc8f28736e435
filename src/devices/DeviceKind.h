#pragma once

#include "devices/DeviceInfo.h"

#include <QString>

#include <functional>
#include <optional>

class TKindTick;

// What the Configure page shows for a device: a gas with a flow unit (and,
// for a controller watched against its setpoint, the deviation alarm), or a
// fluid with its temperature and the syringe.
enum class tConfigureGroup : quint8 { Gas, FluidAndSyringe };

// The marker of a device's achieved-flow series on the chart.
enum class tChartMarker : quint8 { ChartDefault, Circle, Square, Star, Delta, Diamond };

// One kind of instrument and everything the program does differently for it:
// the search, the worker that drives it, bringing it to rest, the tick's
// serving, its names and what the window shows for it.
class TDeviceKind {
public:
    virtual ~TDeviceKind() = default;

    // The maker's name the device type is shown with ("Brisol").
    virtual QString InstrumentName() const = 0;
    // How remote access names the kind ("controller").
    virtual QString KindName() const = 0;
    // The kind's column of a found instrument's line ("MFC").
    virtual QString ListedAs() const = 0;
    virtual tConfigureGroup ConfigureGroup() const = 0;
    // Its worker holds the instrument's port while it runs.
    virtual bool NeedsPortLock() const { return true; }
    // Its achieved flow is watched against its setpoint.
    virtual bool HasDeviationAlarm() const { return false; }
    // The device list names its gas beside its type once it is shown.
    virtual bool ListsGas() const { return false; }

    // How the search's log names it ("MFC"); empty for a kind the search
    // never looks for.
    virtual QString ProbedAs() const { return {}; }
    // Probes `port` for an instrument of this kind, logging what the search
    // shows and appending its findings to `report`; true when a known
    // instrument answered, `found` then its known-device row.
    virtual bool Probe(const QString& port, const std::function<void(const QString&)>& log, QString& report,
                       TDeviceInfo& found) const;

    // Gives `device` its worker, not started yet; `flowingSetpoint` is the
    // setpoint (percent) of an interrupted run's instrument to take over as
    // it flows, for a kind that can.
    virtual void CreateWorker(TDeviceInfo& device, std::optional<double> flowingSetpoint) const = 0;
    // The operator started the device's program or direct setpoint.
    virtual void NoteStart(const TDeviceInfo& device) const = 0;
    // Orders the instrument to rest: no flow, no dosing.
    virtual void BringToRest(const TDeviceInfo& device) const = 0;
    // What the operator must do when the worker ended without the instrument
    // confirmed at rest; follows the device's label.
    virtual QString NotConfirmedAtRest() const = 0;
    // Serves the configured device DevicesLocal[index] in a tick; its value
    // for the data row.
    virtual double Serve(TKindTick& tick, int index) const = 0;

    // Why the Tools page's Initialize does nothing for it; empty when it can
    // be initialised.
    virtual QString InitializeRefusal() const;
    // The instrument's factory initialisation, off the main thread.
    virtual bool Initialize(const QString& port, QString& why) const;
    // Priming and the syringe change apply to it.
    virtual bool TakesPumpTools() const { return false; }
};

// A device type number's row of the kind table.
struct TDeviceKindRow {
    QString TypeName; // "MFC-A"
    tChartMarker Marker = tChartMarker::ChartDefault;
    const TDeviceKind* Kind = nullptr;
};

// Adds (or replaces) the row of a type number. The kind lives as long as the
// program.
void RegisterDeviceKind(tDeviceType type, const TDeviceKindRow& row);
// The row of a type number; a number nobody registered is named by nothing
// and driven as a flow controller.
const TDeviceKindRow& DeviceKindRow(tDeviceType type);
inline const TDeviceKind& DeviceKind(tDeviceType type)
{
    return *DeviceKindRow(type).Kind;
}
// Each kind once, in the order of its first type number.
QList<const TDeviceKind*> DeviceKinds();
