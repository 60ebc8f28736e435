/*
 * Builds the page that shows and edits one device's settings: name, colour, fluid, flow unit with
 * its reference conditions, pump details and the deviation alarm. ShowDevice fills the widgets
 * from a device record and picks which of each pair shows. A fluid-and-syringe device gets the
 * pump group and pump fluid list, and any other device gets the flow-unit group and gas list, in
 * the same grid cells. Read gathers the widgets into a page record, taking the fluid from the list
 * that suits the device type. The Apply button only raises ApplyClicked, and the fluid lists hold
 * rows only after FillFluidLists.
 */
#include "ui/pages/ConfigureSheet.h"

#include "devices/DeviceKind.h"
#include "gas/GasList.h"
#include "gas/ReferenceConditions.h"
#include "rig/Rig.h"
#include "ui/Icons.h"
#include "ui/Named.h"
#include "ui/widgets/RtColorPickCombo.h"
#include "ui/widgets/RtDoubleEdit.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// At most this many rows show at once when a list opens; the rest scroll.
constexpr int FluidListRows = 30;
constexpr TRtColor InitialDeviceColor = 0xFF00FFFF; // opaque cyan
const QString IrrelevantForGrams = QStringLiteral("Irrelevant when unit is g");

QComboBox* FixedPitchList(const char* name)
{
    auto* list = Named(new QComboBox, name);
    // A fixed-pitch font gives every character the same width, so the rows line up character for
    // character.
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list->setMaxVisibleItems(FluidListRows);
    return list;
}

QLabel* Label(const char* name, const QString& caption)
{
    return Named(new QLabel(caption), name);
}

TRtDoubleEdit* LimitedEdit(const char* name, double minValue, double maxValue, double value)
{
    auto* edit = Named(new TRtDoubleEdit, name);
    // The limits go in before the value, so the starting value is judged against them; the fluid
    // temperature starts at its lowest, -273.15.
    edit->SetMinValue(minValue);
    edit->SetMaxValue(maxValue);
    edit->SetValue(value);
    return edit;
}

void SelectFluidRow(QComboBox* list, qint32 fluidID, bool gasList)
{
    // -1 selects row 0, the header, which Read counts as no fluid chosen.
    if (fluidID == -1) {
        list->setCurrentIndex(0);
        return;
    }
    // Gas 0 is air, and 0 is also the number of the header row: in the gas
    // list it is looked up past the header, so the header is never a gas.
    for (int row = gasList ? 1 : 0; row < list->count(); ++row) {
        if (list->itemData(row).toInt() == fluidID) {
            list->setCurrentIndex(row);
            return;
        }
    }
    // An ID found in no row leaves the list with no selection, which Read also counts as no fluid
    // chosen.
    list->setCurrentIndex(-1);
}

} // namespace

TConfigureSheet::TConfigureSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetConfigure"));
    EditDeviceType = Named(new QLineEdit(QStringLiteral("Device type")), "EditDeviceType");
    EditDeviceType->setReadOnly(true);
    EditDeviceName = Named(new QLineEdit(QStringLiteral("e.g. Cathode side")), "EditDeviceName");
    RtColorPickComboDeviceColor = Named(new TRtColorPickCombo, "RtColorPickComboDeviceColor");
    RtColorPickComboDeviceColor->SetActiveColor(InitialDeviceColor);
    LabelDeviceColor = Label("LabelDeviceColor", QStringLiteral("Color code"));
    ComboBoxDeviceFluid = FixedPitchList("ComboBoxDeviceFluid");
    ComboBoxDeviceFluidPump = FixedPitchList("ComboBoxDeviceFluidPump");
    // The pump list starts hidden; ShowDevice decides which of the two lists shows.
    ComboBoxDeviceFluidPump->hide();
    BitBtn6 = Named(new QPushButton(TarvoIcon(QStringLiteral("checkmark")), QStringLiteral("Apply")), "BitBtn6");

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label("LabelDeviceType", QStringLiteral("Device Type")), 0, 0);
    grid->addWidget(EditDeviceType, 0, 1, 1, 2);
    grid->addWidget(Label("LabelDeviceName", QStringLiteral("Device Name")), 1, 0);
    grid->addWidget(EditDeviceName, 1, 1, 1, 2);
    grid->addWidget(Label("LabelColor", QStringLiteral("Device color in software")), 2, 0);
    grid->addWidget(RtColorPickComboDeviceColor, 2, 1);
    grid->addWidget(LabelDeviceColor, 2, 2);
    grid->addWidget(Label("LabelFluid", QStringLiteral("Fluid")), 3, 0);
    grid->addWidget(ComboBoxDeviceFluid, 3, 1, 1, 2);
    grid->addWidget(ComboBoxDeviceFluidPump, 3, 1, 1, 2); // the same place: one of the two shows
    grid->addWidget(BuildFlowUnitGroup(), 4, 0, 1, 3);
    // The pump group takes the flow-unit group's cells, and ShowDevice shows exactly one of the
    // two.
    grid->addWidget(BuildPumpGroup(), 4, 0, 1, 3);
    grid->addWidget(BuildDeviationGroup(), 5, 0, 1, 3);
    grid->addWidget(BitBtn6, 6, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(7, 1);

    // The groups were built above, inside the addWidget calls, so the widgets connected here
    // already exist; these connections must stay after those calls.
    connect(BitBtn6, &QPushButton::clicked, this, &TConfigureSheet::ApplyClicked);
    connect(RtColorPickComboDeviceColor, &TRtColorPickCombo::Changed, this,
            &TConfigureSheet::RtColorPickComboDeviceColorChanged);
    connect(ComboBoxFlowUnitPredefined, &QComboBox::currentIndexChanged, this,
            &TConfigureSheet::ComboBoxFlowUnitPredefinedChange);
    connect(EditFlowUnitTemperatureC, &TRtDoubleEdit::ValueChanged, this,
            &TConfigureSheet::EditFlowUnitTemperatureCValueChanged);
    connect(EditFlowUnitPressureBar, &TRtDoubleEdit::ValueChanged, this,
            &TConfigureSheet::EditFlowUnitPressureBarValueChanged);
}

