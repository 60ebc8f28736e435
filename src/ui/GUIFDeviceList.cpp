// The device list: rows, markers, selection and its refresh.
#include "ui/GUIF.h"

#include "devices/DeviceKind.h"
#include "devices/DeviceRegistry.h"
#include "ui/Icons.h"
#include "ui/pages/ConfigureSheet.h"
#include "ui/pages/DesignerSheet.h"
#include "ui/widgets/RtPointSeries.h"
#include "ui/widgets/hhALed.h"

#include <QBrush>
#include <QTreeWidget>

namespace {

// The indices follow the header order given in BuildWorkingArea: COM port is 0 and Name or role is
// 4. Both lists must change together.
enum DeviceColumn { PortColumn, StateColumn, InstrumentColumn, DeviceColumn, NameColumn };

// A device that does not do what it was told stands out from the states
// around it: a red cell, and bold text, which a selected row's highlight
// leaves visible.
void ShowStateCell(QTreeWidgetItem* item, const QString& state)
{
    // Only the exact text "Error" counts as a fault. Any other state resets the background and
    // bold, so a device that recovers loses its mark.
    const bool fault = state == QStringLiteral("Error");
    item->setText(StateColumn, state);
    item->setData(StateColumn, Qt::BackgroundRole, fault ? QVariant(QBrush(QColor(0xFF, 0xC8, 0xC8))) : QVariant());
    QFont font = item->font(StateColumn);
    font.setBold(fault);
    item->setFont(StateColumn, font);
}

} // namespace

// SubItemIndex counts the columns after the port column, so 0 compares State and 3 compares Name
// or role. Both sides are lowercased so that case does not affect the order.
int TGUIF::CompareDeviceRows(const QTreeWidgetItem* Item1, const QTreeWidgetItem* Item2, int SubItemIndex)
{
    const int column = SubItemIndex + 1;
    return QString::localeAwareCompare(Item1->text(column).toLower(), Item2->text(column).toLower());
}

QStringList TGUIF::SelectedPorts() const
{
    // Ports come in list order, not in the order the rows were selected.
    QStringList ports;
    for (int row = 0; row < ListViewDevices->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = ListViewDevices->topLevelItem(row);
        if (item->isSelected())
            ports << item->text(PortColumn);
    }
    return ports;
}

void TGUIF::SelectionToRig()
{
    const QTreeWidgetItem* focused = ListViewDevices->currentItem();
    // With no current row, the rig gets an empty focused port.
    rig.SetSelection(SelectedPorts(), focused ? focused->text(PortColumn) : QString());
}

void TGUIF::SetDeviceRowMarkers()
{
    // The focused row gets the solid marker even when it is not selected. Other selected rows get
    // the outline, and all remaining rows get none.
    const QTreeWidgetItem* focused = ListViewDevices->currentItem();
    for (int row = 0; row < ListViewDevices->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = ListViewDevices->topLevelItem(row);
        if (item == focused)
            item->setIcon(PortColumn, TarvoIcon(QStringLiteral("keyframe-solid")));
        else if (item->isSelected())
            item->setIcon(PortColumn, TarvoIcon(QStringLiteral("keyframe")));
        else
            item->setIcon(PortColumn, QIcon());
    }
}

void TGUIF::ListViewDevicesClick()
{
    SetDeviceRowMarkers();
    // The graph shows the programs of the selected devices only.
    for (int row = 0; row < ListViewDevices->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = ListViewDevices->topLevelItem(row);
        // Rows with no program series yet, or whose port has no device, are skipped. A click
        // therefore never creates a series.
        TRtPointSeries* series = segmentSeries.value(item->text(PortColumn));
        TDeviceInfo device;
        if (!series || !GetDeviceByPort(item->text(PortColumn), device))
            continue;
        if (item->isSelected())
            SegmentSerie(device);
        else
            series->Clear();
    }
    // A click reports twice, as a new focus and as a new selection: the
    // focused device is shown once, or a pump logs its commands twice over.
    const QTreeWidgetItem* focusedRow = ListViewDevices->currentItem();
    const QString focusedPort = focusedRow ? focusedRow->text(PortColumn) : QString();
    // The selection may have changed without any change of focus, so the segments table is still
    // refreshed.
    if (shownFocusedPort == focusedPort) {
        MemoSegmentsUpdate();
        return;
    }
    // The port is recorded even when GetSelectedDevice fails, so a second report of the same focus
    // is still skipped.
    shownFocusedPort = focusedPort;
    TDeviceInfo focused;
    if (GetSelectedDevice(focused))
        DeviceDetailsUI(focused);
}

void TGUIF::ShowDeviceRow(const TDeviceInfo& device)
{
    for (int row = 0; row < ListViewDevices->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = ListViewDevices->topLevelItem(row);
        // Every row with this port is updated, not just the first one found.
        if (item->text(PortColumn) != device.COMPort)
            continue;
        ShowStateCell(item, DeviceStateText(device));
        // For device kinds that list no gas, the Device column keeps its original text.
        if (DeviceKind(device.DevType).ListsGas())
            item->setText(DeviceColumn, DeviceTypeAndGasText(device));
        item->setText(NameColumn, device.NameRole);
    }
}

void TGUIF::ShowDeviceState(const TDeviceInfo& device)
{
    ShowDeviceRow(device);
}

void TGUIF::ShowDeviationAlarm(const QStringList& ports, const QString& reasons)
{
    // The tip is set even while the lamp is hidden, so it is already in place when the lamp shows.
    LedDeviationAlarm->setToolTip(reasons);
    LedDeviationAlarm->setVisible(!ports.isEmpty());
    // Both deviation ports and status codes are kept, so each redraw can combine the two sources.
    deviationPorts = ports;
    ShowDeviceRowAlarms();
}

void TGUIF::ShowStatusCodes(const QString& port, const QString& codes)
{
    // Empty codes remove the port's entry, and its row tip loses the status part.
    if (codes.isEmpty())
        statusCodesShown.remove(port);
    else
        statusCodesShown.insert(port, codes);
    ShowDeviceRowAlarms();
}

void TGUIF::ShowDeviceRowAlarms()
{
    // Red text alone would vanish in a selected row's highlight: the State
    // column carries a mark as well.
    for (int row = 0; row < ListViewDevices->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = ListViewDevices->topLevelItem(row);
        const QString port = item->text(PortColumn);
        const bool alarmed = deviationPorts.contains(port);
        QStringList tip;
        if (alarmed)
            tip << QStringLiteral("Flow does not follow the setpoint");
        if (statusCodesShown.contains(port))
            tip << QStringLiteral("Status codes:\n") + statusCodesShown.value(port);
        // All columns get the same tip, which is empty when there is no alarm and no codes. Only a
        // deviation turns the text red; status codes alone change the tip only.
        for (int column = PortColumn; column <= NameColumn; ++column) {
            item->setData(column, Qt::ForegroundRole, alarmed ? QVariant(QBrush(Qt::red)) : QVariant());
            item->setToolTip(column, tip.join(QLatin1Char('\n')));
        }
        item->setIcon(StateColumn, alarmed ? TarvoIcon(QStringLiteral("deviation")) : QIcon());
    }
}

void TGUIF::ShowAllDevicesUnknown()
{
    // Setting "Unknown" also clears any Error background and bold left on a row.
    for (int row = 0; row < ListViewDevices->topLevelItemCount(); ++row)
        ShowStateCell(ListViewDevices->topLevelItem(row), QStringLiteral("Unknown"));
}
