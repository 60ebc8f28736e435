#include "devices/PumpKind.h"

#include "base/Errors.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceRegistry.h"
#include "devices/DeviceSearch.h"
#include "devices/KindTick.h"
#include "pump/PSD4.h"
#include "pump/PSD4Thread.h"
#include "serial/PortLock.h"

namespace {

// A report holding this line is shown even when the pump was found: the
// operator must know that the search stopped what it was doing.
const QString PumpStoppedLine = QStringLiteral("    => Pump was busy running a command: stopped it (T)");

bool SearchPumpOnPort(const QString& Port, QString& Report, TDeviceInfo& Device)
{
    AppendProbeHead(Report, QStringLiteral("  Details for Pump search"), Port);
    TPortLock lock;
    QString refusal;
    TPSD4 pump;
    const bool held = lock.Acquire(Port, refusal);
    if (!held)
        AppendProbeLine(Report, QStringLiteral("    ") + refusal);
    if (!held || !pump.Connect(Port)) {
        AppendProbeLine(Report, QStringLiteral("    => No pump on port"));
        return false;
    }
    // A pump left running (by a program that ended without stopping it)
    // takes no other command: it is stopped before its serial is read.
    if (pump.Busy()) {
        if (!pump.Stop()) {
            AppendProbeLine(Report, QStringLiteral("    => Pump is busy running a command and did not stop"));
            return false;
        }
        AppendProbeLine(Report, PumpStoppedLine);
    }
    // A pump whose stored strings do not make a number is a pump with a wrong
    // serial, like one that stores an unknown number: the search goes on.
    QString serialText = QStringLiteral("unreadable");
    bool found = false;
    try {
        const qint32 serial = pump.Serial();
        serialText = QString::number(serial);
        found = serial > 0 && FindKnownDevice(serialText, Device);
    } catch (const EConvertError&) {
    }
    if (found)
        AppendProbeLine(Report, QStringLiteral("    => Pump found:") + Device.NameRole);
    else
        AppendProbeLine(Report, QStringLiteral("    => Pump found but wrong serial"));
    AppendProbeLine(Report, QStringLiteral("    => Pump serial:") + serialText);
    return found;
}

class TPumpKind final : public TDeviceKind {
public:
    QString InstrumentName() const override { return QStringLiteral("Nivra"); }
    QString KindName() const override { return QStringLiteral("pump"); }
    QString ListedAs() const override { return QStringLiteral("pump"); }
    tConfigureGroup ConfigureGroup() const override { return tConfigureGroup::FluidAndSyringe; }

    QString ProbedAs() const override { return QStringLiteral("Pump"); }
    bool Probe(const QString& port, const std::function<void(const QString&)>& log, QString& report,
               TDeviceInfo& found) const override
    {
        if (!SearchPumpOnPort(port, report, found))
            return false;
        log(QStringLiteral("Pump found!!!"));
        if (report.contains(PumpStoppedLine))
            log(report);
        return true;
    }

    // Connecting and initialising happen in the worker.
    void CreateWorker(TDeviceInfo& device, std::optional<double>) const override
    {
        device.ThreadPump = CreatePumpThread(device.COMPort, device.NameRole).release();
    }
    // A pump that an error left not initialised is initialised before it doses.
    void NoteStart(const TDeviceInfo& device) const override
    {
        ++device.ThreadPump->GUIOut.Starts;
        device.ThreadPump->NewOrders();
    }
    void BringToRest(const TDeviceInfo& device) const override
    {
        device.ThreadPump->GUIOut.Command = PSD4StopCommand;
        device.ThreadPump->GUIOut.Setpoint = 0;
        device.ThreadPump->NewOrders();
    }
    QString NotConfirmedAtRest() const override
    {
        return QStringLiteral(" did not confirm it stopped and may still be dosing: switch it off.");
    }
    double Serve(TKindTick& tick, int index) const override { return tick.ServePump(index); }

    QString InitializeRefusal() const override
    {
        return QStringLiteral("There is no Initialize procedure for Pump device");
    }
    bool TakesPumpTools() const override { return true; }
};

} // namespace

const TDeviceKind& PumpKind()
{
    static const TPumpKind kind;
    return kind;
}
