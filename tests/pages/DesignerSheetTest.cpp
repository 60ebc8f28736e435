/*
 * Drives the designer sheet against the global device list. Each test fills DevicesLocal with
 * demonstration devices, selects rows on the rig, builds the sheet's controls with
 * MixMakerComponentSetup and then moves sliders, reading back the edits, the mixture text and the
 * designed flows. The selection has to be made before the setup call, which builds one group per
 * selected device in the order they were selected.
 */
#include "devices/DeviceRegistry.h"
#include "engine/FlowDesigner.h"
#include "gas/GasList.h"
#include "rig/Rig.h"
#include "ui/ContextHelp.h"
#include "ui/pages/DesignerSheet.h"
#include "ui/widgets/DzHTMLText.h"
#include "ui/widgets/RtDoubleEdit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The demonstration devices: COMX (50 ml/min, program to 24 minutes) and
// COMY (500 ml/min, program to 8 minutes).
class DesignerSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Flow units and the gas list are set up before devices are added; DevicesLocal is cleared
        // so no test sees another's devices.
        InitializeStandardFlowUnits();
        InitializeGasList();
        DevicesLocal.clear();
        AddDemonstrationDevices();
        Select({QStringLiteral("COMY"), QStringLiteral("COMX")});
    }
    void TearDown() override { DevicesLocal.clear(); }

    // Declaration order matters: help refers to panel and the sheet to help and rig, so each is
    // built before what uses it.
    TDzHTMLText panel;
    TContextHelp help{&panel};
    TRig rig;
    TDesignerSheet sheet{help, rig};

    // The operator selects these rows, the first one focused.
    void Select(const QStringList& ports) { rig.SetSelection(ports, ports.first()); }

    template <typename Control>
    Control* Find(const QString& name) const
    {
        auto* control = sheet.findChild<Control*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        return control;
    }
    QString Mixture() const { return Find<QPlainTextEdit>(QStringLiteral("MemoMixDesigner"))->toPlainText(); }

    // COMX delivers nitrogen, as the Configure page sets it up.
    static void GiveNitrogen(const QString& port)
    {
        TDeviceInfo& device = DevicesLocal[IndexOfDevicePort(port)];
        device.FluidID = 8;
        device.FlowUnitDevice.GasMolarMass = 28.014;
        device.FlowUnitUser.GasMolarMass = 28.014;
    }
};

TEST_F(DesignerSheetTest, BuildsOneGroupPerSelectedDeviceAndReadsTheirPrograms)
{
    QSignalSpy timeChanged(&sheet, &TDesignerSheet::DesignTimeChanged);
    QSignalSpy applied(&sheet, &TDesignerSheet::ApplyClicked);
    sheet.MixMakerComponentSetup();

    QStringList titles;
    for (QGroupBox* group : sheet.findChild<QWidget*>(QStringLiteral("FlowPanelControls"))
                                ->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        titles << group->title();
    // Group order follows the selection, COMY first, not the order in which the devices were
    // added.
    EXPECT_EQ(titles, QStringList({QStringLiteral("COMY - Unconfigured - ml/min"),
                                   QStringLiteral("COMX - Unconfigured - ml/min")}));
    auto* timeSlider = sheet.findChild<QSlider*>(QStringLiteral("TrackBarDesignerTime"));
    // The time slider counts tenths of a minute: 250 is 25 minutes, and 120 below is 12 minutes.
    EXPECT_EQ(timeSlider->maximum(), 250);

    timeSlider->setValue(120); // 12 minutes: COMX holds 100 %, COMY is past its end at 0 %
    ASSERT_EQ(timeChanged.count(), 2); // as the controls were built, and now
    EXPECT_EQ(timeChanged.last().at(0).toDouble(), 12);
    EXPECT_EQ(sheet.findChild<QSlider*>(QStringLiteral("TrackBarDesignerDynamic_COMX"))->value(), 100);
    // 100 % of COMX's 50 ml/min gives 50 in its edit.
    EXPECT_EQ(sheet.findChild<TRtDoubleEdit*>(QStringLiteral("DoubleEditDynamic_COMX"))->Value(), 50);
    EXPECT_EQ(sheet.findChild<TRtDoubleEdit*>(QStringLiteral("DoubleEditDynamic_COMY"))->Value(), 0);

    const QList<TDesignedFlow> flows = sheet.DesignedFlows();
    ASSERT_EQ(flows.size(), 2);
    // The second flow is COMX because the flows follow the selection order.
    EXPECT_EQ(flows[1].COMPort, QStringLiteral("COMX"));
    EXPECT_EQ(flows[1].Flow, 50);

    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("BitBtnDesignerApply")), Qt::LeftButton);
    EXPECT_EQ(applied.count(), 1);
}

