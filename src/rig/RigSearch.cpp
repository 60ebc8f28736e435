// The device search: once per run, off the main thread, with the engine
// timer stopped.
#include "rig/Rig.h"

#include "base/MainThreadWait.h"
#include "base/Prompts.h"
#include "devices/DeviceRegistry.h"
#include "devices/DeviceSearch.h"
#include "serial/SerialPort.h"

#include <algorithm>

namespace {

const QString SearchConfirmation = QStringLiteral(
    "Search Devices asks every serial port for controllers and pumps. A pump it finds is initialised: its plunger "
    "moves to its home position and makes two short moves to read the pump's serial number, and a command the pump "
    "is running is stopped first. Search now?");

} // namespace

// The search runs off the main thread; what it reports reaches the rig on
// the main thread, in order, before the search goes on.
class TRig::TSearchView final : public TDeviceSearchView {
public:
    explicit TSearchView(TRig& rig)
        : rig(rig)
    {
    }

    bool StopRequested() const override { return rig.searchStopRequested; }

    void MM(const QString& message) override
    {
        RunOnMainThread([this, &message] { rig.MM(message); });
    }

    void DeviceFound(const QString& port, const TDeviceInfo& known) override
    {
        RunOnMainThread([this, &port, &known] { emit rig.DeviceFound(AddFoundDevice(port, known).COMPort); });
    }

private:
    TRig& rig;
};

void TRig::SearchOnce()
{
    if (searchDone) {
        ShowMessage(QStringLiteral("Functionality to re-search for new devices is currently not supported. Instead, "
                                   "connect new devices, restart the program, and do a fresh device search."));
        return;
    }
    if (CurrentPrompts().AskYesNo(SearchConfirmation))
        SearchDevices();
}

void TRig::SearchDevices()
{
    // Demonstration devices configured before the search run threads that
    // would be lost with their records: they stop first, as on a reset.
    if (std::any_of(DevicesLocal.cbegin(), DevicesLocal.cend(), HasWorkerThread))
        runControl.TerminateThreads(TRunControl::ShutdownTimeoutS);
    dataLog.FlowDataSave(true);
    emit DevicesCleared();
    DevicesLocal.clear();
    MM(QStringLiteral("Searching for Brisol and Nivra devices, this may take a while"));

    BeginBusy();
    const QStringList ports = ListSerialPorts();
    TSearchView view(*this);
    int found = 0;
    QString failure;
    try {
        RunOffMainThread([&] { found = SearchPorts(ports, view); });
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    MM(QStringLiteral("Finished searching devices"));
    MM(QStringLiteral("Click found devices to configure them"));
    if (found == 0 && failure.isEmpty())
        MM(QStringLiteral("No instruments found."));
    EndBusy();
    if (!failure.isEmpty()) {
        ShowMessage(failure);
        return;
    }

    searchDone = true;
    // The data table keeps its rows: its log file is written whole from it,
    // so emptying it would lose every row recorded before the search at the
    // next save. The next tick starts a fresh header block for the new devices.
    SortDevicesLocalArray();
    engine.DataHeaderPending = true;
}
