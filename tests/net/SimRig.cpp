/*
 * Sets up a rig with no window on two VirtualMFC instruments. Open starts the instruments on their
 * ports, runs one device search, configures both found devices, waits until both report Ready, and
 * then clears what setup left behind. Close resets the devices and stops ticking. Holds and
 * Setpoints let a test check what an instrument was sent. Open must come before the other members,
 * and the Prompts queues supply the answers that setup and ChooseDataLog would ask an operator
 * for.
 */
#include "net/SimRig.h"

#include "app/Startup.h"
#include "devices/DeviceRegistry.h"
#include "net/OffMainThread.h"

#include <QRegularExpression>

#include <algorithm>

// Ports[i] and Serials[i] describe the same instrument; Open depends on the two lists keeping the
// same order.
const QStringList SimRig::Ports{QStringLiteral("COM6"), QStringLiteral("COM7")};
const QStringList SimRig::Serials{QStringLiteral("432389"), QStringLiteral("432390")};

namespace {

TConfigurePage NitrogenPage()
{
    TConfigurePage page;
    page.FluidChosen = true;
    page.FluidID = 8;
    page.FlowUnitName = QStringLiteral("ml/min");
    page.TemperatureC = 20;
    page.PressureBarA = 1.01325;
    page.DeviceName = QStringLiteral("Dry line");
    page.Color = 0x80FF0000;
    page.DeviationHold_s = 1; // an alarm test need not wait half a minute
    return page;
}

} // namespace

bool SimRig::Open(QString& error)
{
    RunStartupSequence();
    // Both instruments must be serving their ports before the search, or it finds fewer than two.
    for (int i = 0; i < 2; ++i) {
        Instruments[i].SetSerialNumber(Serials[i]);
        if (!Instruments[i].Start() || !Instruments[i].Register(Ports[i])) {
            error = QStringLiteral("no virtual line for ") + Ports[i];
            return false;
        }
    }
    Prompts.YesNoAnswers.enqueue(true); // the search moves pumps: it asks first
    Rig.SearchOnce();
    // Any count other than two fails Open, and the count goes into the error.
    if (DevicesLocal.size() != 2) {
        error = QStringLiteral("the search found %1 devices").arg(DevicesLocal.size());
        return false;
    }
    for (const QString& port : Ports) {
        TDeviceInfo device;
        if (!GetDeviceByPort(port, device)
            || !ApplyConfiguration(device, NitrogenPage(), Rig.RunControl(), Rig.Engine(), Rig)) {
            // The messages shown during configuration are the only reason available, so they
            // become the error.
            error = QStringLiteral("%1 not configured: %2").arg(port, Prompts.Messages.join(u'\n'));
            return false;
        }
    }
    Rig.StartTicking();
    // Every controller answers before anything is asked of it.
    if (!ServeUntil([] {
            return std::all_of(DevicesLocal.cbegin(), DevicesLocal.cend(), [](const TDeviceInfo& device) {
                return DeviceStateText(device) == QLatin1String("Ready");
            });
        })) {
        error = QStringLiteral("the controllers are not ready");
        return false;
    }
    // Setup traffic, messages and questions are cleared so that a test sees only what it caused.
    for (VirtualMFC& instrument : Instruments)
        instrument.ClearReceivedLines();
    Prompts.Messages.clear();
    Prompts.Questions.clear();
    return true;
}

void SimRig::Close()
{
    Rig.RunControl().ResetDevices();
    Rig.StopTicking();
}

bool SimRig::ChooseDataLog()
{
    // The name is queued before the call that asks for it, and the question is then cleared as
    // setup questions are.
    Prompts.InputAnswers.enqueue(QStringLiteral("sim run"));
    const bool chosen = Rig.FlowDataLogFileEnsure(false);
    Prompts.Questions.clear();
    return chosen;
}

bool SimRig::Holds(const VirtualMFC& instrument, double percent) const
{
    // Converts percent to counts as CountsFullScale * percent / 100 and waits for exact equality,
    // up to ServeUntil's default timeout.
    return ServeUntil([&] { return instrument.Setpoint_counts() == VirtualMFC::CountsFullScale * percent / 100; });
}

QByteArrayList SimRig::Setpoints(const VirtualMFC& instrument)
{
    // Only lines of A followed by digits count as setpoints, so status polls and everything else
    // are left out; the expression is static, so it is built only once.
    static const QRegularExpression setpoint(QStringLiteral("^A[0-9]+$"));
    QByteArrayList sent;
    for (const QByteArray& line : instrument.ReceivedLines()) {
        if (setpoint.match(QString::fromLatin1(line)).hasMatch())
            sent << line;
    }
    return sent;
}
