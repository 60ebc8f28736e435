/*
 * GUI tests for the Configure page. Choosing a reference-condition row fills the unit editors, and
 * focusing a device row shows its settings. Apply checks the gas and the reference conditions
 * before starting the device's worker once; refused input leaves the device's stored unit and the
 * shown maximum flow unchanged. Other tests check the flow read-outs in the user's unit and the
 * highlighting of an error row. A subclass makes the second row a pump to check that one click
 * logs its commands once.
 */
#include "WindowFixture.h"

#include "engine/RunControl.h"
#include "mfc/MFCThread.h"
#include "ui/widgets/LineView.h"
#include "ui/widgets/RtColorPickCombo.h"
#include "ui/widgets/RtDoubleEdit.h"
#include "ui/widgets/hhALed.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

class ConfigureTest : public WindowFixture {
protected:
    QComboBox* Units() const { return Find<QComboBox>("ComboBoxFlowUnitPredefined"); }
    QComboBox* Gases() const { return Find<QComboBox>("ComboBoxDeviceFluid"); }

    void ChooseGas(qint32 id) const { ChooseFluid("ComboBoxDeviceFluid", id); }

    void Apply() const { QTest::mouseClick(Find<QPushButton>("BitBtn6"), Qt::LeftButton); }

    // The number in a grouped read-out such as "24.580 75 ml/min".
    static double Number(const QString& text)
    {
        // Drops the last space-separated word (the unit) and then the grouping spaces, so "24.580
        // 75 ml/min" gives 24.58075.
        QString digits = text.section(QLatin1Char(' '), 0, -2);
        return digits.remove(QLatin1Char(' ')).toDouble();
    }
};

TEST_F(ConfigureTest, ReferenceConditionsFillTheUnitEditors)
{
    auto* temperature = Find<TRtDoubleEdit>("EditFlowUnitTemperatureC");
    auto* pressure = Find<TRtDoubleEdit>("EditFlowUnitPressureBar");
    auto* name = Find<QLineEdit>("EditFlowUnitName");
    // The combo holds the 22 reference rows with none chosen, so the condition editors start
    // hidden.
    EXPECT_EQ(Units()->count(), 22);
    EXPECT_EQ(Units()->currentIndex(), -1);
    EXPECT_TRUE(temperature->isHidden());

    Units()->setCurrentIndex(3);
    EXPECT_EQ(temperature->Value(), 20);
    EXPECT_EQ(pressure->Value(), 1.01325);
    EXPECT_EQ(name->text(), QStringLiteral("ml/min"));
    EXPECT_EQ(Find<QLabel>("LabelUnitTemp")->text(), QStringLiteral("68ºF"));
    EXPECT_EQ(Find<QLabel>("LabelPSI")->text(), QStringLiteral("14.696 psi"));
    for (const char* control : {"EditFlowUnitTemperatureC", "EditFlowUnitPressureBar", "LabelUnitTemp", "LabelPSI"})
        EXPECT_TRUE(Find<QWidget>(control)->isVisible()) << control;

    // Row 21 sets 22 °C, whose Fahrenheit read-out needs a decimal.
    Units()->setCurrentIndex(21);
    EXPECT_EQ(temperature->Value(), 22);
    EXPECT_EQ(Find<QLabel>("LabelUnitTemp")->text(), QStringLiteral("71.6ºF"));

    // Grams set only the unit name and hide the editors. The values left by row 21 stay
    // underneath.
    Units()->setCurrentIndex(1);
    EXPECT_EQ(name->text(), QStringLiteral("g/min"));
    EXPECT_EQ(temperature->Value(), 22) << "grams keep the conditions as they were";
    for (const char* control : {"EditFlowUnitTemperatureC", "EditFlowUnitPressureBar", "LabelUnitTemp", "LabelPSI"})
        EXPECT_TRUE(Find<QWidget>(control)->isHidden()) << control;

    // Row 0 is the header: choosing it leaves the name from row 1.
    Units()->setCurrentIndex(0);
    EXPECT_EQ(name->text(), QStringLiteral("g/min")) << "the header changes nothing";
}

