// The device search's and the Tools page's handlers, and the busy window they share.
#include "ui/GUIF.h"

#include "devices/DeviceRegistry.h"
#include "ui/pages/ToolsSheet.h"

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The columns in the order AddFoundDeviceRow fills them: port, state, instrument, device type,
// name.
enum DeviceColumn { PortColumn, StateColumn, InstrumentColumn, DeviceColumn, NameColumn };

} // namespace

void TGUIF::BeginBusy()
{
    // EndBusy undoes this in reverse order. Override cursors stack, so each BeginBusy needs its
    // own EndBusy.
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
    // Held as a local, work stays alive for the whole search and ends when the handler returns.
    const TWindowWork work(*this);
    rig.SearchOnce();
}

void TGUIF::ClearDeviceList()
{
    ClearGraph(true);
    ListViewDevices->clear();
}

void TGUIF::AddFoundDeviceRow(const TDeviceInfo& device)
{
    // The tree takes ownership of the new row, which starts with the state Unknown.
    new QTreeWidgetItem(ListViewDevices, {device.COMPort, QStringLiteral("Unknown"),
                                          DeviceInstrumentName(device.DevType), DeviceTypeName(device.DevType),
                                          device.NameRole});
    // By device, then by name: the second sort keeps the first one's order
    // among equal names.
    QList<QTreeWidgetItem*> rows;
    // Every row is taken out of the tree, so the whole list, the new row included, can be sorted
    // and put back.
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
    // ToolsRefused is only asked when a device is selected; either failure skips the action.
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