TEST_F(DesignerSheetTest, TheMixtureFollowsEverySliderAndSaysWhenTheProgramsReplaceAFlow)
{
    GiveNitrogen(QStringLiteral("COMX"));
    Select({QStringLiteral("COMX")});
    sheet.MixMakerComponentSetup(); // at 0 minutes COMX's ramp is at 0 %
    auto* replaced = Find<QLabel>(QStringLiteral("LabelDesignerReplaced"));

    // Wherever the pointer is: half of 50 ml/min, at 25 °C as measured.
    Find<QSlider>(QStringLiteral("TrackBarDesignerDynamic_COMX"))->setValue(50);
    // A slider at 50 is half of COMX's 50 ml/min, hence 25.0.
    EXPECT_TRUE(Mixture().contains(QStringLiteral("      25.0   ml/min           25ºC"))) << Mixture().toStdString();

    struct Step {
        const char* name;
        int timeSlider;
        const char* said;
        const char* flowLine;
    };
    // At 12 minutes the program's value replaces the hand-set 25 and the label names COMX; at 13
    // minutes the flow is 15.0, 30 % of 50, and the label is empty because no hand-set flow is
    // left to replace.
    const Step steps[] = {
        {"the program replaces the flow set by hand", 120,
         "Flows set by hand replaced by the programmed flows at 12 m: COMX", "      50.0   ml/min           25ºC"},
        {"a new time replaces no hand's flow", 130, "", "      15.0   ml/min           25ºC"},
    };
    auto* timeSlider = Find<QSlider>(QStringLiteral("TrackBarDesignerTime"));
    for (const Step& step : steps) {
        timeSlider->setValue(step.timeSlider);
        EXPECT_EQ(replaced->text(), QString::fromUtf8(step.said)) << step.name;
        EXPECT_TRUE(Mixture().contains(QString::fromUtf8(step.flowLine))) << step.name << Mixture().toStdString();
    }
}

TEST_F(DesignerSheetTest, ThePumpDosesAShareOfItsMaximumDispenseRate)
{
    BuildKnownDevices();
    TDeviceInfo pump;
    // The pump comes from the known-device table by its serial and is placed on COM7.
    ASSERT_TRUE(FindKnownDevice(QStringLiteral("2020465"), pump));
    pump.COMPort = QStringLiteral("COM7");
    pump.FluidID = 1001;
    DevicesLocal << pump;
    GiveNitrogen(QStringLiteral("COMX"));
    Select({QStringLiteral("COMX"), QStringLiteral("COM7")});
    sheet.MixMakerComponentSetup();

    EXPECT_EQ(Find<QGroupBox>(QStringLiteral("GroupBoxDesignerDynamic_COM7"))->title(),
              QStringLiteral("COM7 - Pump - µl/min"));
    Find<QSlider>(QStringLiteral("TrackBarDesignerDynamic_COMX"))->setValue(40);
    Find<QSlider>(QStringLiteral("TrackBarDesignerDynamic_COM7"))->setValue(10);
    // A slider at 10 gives 31.25, a tenth of 312.5 µl/min, which is the maximum dispense rate this
    // expectation implies.
    EXPECT_EQ(Find<TRtDoubleEdit>(QStringLiteral("DoubleEditDynamic_COM7"))->Value(), 31.25);
    EXPECT_TRUE(Mixture().contains(QStringLiteral("       H2O   "))) << Mixture().toStdString();
    EXPECT_TRUE(Mixture().contains(QStringLiteral("Mixture has fluid:"))) << Mixture().toStdString();
    const QList<TDesignedFlow> flows = sheet.DesignedFlows();
    ASSERT_EQ(flows.size(), 2);
    // DesignedFlows reports the pump's dose, in selection order after COMX.
    EXPECT_EQ(flows[1].Flow, 31.25);
}

} // namespace
