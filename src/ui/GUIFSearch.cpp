// The device search and the Tools page's handlers, and the busy window they share.
#include "ui/GUIF.h"

#include "base/MainThreadWait.h"
#include "base/Prompts.h"
#include "devices/DeviceRegistry.h"
#include "devices/DeviceSearch.h"
#include "serial/SerialPort.h"
#include "ui/pages/ToolsSheet.h"

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>

namespace {

enum DeviceColumn { PortColumn, StateColumn, InstrumentColumn, DeviceColumn, NameColumn };

const QString SearchConfirmation = QStringLiteral(
    "Search Devices asks every serial port for controllers and pumps. A pump it finds is initialised: its plunger "
    "moves to its home position and makes two short moves to read the pump's serial number, and a command the pump "
    "is running is stopped first. Search now?");

// The search runs off the main thread; what it reports reaches the window on
// the main thread, in order, before the search goes on.
class WindowSearchView final : public TDeviceSearchView {
public:
    WindowSearchView(TGUIF& window, const std::atomic_bool& stopRequested)
        : window(window)
        , stopRequested(stopRequested)
    {
    }

    bool StopRequested() const override { return stopRequested; }

    void MM(const QString& message) override
    {
        RunOnMainThread([this, &message] { window.MM(message); });
    }

    void DeviceFound(const QString& port, const TDeviceInfo& known) override
    {
        RunOnMainThread([this, &port, &known] { window.AddFoundDeviceRow(AddFoundDevice(port, known)); });
    }

private:
    TGUIF& window;
    const std::atomic_bool& stopRequested;
};

} // namespace

void TGUIF::BeginBusy()
{
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TGUIF::EndBusy()
{
    QApplication::restoreOverrideCursor();
    setEnabled(true);
}

void TGUIF::Searchdevices1Click()
{
    const TWindowWork work(*this);
    if (searchDone) {
        ShowMessage(QStringLiteral("Functionality to re-search for new devices is currently not supported. Instead, "
                                   "connect new devices, restart the program, and do a fresh device search."));
        return;
    }
    if (CurrentPrompts().AskYesNo(SearchConfirmation))
        SearchDevices();
}

void TGUIF::SearchDevices()
{
    // Demonstration devices configured before the search run threads that
    // would be lost with their records: they stop first, as on a reset.
    if (std::any_of(DevicesLocal.cbegin(), DevicesLocal.cend(), HasWorkerThread))
        rig.RunControl().TerminateThreads(TRunControl::ShutdownTimeoutS);
    FlowDataSave(true);
    ClearGraph(true);
    ListViewDevices->clear();
    DevicesLocal.clear();
    MM(QStringLiteral("Searching for Brisol and Nivra devices, this may take a while"));

    rig.BeginBusy();
    const QStringList ports = ListSerialPorts();
    WindowSearchView view(*this, searchStopRequested);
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
    rig.EndBusy();
    if (!failure.isEmpty()) {
        ShowMessage(failure);
        return;
    }

    searchDone = true;
    // The data table keeps its rows: its log file is written whole from it,
    // so emptying it would lose every row recorded before the search at the
    // next save. The next tick starts a fresh header block for the new devices.
    SortDevicesLocalArray();
    rig.Engine().DataHeaderPending = true;
}

void TGUIF::AddFoundDeviceRow(const TDeviceInfo& device)
{
    new QTreeWidgetItem(ListViewDevices, {device.COMPort, QStringLiteral("Unknown"),
                                          DeviceInstrumentName(device.DevType), DeviceTypeName(device.DevType),
                                          device.NameRole});
    // By device, then by name: the second sort keeps the first one's order
    // among equal names.
    QList<QTreeWidgetItem*> rows;
    while (ListViewDevices->topLevelItemCount() > 0)
        rows.append(ListViewDevices->takeTopLevelItem(0));
    for (const int column : {DeviceColumn, NameColumn}) {
        std::stable_sort(rows.begin(), rows.end(), [column](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
            return CompareDeviceRows(a, b, column - 1) < 0;
        });
    }
    ListViewDevices->addTopLevelItems(rows);
}

void TGUIF::ButtonDeviceInitializeClick()
{
    const TWindowWork work(*this);
    TDeviceInfo device;
    if (GetSelectedDevice(device) && !ToolsRefused())
        rig.Tools().ButtonDeviceInitializeClick(device);
}

void TGUIF::ButtonPrimePumpClick()
{
    const TWindowWork work(*this);
    TDeviceInfo device;
    if (GetSelectedDevice(device) && !ToolsRefused())
        rig.Tools().ButtonPrimePumpClick(device, toolsSheet->PrimePumpLoops());
}

void TGUIF::ButtonChangeSyringeClick()
{
    const TWindowWork work(*this);
    TDeviceInfo device;
    if (GetSelectedDevice(device) && !ToolsRefused())
        rig.Tools().ButtonChangeSyringeClick(device);
}
