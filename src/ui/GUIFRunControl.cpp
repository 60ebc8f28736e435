// The engine timer, run control's buttons and what the engine and run
// control show in the window.
#include "ui/GUIF.h"

#include "devices/DeviceRegistry.h"
#include "base/Prompts.h"
#include "ui/pages/ConfigureSheet.h"
#include "ui/pages/DirectControlSheet.h"
#include "ui/pages/MixturesSheet.h"
#include "ui/pages/SegmentSheet.h"
#include "ui/pages/ToolsSheet.h"
#include "ui/widgets/LineView.h"
#include "ui/widgets/RtPointSeries.h"
#include "ui/widgets/hhALed.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// How long, in milliseconds, a lamp told to go out stays lit: a tick that lights a lamp and puts
// it out still shows it for 150 ms.
constexpr int LampLitMS = 150;

} // namespace

void TGUIF::ConnectPages()
{
    // The rig learns of a new selection before the window shows it.
    connect(ListViewDevices, &QTreeWidget::itemSelectionChanged, this, &TGUIF::SelectionToRig);
    // Both signals lead to the same handlers, so one change of selection can run each handler
    // twice.
    connect(ListViewDevices, &QTreeWidget::currentItemChanged, this, &TGUIF::SelectionToRig);
    connect(ListViewDevices, &QTreeWidget::itemSelectionChanged, this, &TGUIF::ListViewDevicesClick);
    connect(ListViewDevices, &QTreeWidget::currentItemChanged, this, &TGUIF::ListViewDevicesClick);

    segmentSheet->SetDesignView(&rig);
    mixturesSheet->SetRecipeView(&rig);
    segmentSheet->Observe(rig);
    mixturesSheet->Observe(rig);
    configureSheet->Observe(rig);
    connect(segmentSheet, &TSegmentSheet::StartClicked, this, &TGUIF::ButtonSegmentProgramStartClick);
    connect(segmentSheet, &TSegmentSheet::StopClicked, this, &TGUIF::ButtonSegmentProgramStopClick);
    connect(segmentSheet, &TSegmentSheet::SegmentFlowChanged, this, &TGUIF::UpdateGasFlowUnits);
    connect(segmentSheet, &TSegmentSheet::LoadProgramClicked, this, &TGUIF::LoadSegmentProgram2Click);
    connect(segmentSheet, &TSegmentSheet::SaveProgramClicked, this, &TGUIF::SaveSegmentProgramAs1Click);
    connect(directControlSheet, &TDirectControlSheet::ApplyClicked, this, &TGUIF::ButtonApplyFlowClick);
    connect(toolsSheet, &TToolsSheet::InitializeClicked, this, &TGUIF::ButtonDeviceInitializeClick);
    connect(toolsSheet, &TToolsSheet::PrimePumpClicked, this, &TGUIF::ButtonPrimePumpClick);
    connect(toolsSheet, &TToolsSheet::ChangeSyringeClicked, this, &TGUIF::ButtonChangeSyringeClick);
    connect(directControlSheet, &TDirectControlSheet::StopClicked, this, &TGUIF::ButtonSegmentProgramStopClick);
    connect(directControlSheet, &TDirectControlSheet::DesiredFlowChanged, this,
            &TGUIF::RtDoubleEditDirectControlDesiredFlowValueChanged);
    connect(configureSheet, &TConfigureSheet::ApplyClicked, this, &TGUIF::ButtonApplyConfigurationClick);
}

void TGUIF::ConnectRig()
{
    rig.SetSetupSource([this] { return CurrentSoftwareState(); });
    // The rig starts with the menu item's current state; the connection below only passes on later
    // toggles.
    rig.SetAutoScroll(Autoscrolltolastline1->isChecked());
    connect(Autoscrolltolastline1, &QAction::toggled, &rig, &TRig::SetAutoScroll);
    connect(&rig, &TRig::TimeUnitChanged, this, &TGUIF::ShowTimeUnit);
    connect(&rig, &TRig::MessageLines, this, [this](const QStringList& lines) {
        // The log reports how many lines it added and how many old ones it dropped, and the view
        // is told both counts.
        const TRecentLines::Change change = messageLog.Append(lines);
        MemoMain->LinesAdded(change.added, change.dropped);
        MemoMain->scrollToBottom();
    });
    connect(&rig, &TRig::EngineLampChanged, this, &TGUIF::SetEngineLamp);
    connect(&rig, &TRig::DeviceLampChanged, this, &TGUIF::SetDeviceLamp);
    connect(&rig, &TRig::DeviceLampShown, this, &TGUIF::ShowDeviceLamp);
    connect(&rig, &TRig::DeviceLampFreed, this, &TGUIF::FreeLamp);
    // FlowSerie has two overloads, one taking a port and one a device record, so qOverload picks
    // the port version.
    connect(&rig, &TRig::FlowPoint, this, qOverload<const QString&, double, double>(&TGUIF::FlowSerie));
    connect(&rig, &TRig::DeviceStateChanged, this, qOverload<const QString&>(&TGUIF::ShowDeviceState));
    connect(&rig, &TRig::DeviceChanged, this, [this](const QString& port) {
        TDeviceInfo device;
        // A port the registry does not know is ignored.
        if (GetDeviceByPort(port, device))
            DeviceDetailsUI(device);
    });
    connect(&rig, &TRig::FlowSeriesCleared, this, [this](const QString& port) {
        // value() gives null for a port with no series, so nothing is cleared then.
        if (TRtPointSeries* series = flowSeries.value(port))
            series->Clear();
    });
    connect(&rig, &TRig::DeviationAlarmChanged, this, &TGUIF::ShowDeviationAlarm);
    connect(&rig, &TRig::StatusCodesChanged, this, &TGUIF::ShowStatusCodes);
    connect(&rig, &TRig::WriteAlarmChanged, this, &TGUIF::ShowWriteAlarm);
    connect(&rig, &TRig::RowsAdded, this, &TGUIF::ShowDataLines);
    connect(&rig, &TRig::DataTableScrollRequested, this, &TGUIF::ScrollDataTableToEnd);
    connect(&rig, &TRig::SegmentProgramsChanged, this, &TGUIF::MemoSegmentsUpdate);
    connect(&rig, &TRig::DataLogFileChanged, this, &TGUIF::FlowDataLogFileCaption);
    connect(&rig, &TRig::DataLogContinued, this, &TGUIF::ShowContinuedDataLog);
    connect(&rig, &TRig::BusyBegun, this, &TGUIF::BeginBusy);
    connect(&rig, &TRig::BusyEnded, this, &TGUIF::EndBusy);
    connect(&rig, &TRig::ShutdownBegun, this, &TGUIF::BeginThreadShutdown);
    connect(&rig, &TRig::ShutdownEnded, this, &TGUIF::EndThreadShutdown);
    connect(&rig, &TRig::AllDevicesUnknown, this, &TGUIF::ShowAllDevicesUnknown);
    connect(&rig, &TRig::DevicesCleared, this, &TGUIF::ClearDeviceList);
    connect(&rig, &TRig::DeviceFound, this, [this](const QString& port) {
        TDeviceInfo device;
        if (GetDeviceByPort(port, device))
            AddFoundDeviceRow(device);
    });
}