QGroupBox* TConfigureSheet::BuildFlowUnitGroup()
{
    EditFlowUnitName = Named(new QLineEdit(QStringLiteral("g/min")), "EditFlowUnitName");
    EditFlowUnitTemperatureC = Named(new TRtDoubleEdit, "EditFlowUnitTemperatureC");
    // No limits: a temperature out of range keeps its number, and "Apply"
    // refuses it with the reason instead of taking the nearest limit.
    EditFlowUnitTemperatureC->SetValue(20);
    EditFlowUnitPressureBar = Named(new TRtDoubleEdit, "EditFlowUnitPressureBar");
    EditFlowUnitPressureBar->SetValue(1.01325);
    LabelUnitTemp = Label("LabelUnitTemp", IrrelevantForGrams);
    LabelPSI = Label("LabelPSI", IrrelevantForGrams);
    ComboBoxFlowUnitPredefined = FixedPitchList("ComboBoxFlowUnitPredefined");
    ComboBoxFlowUnitPredefined->addItems(ReferenceConditionRows());
    ComboBoxFlowUnitPredefined->setCurrentIndex(-1);

    GroupBoxFlowUnit = Named(new QGroupBox(QStringLiteral("Flow unit")), "GroupBoxFlowUnit");
    auto* grid = new QGridLayout(GroupBoxFlowUnit);
    grid->addWidget(Label("Label2", QStringLiteral("Unit name")), 0, 0);
    grid->addWidget(EditFlowUnitName, 0, 1);
    grid->addWidget(Label("Label3", QStringLiteral("Temperature, ºC")), 1, 0);
    grid->addWidget(EditFlowUnitTemperatureC, 1, 1);
    grid->addWidget(LabelUnitTemp, 1, 2);
    grid->addWidget(Label("Label4", QStringLiteral("Pressure, bar")), 2, 0);
    grid->addWidget(EditFlowUnitPressureBar, 2, 1);
    grid->addWidget(LabelPSI, 2, 2);
    grid->addWidget(Label("Label5", QStringLiteral("Some ref. conditions")), 3, 0);
    grid->addWidget(ComboBoxFlowUnitPredefined, 3, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    ShowReferenceConditions(false);
    return GroupBoxFlowUnit;
}

QGroupBox* TConfigureSheet::BuildPumpGroup()
{
    auto* unitName = Named(new QLineEdit(QStringLiteral("µl/min")), "EditPumpUnitName");
    unitName->setReadOnly(true);
    RtDoubleEditFluidTemperature = LimitedEdit("RtDoubleEditFluidTemperature", -273.15, 2000, -273.15);
    RtDoubleEditSyringeSizeuL = LimitedEdit("RtDoubleEditSyringeSizeuL", 12.5, 12500, 12500);

    GroupBoxConfigurePump = Named(new QGroupBox(QStringLiteral("Pump details")), "GroupBoxConfigurePump");
    auto* grid = new QGridLayout(GroupBoxConfigurePump);
    grid->addWidget(Label("Label1", QStringLiteral("Unit name")), 0, 0);
    grid->addWidget(unitName, 0, 1);
    grid->addWidget(Label("LabelFluidTemp", QStringLiteral("Fluid temperature, ºC")), 1, 0);
    grid->addWidget(RtDoubleEditFluidTemperature, 1, 1);
    grid->addWidget(Label("LabelSyringeSize", QStringLiteral("Syringe size, µL")), 2, 0);
    grid->addWidget(RtDoubleEditSyringeSizeuL, 2, 1);
    grid->setColumnStretch(2, 1);
    GroupBoxConfigurePump->hide();
    return GroupBoxConfigurePump;
}

QGroupBox* TConfigureSheet::BuildDeviationGroup()
{
    RtDoubleEditDeviationBand = LimitedEdit("RtDoubleEditDeviationBand", 0.1, 100, DefaultDeviationBand_pct);
    RtDoubleEditDeviationHold = LimitedEdit("RtDoubleEditDeviationHold", 1, 3600, DefaultDeviationHold_s);

    GroupBoxDeviationAlarm = Named(new QGroupBox(QStringLiteral("Deviation alarm")), "GroupBoxDeviationAlarm");
    auto* grid = new QGridLayout(GroupBoxDeviationAlarm);
    grid->addWidget(Label("LabelDeviationBand", QStringLiteral("Band, % of full scale")), 0, 0);
    grid->addWidget(RtDoubleEditDeviationBand, 0, 1);
    grid->addWidget(Label("LabelDeviationHold", QStringLiteral("Hold time, s")), 1, 0);
    grid->addWidget(RtDoubleEditDeviationHold, 1, 1);
    grid->setColumnStretch(2, 1);
    return GroupBoxDeviationAlarm;
}

void TConfigureSheet::ShowReferenceConditions(bool shown)
{
    // The unit name and the list of reference conditions stay visible either way; only the
    // temperature, the pressure and their readouts are toggled.
    for (QWidget* control : {static_cast<QWidget*>(EditFlowUnitTemperatureC), static_cast<QWidget*>(LabelUnitTemp),
                             static_cast<QWidget*>(EditFlowUnitPressureBar), static_cast<QWidget*>(LabelPSI)})
        control->setVisible(shown);
}

void TConfigureSheet::FillFluidLists()
{
    // Both lists are emptied first, so calling this again replaces the rows instead of adding
    // copies.
    ComboBoxDeviceFluid->clear();
    for (const TFluidListRow& row : GasFluidListRows())
        ComboBoxDeviceFluid->addItem(row.Text, row.ID);
    ComboBoxDeviceFluidPump->clear();
    for (const TFluidListRow& row : PumpFluidListRows())
        ComboBoxDeviceFluidPump->addItem(row.Text, row.ID);
}

void TConfigureSheet::RtColorPickComboDeviceColorChanged()
{
    // The colour's number shows zero-padded to at least eight decimal digits, so 255 shows as
    // 00000255.
    LabelDeviceColor->setText(QStringLiteral("%1").arg(RtColorPickComboDeviceColor->AsTColor(), 8, 10, QLatin1Char('0')));
}

void TConfigureSheet::ComboBoxFlowUnitPredefinedChange(int row)
{
    const TReferenceChoice choice = ChooseReferenceRow(row);
    // A row that ChooseReferenceRow says does not apply leaves every editor as it was.
    if (!choice.Applies)
        return;
    if (choice.SetsConditions) {
        // Only rows that set conditions change the temperature and pressure; the unit name and the
        // shown editors follow every row that applies.
        EditFlowUnitTemperatureC->SetValue(choice.TemperatureC);
        EditFlowUnitPressureBar->SetValue(choice.PressureBarA);
    }
    EditFlowUnitName->setText(choice.UnitName);
    ShowReferenceConditions(choice.ShowConditions);
}

void TConfigureSheet::EditFlowUnitTemperatureCValueChanged()
{
    // The label beside the editor shows the same temperature as converted by FahrenheitReadout.
    LabelUnitTemp->setText(FahrenheitReadout(EditFlowUnitTemperatureC->Value()));
}

void TConfigureSheet::EditFlowUnitPressureBarValueChanged()
{
    LabelPSI->setText(PsiReadout(EditFlowUnitPressureBar->Value()));
}

void TConfigureSheet::ShowDevice(const TDeviceInfo& device)
{
    EditDeviceType->setText(DeviceInstrumentName(device.DevType) + u' ' + DeviceTypeName(device.DevType));
    EditDeviceName->setText(device.NameRole);
    RtColorPickComboDeviceColor->SetActiveColor(device.Color);

    const TDeviceKind& kind = DeviceKind(device.DevType);
    // Fluid-and-syringe devices count as pumps; every other kind gets the flow-unit group and the
    // gas list.
    const bool pump = kind.ConfigureGroup() == tConfigureGroup::FluidAndSyringe;
    GroupBoxDeviationAlarm->setVisible(kind.HasDeviationAlarm());
    // Band and hold are filled even when the alarm group is hidden, so Read returns the device's
    // own values.
    RtDoubleEditDeviationBand->SetValue(device.DeviationBand_pct);
    RtDoubleEditDeviationHold->SetValue(device.DeviationHold_s);
    GroupBoxConfigurePump->setVisible(pump);
    GroupBoxFlowUnit->setVisible(!pump);
    ComboBoxDeviceFluidPump->setVisible(pump);
    ComboBoxDeviceFluid->setVisible(!pump);
    if (pump) {
        RtDoubleEditFluidTemperature->SetValue(device.FluidTemperatureC);
        RtDoubleEditSyringeSizeuL->SetValue(device.SyringeSizeuL);
        SelectFluidRow(ComboBoxDeviceFluidPump, device.FluidID, false);
        // For a pump, the flow-unit editors keep whatever the previously shown device left in
        // them.
        return;
    }
    const bool grams = device.FlowUnitUser.GasFlowType == gfuGrams;
    // A grams unit hides the temperature and pressure, which do not apply to it.
    ShowReferenceConditions(!grams);
    EditFlowUnitName->setText(device.FlowUnitUser.Name);
    EditFlowUnitTemperatureC->SetValue(device.FlowUnitUser.Temperature);
    EditFlowUnitPressureBar->SetValue(device.FlowUnitUser.Pressure_BarA);
    // The list's choice decides grams or volume on "Apply": it must show this
    // device's unit, not the one chosen for the device shown before.
    const QSignalBlocker keepEditors(ComboBoxFlowUnitPredefined);
    // Blocking the list's signal keeps its change handler from overwriting the name, temperature
    // and pressure just taken from the device.
    ComboBoxFlowUnitPredefined->setCurrentIndex(grams ? ReferenceGramsRow : -1);
    // true skips the gas list's header row, so gas 0 finds air.
    SelectFluidRow(ComboBoxDeviceFluid, device.FluidID, true);
}

void TConfigureSheet::Observe(const TRig& rig)
{
    // Only a focus on a port the rig cannot find is handled here, and the page then says no device
    // is selected; a valid device is shown through ShowDevice.
    connect(&rig, &TRig::FocusedDeviceChanged, this, [this, &rig](const QString& port) {
        TDeviceInfo device;
        if (!rig.Device(port, device))
            ShowNoDevice();
    });
}

void TConfigureSheet::ShowNoDevice()
{
    EditDeviceType->setText(QStringLiteral("No valid device selected"));
    // Only the type and name change; the other editors keep the last device's values.
    EditDeviceName->clear();
}

TConfigurePage TConfigureSheet::Read(const TDeviceInfo& device) const
{
    // The list is chosen by device type, not by which list is visible.
    const QComboBox* fluids = DosesGas(device.DevType) ? ComboBoxDeviceFluid : ComboBoxDeviceFluidPump;
    TConfigurePage page;
    // Index -1, meaning no selection, also counts as not chosen.
    page.FluidChosen = fluids->currentIndex() > 0; // the header row is never a fluid
    page.FluidID = fluids->currentData().toInt();
    page.FlowUnitName = EditFlowUnitName->text();
    page.TemperatureC = EditFlowUnitTemperatureC->Value();
    page.PressureBarA = EditFlowUnitPressureBar->Value();
    // Grams come from the reference list's row alone, which is why ShowDevice sets that row for
    // each device.
    page.GramsChosen = ComboBoxFlowUnitPredefined->currentIndex() == ReferenceGramsRow;
    page.DeviceName = EditDeviceName->text();
    page.Color = RtColorPickComboDeviceColor->ActiveColor();
    page.FluidTemperatureC = RtDoubleEditFluidTemperature->Value();
    page.SyringeSizeuL = RtDoubleEditSyringeSizeuL->Value();
    page.DeviationBand_pct = RtDoubleEditDeviationBand->Value();
    page.DeviationHold_s = RtDoubleEditDeviationHold->Value();
    return page;
}
