/*
 * Defines the mass flow controller as a device kind, together with a simulated demonstration
 * variant; each is a function-local static returned by reference. The real kind probes a port by
 * asking the controller to identify itself and matching the reply against the known devices. It
 * also creates and primes the worker thread, and maps starting, bringing to rest and serving onto
 * that MFC thread. The demo kind reuses all of this with a simulated worker, no port lock, an
 * empty probe name and no deviation alarm.
 */
#include "devices/ControllerKind.h"

#include "base/TextHelpers.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceRegistry.h"
#include "devices/DeviceSearch.h"
#include "devices/KindTick.h"
#include "mfc/AlicatMFC.h"
#include "mfc/MFCThread.h"
#include "serial/PortLock.h"
#include "serial/SerialPort.h"

namespace {

const QString IdentifyMFC = QStringLiteral("A??M5\r");

bool SearchMFCOnPort(const QString& Port, QString& Report, TDeviceInfo& Device)
{
    AppendProbeHead(Report, QStringLiteral("  Details for MFC search"), Port);
    QString status;
    QString reply;
    TPortLock lock;
    QString refusal;
    bool answered = false;
    // Without the lock the port is not touched at all, and the report records the refusal instead.
    if (lock.Acquire(Port, refusal)) {
        // Asked twice: only the second answer counts, the first may meet an
        // instrument still waking up or a line holding noise.
        // The probe's time-out is fitted to the line, so a port where
        // nothing answers gives up in a fraction of a second.
        const quint32 timeoutMS = FittedReplyTimeoutMS(AlicatBaudRate, TAlicatMFC::LongestReplyChars);
        // The first result is ignored; the second call overwrites both status and reply.
        TAlicatMFC::SendASCII(Port, IdentifyMFC, true, status, reply, timeoutMS);
        answered = TAlicatMFC::SendASCII(Port, IdentifyMFC, true, status, reply, timeoutMS);
    } else {
        AppendProbeLine(Report, QStringLiteral("    ") + refusal);
    }
    if (!answered) {
        AppendProbeLine(Report, QStringLiteral("    => Failed to communicate"));
        return false;
    }
    AppendProbeLine(Report, QStringLiteral("    Port ") + Port + QStringLiteral(" was opened, command sent"));
    AppendProbeLine(Report, QStringLiteral("    Response  : *") + reply + QLatin1Char('*'));
    AppendProbeLine(Report, QStringLiteral("    Status    : ") + status);
    // Control characters around the reply are trimmed before it is looked up among the known
    // devices; an answer that matches none is not counted as an MFC.
    if (FindKnownDevice(TrimControl(reply), Device)) {
        AppendProbeLine(Report, QStringLiteral("    => *** MFC found ***"));
        return true;
    }
    AppendProbeLine(Report, QStringLiteral("    => Invalid serial number for MFC"));
    return false;
}

class TControllerKind : public TDeviceKind {
public:
    QString InstrumentName() const override { return QStringLiteral("Brisol"); }
    QString KindName() const override { return QStringLiteral("controller"); }
    QString ListedAs() const override { return QStringLiteral("MFC"); }
    tConfigureGroup ConfigureGroup() const override { return tConfigureGroup::Gas; }
    bool HasDeviationAlarm() const override { return true; }
    bool ListsGas() const override { return true; }

    QString ProbedAs() const override { return QStringLiteral("MFC"); }
    bool Probe(const QString& port, const std::function<void(const QString&)>& log, QString& report,
               TDeviceInfo& found) const override
    {
        if (!SearchMFCOnPort(port, report, found))
            return false;
        // Logged only on success; the details of a failure are in the report.
        log(QStringLiteral("Valid MFC found!!!"));
        return true;
    }

    void CreateWorker(TDeviceInfo& device, std::optional<double> flowingSetpoint) const override
    {
        // The device record takes the pointer released from the factory's unique_ptr and holds it
        // from here on.
        device.ThreadMFC = CreateMFCThread(device.COMPort, Simulated(), device.Serial).release();
        TMFCThread& thread = *device.ThreadMFC;
        // Its gas from the first pass on: a reading of whatever gas the
        // controller had before is nobody's flow.
        thread.GUIOut.DeviceStatus.GasID = device.FluidID;
        // A set flowingSetpoint marks the worker as resuming flow at that percentage, instead of
        // starting from its defaults.
        if (flowingSetpoint) {
            thread.ResumesFlowing = true;
            thread.GUIOut.DeviceStatus.Setpoint_pct = *flowingSetpoint;
        }
        // Copying the orders into ThreadIn as well lets the worker read them even before its first
        // exchange.
        thread.ThreadIn = thread.GUIOut; // not started yet: its records are ours
    }
    // A controller leaves zero.
    void NoteStart(const TDeviceInfo& device) const override
    {
        // Clearing ToZero and then waking the worker makes it act at once, rather than after its
        // pause between passes.
        device.ThreadMFC->GUIOut.ToZero = false;
        device.ThreadMFC->NewOrders();
    }
    // OrderZero is the rest order; NotConfirmedAtRest supplies the warning shown when rest is not
    // confirmed.
    void BringToRest(const TDeviceInfo& device) const override { device.ThreadMFC->OrderZero(); }
    QString NotConfirmedAtRest() const override
    {
        return QStringLiteral(" did not confirm zero flow and may still be flowing: close its gas supply.");
    }
    double Serve(TKindTick& tick, int index) const override { return tick.ServeController(index); }

    // An empty refusal lets Initialize run for the real controller; the demo kind returns a reason
    // instead.
    QString InitializeRefusal() const override { return {}; }
    bool Initialize(const QString& port, QString& why) const override
    {
        // A fresh MFC object on the port with no worker thread; `why` receives the failure text.
        TAlicatMFC mfc;
        mfc.aPort.SetPort(port);
        return mfc.Initialize(TAIBrisolNivra, &why);
    }

protected:
    // The one switch the demo subclass changes to get a simulated worker from CreateWorker.
    virtual bool Simulated() const { return false; }
};

class TDemoControllerKind final : public TControllerKind {
public:
    QString InstrumentName() const override { return QStringLiteral("Simulated"); }
    QString KindName() const override { return QStringLiteral("demonstration controller"); }
    // Its flow is made up: nothing to watch.
    bool HasDeviationAlarm() const override { return false; }
    bool ListsGas() const override { return false; }
    // Nothing real sits on a port, so no lock is taken.
    bool NeedsPortLock() const override { return false; }
    QString ProbedAs() const override { return {}; }
    QString InitializeRefusal() const override
    {
        return QStringLiteral("There is no Initialize procedure for demo device");
    }

private:
    bool Simulated() const override { return true; }
};

} // namespace

const TDeviceKind& ControllerKind()
{
    // A function-local static is built on the first call and returned as the same object on every
    // later call.
    static const TControllerKind kind;
    return kind;
}

const TDeviceKind& DemoControllerKind()
{
    static const TDemoControllerKind kind;
    return kind;
}