void TGUIF::TimerEngineTimer()
{
    rig.TimerEngineTimer();
}

void TGUIF::ButtonSegmentProgramStartClick()
{
    rig.RunControl().ButtonSegmentProgramStartClick();
}

void TGUIF::ButtonSegmentProgramStopClick()
{
    rig.RunControl().ButtonSegmentProgramStopClick();
}

void TGUIF::ButtonApplyFlowClick()
{
    rig.RunControl().ButtonApplyFlowClick();
}

void TGUIF::RtDoubleEditDirectControlDesiredFlowValueChanged()
{
    UpdateGasFlowUnits();
    // The units are refreshed first, then the rig gets the sheet's new desired flow.
    rig.RunControl().DesiredFlowChanged(directControlSheet->DesiredFlow());
}

void TGUIF::Resetsoftware1Click()
{
    rig.RunControl().Resetsoftware1Click();
    // The window closes after the reset returns only when closeAfterShutdown was set beforehand.
    if (closeAfterShutdown)
        close();
}

// The engine puts a lamp out again within the same tick, before the window
// repaints: the lamp stays lit this much longer, on a timer of its own, so
// the tick is not held up.
void TGUIF::SetEngineLamp(bool lit)
{
    ShowLamp(engineLed, lit);
}

void TGUIF::SetDeviceLamp(const QString& port, bool lit)
{
    ShowLamp(deviceLamps.value(port), lit);
}

void TGUIF::ShowLamp(ThhALed* lamp, bool lit)
{
    // A port with no lamp gives null, and the call is ignored.
    if (!lamp)
        return;
    // Lighting takes effect at once; only putting out is delayed.
    if (lit)
        lamp->SetValue(true);
    else
        lamp->PutOutAfter(LampLitMS);
}

void TGUIF::FlowSerie(const QString& port, double x, double y)
{
    TDeviceInfo device;
    // Points for a port the registry does not know are dropped.
    if (GetDeviceByPort(port, device))
        FlowSerie(device, x, y, false);
}

void TGUIF::BeginThreadShutdown()
{
    setWindowTitle(QStringLiteral("Waiting for communication threads to stop device actions and terminate. "
                                  "User interface will be unresponsive until done. "));
    // The whole window is disabled and the wait cursor set until EndThreadShutdown undoes both.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* cover = new QLabel(QStringLiteral("In case on emergency, cut the power to any device to stop gas flow."),
                             PageControl1);
    cover->setAlignment(Qt::AlignCenter);
    cover->setAutoFillBackground(true);
    // The cover takes the page control's size at this moment and hides every page behind it.
    cover->setGeometry(PageControl1->rect());
    cover->show();
    // Kept so that EndThreadShutdown can delete it; as a child of PageControl1 it would otherwise
    // stay over the pages.
    shutdownCover = cover;
    // Pending events are handled now, so the title, cursor and cover are painted before the
    // shutdown work runs.
    QCoreApplication::processEvents();
}

void TGUIF::EndThreadShutdown()
{
    // FormCaption puts back the normal title that BeginThreadShutdown replaced.
    FormCaption();
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    // Deleting null does nothing, so an end with no cover deletes nothing.
    delete shutdownCover;
    shutdownCover = nullptr;
    ClearGraph(true);
}

void TGUIF::FreeLamp(const QString& port)
{
    // take() removes the map entry and returns the lamp, or null for an unknown port, which delete
    // then ignores.
    delete deviceLamps.take(port);
}

void TGUIF::ShowDeviceLamp(const QString& port, TRtColor color)
{
    // operator[] inserts a null entry for a new port, so the lamp is created once and later calls
    // only recolour and resize it.
    ThhALed*& lamp = deviceLamps[port];
    if (!lamp)
        lamp = AddLedForThread();
    // Only the low 24 bits are used as red, green and blue, and the top byte is dropped:
    // 0xFF00FFFF gives cyan.
    lamp->SetFalseColor(QColor::fromRgb(color & 0x00FFFFFF));
    // The lamp is 16 pixels at a scaling of 1 and grows with the screen's scaling.
    const int size = 16 * GetDPIScaling();
    lamp->resize(size, size);
}