TEST_F(ConfigureTest, FocusedRowIsShownAndMarked)
{
    auto* type = Find<QLineEdit>("EditDeviceType");
    Focus(QStringLiteral("COMX"));
    // Clearing the current item leaves no focused device, so the page says so and empties the name
    // field.
    Devices()->setCurrentItem(nullptr);
    EXPECT_EQ(type->text(), QStringLiteral("No valid device selected"));
    EXPECT_TRUE(Find<QLineEdit>("EditDeviceName")->text().isEmpty());

    Focus(QStringLiteral("COMY"));
    EXPECT_EQ(type->text(), QStringLiteral("Simulated MFC"));
    EXPECT_EQ(Find<QLineEdit>("EditDeviceName")->text(), QStringLiteral("Virtual Demo"));
    EXPECT_EQ(Find<TRtColorPickCombo>("RtColorPickComboDeviceColor")->ActiveColor(), clRtGreen);
    EXPECT_EQ(Find<QLabel>("LabelSelectedDeviceNameRole")->text(), QStringLiteral("Virtual Demo Simulated MFC"));
    // Index 0 is the header, shown when the device has no gas.
    EXPECT_EQ(Gases()->currentIndex(), 0) << "no gas configured: the header shows";
    EXPECT_NEAR(Find<TRtDoubleEdit>("RtDoubleEditDevMaxFlow")->Value(), 500, 1e-9);

    // Ctrl-click adds COMX: it becomes the focused row, COMY stays selected.
    QTreeWidgetItem* comx = Devices()->topLevelItem(0);
    const QRect rect = Devices()->visualItemRect(comx);
    // The click goes to the viewport at the row's centre, as a real Ctrl-click would land.
    QTest::mouseClick(Devices()->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    EXPECT_EQ(Devices()->currentItem(), comx);
    EXPECT_FALSE(comx->icon(0).isNull());
    EXPECT_FALSE(Devices()->topLevelItem(1)->icon(0).isNull());
    // SelectedPorts lists the selected rows in list order, COMX first, whichever was clicked last.
    EXPECT_EQ(window->SelectedPorts(), (QStringList{QStringLiteral("COMX"), QStringLiteral("COMY")}));
}

TEST_F(ConfigureTest, ApplyNeedsAGasAndStartsTheDeviceOnce)
{
    Focus(QStringLiteral("COMX"));
    Apply();
    // Without a gas Apply shows one message and starts no worker.
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("No fluid selected for MFC")});
    EXPECT_FALSE(Device(QStringLiteral("COMX")).ThreadMFC);

    ChooseGas(8);
    Apply();
    const TDeviceInfo device = Device(QStringLiteral("COMX"));
    ASSERT_TRUE(device.ThreadMFC);
    ThhALed* lamp = window->DeviceLamp(QStringLiteral("COMX"));
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->FalseColor(), QColor(0x80, 0x00, 0x80)) << "the lamp's dark colour is the device's";
    // The lamp's position scales with the window's DPI factor.
    EXPECT_EQ(lamp->x(), 18 * window->GetDPIScaling());
    EXPECT_EQ(Devices()->topLevelItem(0)->text(1), QStringLiteral("Ready"));
    EXPECT_EQ(device.ControlMode, dcmIdle);
    EXPECT_EQ(device.FluidID, 8);

    Find<TRtColorPickCombo>("RtColorPickComboDeviceColor")->SetActiveColor(0xFFFF0000);
    EXPECT_EQ(Find<QLabel>("LabelDeviceColor")->text(), QStringLiteral("00000255"));
    // A second Apply keeps the same worker and the same lamp and only recolours it.
    Apply();
    EXPECT_EQ(Device(QStringLiteral("COMX")).ThreadMFC, device.ThreadMFC);
    EXPECT_EQ(window->DeviceLamp(QStringLiteral("COMX")), lamp) << "no second lamp";
    EXPECT_EQ(lamp->FalseColor(), QColor(0xFF, 0x00, 0x00));
}

TEST_F(ConfigureTest, AirIsShownForGasZeroNeverTheHeader)
{
    // The program is cleared before gas 0 is stored.
    SetProgram(QStringLiteral("COMX"), QString());
    TDeviceInfo device = Device(QStringLiteral("COMX"));
    device.FluidID = 0;
    ASSERT_TRUE(StoreDevice(device));
    Focus(QStringLiteral("COMX"));
    // An index above 0 shows that gas 0 is a real entry, not the header.
    ASSERT_GT(Gases()->currentIndex(), 0);
    EXPECT_TRUE(Gases()->currentText().startsWith(QStringLiteral("Air ")));
}

