// The Configure page's handlers, the flow units shown on the pages, and
// DeviceDetailsUI, which shows a device in every control of the window.
#include "ui/GUIF.h"

#include "devices/DeviceRegistry.h"
#include "base/Errors.h"
#include "base/Prompts.h"
#include "engine/FlowUnitDisplay.h"
#include "ui/pages/ConfigureSheet.h"
#include "ui/pages/DirectControlSheet.h"
#include "ui/pages/SegmentSheet.h"

// The window only passes this event on; the Configure page does the work. The next three handlers
// do the same.
void TGUIF::RtColorPickComboDeviceColorChanged()
{
    configureSheet->RtColorPickComboDeviceColorChanged();
}

void TGUIF::ComboBoxFlowUnitPredefinedChange(int row)
{
    configureSheet->ComboBoxFlowUnitPredefinedChange(row);
}

void TGUIF::EditFlowUnitTemperatureCValueChanged()
{
    configureSheet->EditFlowUnitTemperatureCValueChanged();
}

void TGUIF::EditFlowUnitPressureBarValueChanged()
{
    configureSheet->EditFlowUnitPressureBarValueChanged();
}

void TGUIF::UpdateGasFlowUnits()
{
    TDeviceInfo device;
    // Without a selected device there is nothing to compute, and neither page is touched.
    if (!GetSelectedDevice(device))
        return;
    // Both pages' current flows go in together, so one call yields the maximum flow and unit for
    // both pages, plus each page's resulting flow and command.
    const TFlowUnitDisplay display =
        FlowUnitDisplay(device, segmentSheet->SegmentFlow(), directControlSheet->DesiredFlow());
    // An invalid result leaves both pages showing whatever they showed before.
    if (!display.Valid)
        return;
    segmentSheet->ShowMaxFlow(display.MaxFlow, display.UnitName);
    directControlSheet->ShowMaxFlow(display.MaxFlow, display.UnitName);
    // An empty result string leaves that page's resulting-flow display unchanged.
    if (!display.SegmentResult.isEmpty())
        segmentSheet->ShowResultingFlow(display.SegmentResult);
    if (!display.DirectResult.isEmpty())
        directControlSheet->ShowResultingFlow(display.DirectResult);
    // The two command strings are passed to MM only for devices whose DosesGas is false.
    if (!DosesGas(device.DevType)) {
        MM(display.SegmentCommand);
        MM(display.DirectCommand);
    }
}

void TGUIF::DeviceDetailsUI(TDeviceInfo& aDevInfo)
{
    TDeviceInfo focusedDevice;
    // Focus is matched by COM port, so aDevInfo may be a separate copy of the focused device. The
    // detail pages change only for the focused device; the graph series and list row change for
    // any device.
    const bool focused = GetSelectedDevice(focusedDevice) && focusedDevice.COMPort == aDevInfo.COMPort;
    if (focused) {
        segmentSheet->ShowDevice(aDevInfo);
        directControlSheet->ShowDevice(aDevInfo);
    }
    SegmentSerie(aDevInfo);
    ShowDeviceRow(aDevInfo);
    if (focused) {
        // A program started anew is drawn from its new start.
        PlaceTimeHighlight();
        configureSheet->ShowDevice(aDevInfo);
        // A pump's maximum flow is its own, in µl/min, not a gas unit's.
        if (!DosesGas(aDevInfo.DevType))
            segmentSheet->ShowMaxFlow(aDevInfo.MaxFlow_ulpm, QStringLiteral("µl/min"));
        else
            UpdateGasFlowUnits();
    }
    // This runs in every case, whether or not the device is focused.
    MemoSegmentsUpdate();
}

void TGUIF::ButtonApplyConfigurationClick()
{
    TDeviceInfo device;
    if (!GetSelectedDevice(device))
        return;
    TConfigurePage page = configureSheet->Read(device);
    // The Configure page does not hold the direct setpoint, so it is taken from the Direct control
    // page.
    page.DirectSetpoint = directControlSheet->DesiredFlow();
    try {
        // The designer is set up again only when ApplyConfiguration returns true. A TarvoError
        // becomes a message box, and any other exception passes on to the caller.
        if (ApplyConfiguration(device, page, rig.RunControl(), rig.Engine(), rig))
            MixMakerComponentSetup();
    } catch (const TarvoError& error) {
        ShowMessage(error.Message());
    }
}