TEST_F(ConfigureTest, FullScaleAndResultingFlowInTheUsersUnit)
{
    Focus(QStringLiteral("COMX")); // 50 SCCM
    ChooseGas(0);
    Units()->setCurrentIndex(3); // 20 °C, 1.01325 bar
    Apply();
    EXPECT_NEAR(Find<TRtDoubleEdit>("RtDoubleEditDevMaxFlow")->Value(), 49.1615, 1e-4);
    EXPECT_NEAR(Find<TRtDoubleEdit>("RtDoubleEditDirectControlMaxFlow")->Value(), 49.1615, 1e-4);
    Find<TRtDoubleEdit>("RtDoubleEditSegmentFlow")->SetValue(50);
    // A segment flow of 50 is half the 49.1615 ml/min full scale, giving 24.58075, which Number
    // reads from the grouped label.
    EXPECT_NEAR(Number(Find<QLabel>("LabelResultingFlowinSpecifiedUnit")->text()), 24.58, 0.001);
    EXPECT_TRUE(Find<QLabel>("LabelResultingFlowinSpecifiedUnit")->text().endsWith(QStringLiteral(" ml/min")));

    Units()->setCurrentIndex(1);
    Apply();
    // 50 SCCM of the gas table's air (28.85064 g/mol) in g/min.
    EXPECT_NEAR(Find<TRtDoubleEdit>("RtDoubleEditDevMaxFlow")->Value(), 0.0591952 * 28.85064 / 28.9647, 1e-6);
    EXPECT_EQ(Find<QLabel>("LabelSpecifiedFlowUnit")->text(), QStringLiteral("g/min"));

    Focus(QStringLiteral("COMY"));
    // COMY's own unit is shown when it is focused, and COMX's grams return when COMX is focused
    // again.
    EXPECT_EQ(Units()->currentIndex(), -1) << "COMY's unit is volumetric: grams must not carry over to it";
    Focus(QStringLiteral("COMX"));
    EXPECT_EQ(Units()->currentIndex(), 1);
}

// The significant digits of a shown number: "0.059 212 3" has 6.
int SignificantDigits(const QString& text)
{
    // Keeps only the digits and drops leading zeros, so "0.059 212 3" becomes 592123. Trailing
    // zeros still count.
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return int(digits.size());
}

TEST_F(ConfigureTest, FlowsShowTheDigitsThatMatterAndAZeroReferencePressureIsRefused)
{
    Focus(QStringLiteral("COMX")); // 50 SCCM
    ChooseGas(0);
    Units()->setCurrentIndex(3); // 20 °C, 1.01325 bar
    Apply();
    for (const char* maxFlow : {"RtDoubleEditDevMaxFlow", "RtDoubleEditDirectControlMaxFlow"}) {
        auto* edit = Find<TRtDoubleEdit>(maxFlow);
        EXPECT_EQ(edit->text(), QStringLiteral("49.1615")) << maxFlow;
        // The edit shows six significant digits while Value() keeps the full double.
        EXPECT_NE(edit->Value(), 49.1615) << maxFlow << ": the value keeps every digit";
    }
    Find<TRtDoubleEdit>("RtDoubleEditSegmentFlow")->SetValue(50);
    // 100/3 has endless decimals, so its label must be cut to six digits like the segment one.
    Find<TRtDoubleEdit>("RtDoubleEditDirectControlDesiredFlow")->SetValue(100.0 / 3);
    for (const char* result : {"LabelResultingFlowinSpecifiedUnit", "LabelDirectControlResultingFlow"}) {
        const QString text = Find<QLabel>(result)->text();
        EXPECT_EQ(SignificantDigits(text.section(QLatin1Char(' '), 0, -2)), 6) << text.toStdString();
    }

    // A reference pressure of 0 has no volume: "Apply" says so and changes nothing.
    const TDeviceInfo before = Device(QStringLiteral("COMX"));
    // SetValue puts 0 straight into the field, without typing.
    Find<TRtDoubleEdit>("EditFlowUnitPressureBar")->SetValue(0);
    Apply();
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("A reference pressure of 0 bar is outside 0.001 to 1000 bar.")});
    EXPECT_EQ(Device(QStringLiteral("COMX")).FlowUnitUser.Pressure_BarA, before.FlowUnitUser.Pressure_BarA);
    // The shown maximum flow is unchanged, so nothing was recomputed with the refused pressure.
    EXPECT_EQ(Find<TRtDoubleEdit>("RtDoubleEditDevMaxFlow")->text(), QStringLiteral("49.1615"));
}

TEST_F(ConfigureTest, ReferenceConditionsAGasCannotHaveAreRefusedAndTheDeviceKeepsItsUnit)
{
    Focus(QStringLiteral("COMX")); // 50 SCCM
    ChooseGas(0);
    Units()->setCurrentIndex(3); // 20 °C, 1.01325 bar
    Apply();
    ASSERT_TRUE(prompts.Messages.isEmpty());
    auto* temperature = Find<TRtDoubleEdit>("EditFlowUnitTemperatureC");
    auto* pressure = Find<TRtDoubleEdit>("EditFlowUnitPressureBar");
    const auto type = [](TRtDoubleEdit* field, const char* text) {
        // Clearing first and typing raw keys leaves the field holding exactly the typed text, even
        // when Apply then rejects it.
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
    };
    struct Case { const char* temperature; const char* pressure; const char* reason; };
    const Case cases[] = {
        {"-300", "1.01325", "A reference temperature of -300 ºC is at or below absolute zero (-273.15 ºC)."},
        {"-273.15", "1.01325", "A reference temperature of -273.15 ºC is at or below absolute zero (-273.15 ºC)."},
        {"900000", "1.01325", "A reference temperature of 900000 ºC is above 1000 ºC."},
        {"20", "1E-300", "A reference pressure of 1E-300 bar is outside 0.001 to 1000 bar."},
        {"20", "5000", "A reference pressure of 5000 bar is outside 0.001 to 1000 bar."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.temperature) + " ºC, " + c.pressure + " bar");
        prompts.Messages.clear();
        type(temperature, c.temperature);
        type(pressure, c.pressure);
        Apply();
        EXPECT_EQ(prompts.Messages, QStringList{QString::fromUtf8(c.reason)});
        // After each refusal the device keeps 20 °C and 1.01325 bar, and the read-out stays at
        // 49.1615.
        EXPECT_EQ(temperature->text(), QString::fromLatin1(c.temperature)) << "the field keeps what was typed";
        const TGasFlowDetails unit = Device(QStringLiteral("COMX")).FlowUnitUser;
        EXPECT_EQ(unit.Temperature, 20);
        EXPECT_EQ(unit.Pressure_BarA, 1.01325);
        EXPECT_EQ(Find<TRtDoubleEdit>("RtDoubleEditDevMaxFlow")->text(), QStringLiteral("49.1615"));
    }
}

// A device that does not do what it was told stands out in the list, and
// stops standing out once it works again or is reset.
TEST_F(ConfigureTest, AnErrorRowIsColoured)
{
    Focus(QStringLiteral("COMX"));
    ChooseGas(0);
    Apply();
    QTreeWidgetItem* row = Devices()->findItems(QStringLiteral("COMX"), Qt::MatchExactly).first();
    // A row counts as marked if its status cell is bold or has any background set.
    const auto marked = [row] { return row->font(1).bold() || row->data(1, Qt::BackgroundRole).isValid(); };
    TDeviceInfo device = Device(QStringLiteral("COMX"));
    device.WorkerFault = QStringLiteral("COMX: no valid status in two passes in a row");
    // A non-empty WorkerFault shows "Error" in bold, on a background that differs from the list's
    // base colour.
    window->ShowDeviceState(device);
    EXPECT_EQ(row->text(1), QStringLiteral("Error"));
    EXPECT_TRUE(row->font(1).bold());
    EXPECT_NE(row->data(1, Qt::BackgroundRole).value<QBrush>().color(), Devices()->palette().base().color());

    device.WorkerFault.clear();
    window->ShowDeviceState(device);
    EXPECT_EQ(row->text(1), QStringLiteral("Ready"));
    EXPECT_FALSE(marked());

    device.WorkerFault = QStringLiteral("again");
    window->ShowDeviceState(device);
    // ShowAllDevicesUnknown drops the highlight even though a fault was shown just before.
    window->ShowAllDevicesUnknown();
    EXPECT_EQ(row->text(1), QStringLiteral("Unknown"));
    EXPECT_FALSE(marked());
}

// The second demonstration row stands in for a pump.
class PumpRowTest : public ConfigureTest {
protected:
    void BeforeWindow() override
    {
        // Set before the window is built, so COMY is shown as a pump with a 1000 µl syringe from
        // the start.
        TDeviceInfo& pump = DevicesLocal[1];
        pump.DevType = dtPump;
        pump.FlowUnitUser.Name = QStringLiteral("µl/min");
        pump.SyringeSizeuL = 1000;
        pump.MaxFlow_ulpm = 25000;
    }
};

TEST_F(PumpRowTest, AClickShowsTheDeviceOnce)
{
    Focus(QStringLiteral("COMX"));
    auto* log = Find<TLineView>("MemoMain");
    const auto lines = [log] {
        // Events are processed inside each count, so lines queued before the call are included.
        QCoreApplication::processEvents(); // lines are shown once the event loop turns
        return log->Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    };
    const qsizetype linesBefore = lines();
    const auto rows = Devices()->findItems(QStringLiteral("COMY"), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(Devices()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Devices()->visualItemRect(rows.first()).center());
    ASSERT_EQ(Devices()->currentItem(), rows.first());
    // One refresh logs the pump command for the segment flow and the one for
    // the direct setpoint, each once.
    EXPECT_EQ(lines() - linesBefore, 2) << log->Text().toStdString();
}

} // namespace
