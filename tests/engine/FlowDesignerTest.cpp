/*
 * Exercises the flow designer's helpers and its ApplyDesign entry point against the demonstration
 * devices set up by RunStartupSequence. The free functions convert between slider positions, shown
 * times and flows, and snap tiny typed flows. ApplyDesign turns a flow per port and a time into a
 * Step segment, written as a percent of that device's full scale, and inserts it into each
 * device's segment program or replaces the point already at that time. Each fixture test starts
 * from a fresh startup and clears DevicesLocal afterwards, so a program edited by one test never
 * reaches the next. RecordingPrompts collects any message box, which lets tests require that
 * refusals come back in the result instead.
 */
#include "app/Startup.h"
#include "devices/DeviceRegistry.h"
#include "engine/FlowDesigner.h"
#include "support/RecordingPrompts.h"

#include <gtest/gtest.h>

namespace {

// Slider positions count tenths of a minute, so a span of 31 minutes is (30 + 1) × 10 = 310, and
// 46 minutes is 460.
TEST(FlowDesigner, SlidersAndFieldsFollowEachOther)
{
    // Programs ending at 12.4 and 30 minutes: the slider spans 0 to 31 minutes.
    EXPECT_EQ(DesignerTimeSliderMaximum(30), 310);
    // Typing 45: one minute past it, at 45 minutes.
    EXPECT_EQ(DesignerTimeSliderMaximum(45), 460);
    EXPECT_EQ(DesignerTimeSliderPosition(45), 450);
    // 0.25 minutes is 2.5 tenths and the tie goes to the even 2; 0.35 gives 3.5, which goes to the
    // even 4.
    EXPECT_EQ(DesignerTimeSliderPosition(0.25), 2); // halves to the even neighbour
    EXPECT_EQ(DesignerTimeSliderPosition(0.35), 4);

    // A device of full scale 100 in its user unit.
    EXPECT_EQ(DesignedFlowFromSlider(100, 25, 100), 25);
    // A flow becomes its share of full scale times the slider range: 12.5 of 100 over 100 steps is
    // 12.5, a tie resolved to the even 12, while 13.5 goes to 14.
    EXPECT_EQ(DesignerSliderFromFlow(12.5, 100, 100), 12);
    EXPECT_EQ(DesignerSliderFromFlow(13.5, 100, 100), 14);
    // One step out of 100 on a device of full scale 50 is 50 / 100 = 0.5.
    EXPECT_EQ(DesignedFlowFromSlider(50, 1, 100), 0.5);
}

// The shown value is multiplied by the unit's length in minutes: 2.5 hours × 60 = 150, 0.5 days ×
// 1440 = 720.
TEST(FlowDesigner, TimesShownInTheTimeUnitAreMinutes)
{
    struct Case {
        const char* name;
        double shown, factor, minutes;
    };
    const Case cases[] = {
        {"minutes", 4.56, 1, 4.56},
        {"hours keep their fractions", 2.5, 60, 150},
        {"days", 0.5, 1440, 720},
        // 12.5 minutes shown in hours and read back from the field's digits.
        {"digits of a shown time land on its minute", 0.208333333333333, 60, 12.5},
    };
    // The last case multiplies to just below 12.5, yet EXPECT_EQ demands exactly 12.5, so
    // DesignerMinutes must round the product onto the minute rather than return it raw.
    for (const Case& c : cases)
        EXPECT_EQ(DesignerMinutes(c.shown, c.factor), c.minutes) << c.name;
}

TEST(FlowDesigner, TypedFlowsBelowTheSmallestStepSnap)
{
    struct Case {
        const char* name;
        double typed, fullScale, kept;
    };
    const Case cases[] = {
        {"below half the step: to 0", 0.004, 100, 0},
        {"above half the step: to the step", 0.007, 100, 0.01},
        {"exactly half the step: to the step", 0.005, 100, 0.01},
        {"the step itself", 0.01, 100, 0.01},
        {"zero", 0, 100, 0},
        {"an ordinary flow", 42.5, 100, 42.5},
        {"scaled with the full scale", 0.00004, 0.5, 0.00005},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, because the kept value is computed
    // from the full scale.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SnappedDesignedFlow(c.typed, c.fullScale), c.kept) << c.name;
}

// Fixture for ApplyDesign on the demonstration devices; a derived fixture adds its own devices
// after calling this SetUp.
class ApplyDesignTest : public ::testing::Test {
protected:
    void SetUp() override { RunStartupSequence(); }
    // Without this, devices added or stored by one test would remain for the next.
    void TearDown() override { DevicesLocal.clear(); }

    // Reads a port's current segment program; a missing port fails the test and yields an empty
    // program.
    static QString Program(const char* port)
    {
        TDeviceInfo device;
        EXPECT_TRUE(GetDeviceByPort(QString::fromLatin1(port), device));
        return device.SegmentProgram;
    }

    RecordingPrompts prompts;
};

// The demonstration devices: COMX full scale 50 ml/min, COMY 500 ml/min.
TEST_F(ApplyDesignTest, InsertsAStepAtTheTimeAsShownWithTheFlowAsPercent)
{
    // 12.5 of COMX's 50 and 125 of COMY's 500 are both 25 %, so both devices get the same step.
    // The time 4.56 is written as given, and the blank in the note becomes an underscore.
    const TDesignApplied applied =
        ApplyDesign({{QStringLiteral("COMX"), 12.5}, {QStringLiteral("COMY"), 125}}, 4.56, QStringLiteral("after purge"));

    EXPECT_EQ(applied.AppliedPorts, QStringList({QStringLiteral("COMX"), QStringLiteral("COMY")}));
    EXPECT_TRUE(applied.Refusals.isEmpty());
    EXPECT_EQ(applied.LogLines, QStringList({QStringLiteral("Design applied to COMX: 4.56 25 Step after_purge"),
                                             QStringLiteral("Design applied to COMY: 4.56 25 Step after_purge")}));
    // The step lands in time order: before COMX's first point at 10, and between COMY's points at
    // 4.5 and 8.
    EXPECT_TRUE(Program("COMX").startsWith(QStringLiteral("4.56 25 Step after_purge\r\n10 100 Ramp\r\n")));
    EXPECT_TRUE(Program("COMY").contains(QStringLiteral("\r\n4.5 30 Step\r\n4.56 25 Step after_purge\r\n8 0 Ramp")));
}

TEST_F(ApplyDesignTest, ReplacesTheSegmentAtThatTime)
{
    // 5 of 50 is 10 %. The point already at 12 is replaced, not duplicated, while its neighbours
    // at 10 and 12.5 stay.
    ApplyDesign({{QStringLiteral("COMX"), 5}}, 12, QString());
    EXPECT_TRUE(Program("COMX").contains(QStringLiteral("10 100 Ramp\r\n12 10 Step\r\n12.5 30 Ramp")));
}

TEST_F(ApplyDesignTest, ProgramsItWritesPassTheProgramCheck)
{
    // 0.00005 % of full scale: written as "5E-5", its "-" would make the
    // program unreadable.
    const TDesignApplied tiny = ApplyDesign({{QStringLiteral("COMX"), 50 * 5e-7}}, 1, QString());
    // 25e-6 ml/min of 50 is 0.00005 %, written out in decimals.
    EXPECT_EQ(tiny.LogLines, QStringList(QStringLiteral("Design applied to COMX: 1 0.00005 Step")));
    EXPECT_TRUE(Program("COMX").startsWith(QStringLiteral("1 0.00005 Step\r\n10 100 Ramp\r\n")));

    // A program the check refuses stays as it is, and says why in the
    // refusal instead of a box of its own.
    TDeviceInfo spoilt;
    ASSERT_TRUE(GetDeviceByPort(QStringLiteral("COMY"), spoilt));
    spoilt.SegmentProgram = QStringLiteral("0 10 Stop");
    ASSERT_TRUE(StoreDevice(spoilt));
    // StoreDevice put the rejected program in place, so this ApplyDesign runs against it.
    const TDesignApplied refused = ApplyDesign({{QStringLiteral("COMY"), 50}}, 1, QString());
    EXPECT_EQ(refused.Refusals, QStringList(QStringLiteral("Design not applied to COMY: Invalid S/R")));
    EXPECT_EQ(Program("COMY"), spoilt.SegmentProgram);
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();
}

// COM7: the prototype's water pump, 312.5 µl/min at most; COMX given
// nitrogen.
class PumpDesignTest : public ApplyDesignTest {
protected:
    // Adds the known device "2020465" as the pump on COM7 with fluid 1001, and gives COMX fluid 8,
    // on top of the demonstration devices.
    void SetUp() override
    {
        ApplyDesignTest::SetUp();
        TDeviceInfo pump;
        ASSERT_TRUE(FindKnownDevice(QStringLiteral("2020465"), pump));
        pump.COMPort = QStringLiteral("COM7");
        pump.FluidID = 1001;
        DevicesLocal << pump;
        DevicesLocal[IndexOfDevicePort(QStringLiteral("COMX"))].FluidID = 8;
    }
};

TEST_F(PumpDesignTest, ThePumpsFlowIsAShareOfItsMaximumDispenseRate)
{
    TDeviceInfo pump;
    ASSERT_TRUE(GetDeviceByPort(QStringLiteral("COM7"), pump));
    // For the pump, the designer's full scale is its maximum dispense rate rather than a gas flow.
    EXPECT_EQ(DesignerFullScale(pump), 312.5);

    // 31.25 of 312.5 is 10 %, inserted after the pump's first point at 0.
    const TDesignApplied applied = ApplyDesign({{QStringLiteral("COM7"), 31.25}}, 2, QString());
    EXPECT_EQ(applied.AppliedPorts, QStringList(QStringLiteral("COM7")));
    EXPECT_EQ(Program("COM7"), QStringLiteral("0 0 Step\r\n2 10 Step\r\n5 20 Ramp\r\n10 5 Ramp\r\n"));
}

TEST_F(PumpDesignTest, AHumidifiedMixtureShowsItsWaterAndHumidity)
{
    // 20 ml/min of nitrogen with a tenth of the pump's water: far more water
    // than the gas can carry.
    const QString wet = DesignedMixtureText({{QStringLiteral("COMX"), 20}, {QStringLiteral("COM7"), 31.25}});
    // With the pump's fluid present, the component list gains a water line, and a block lists per
    // temperature and pressure the most water the gas holds at 100 % RH.
    EXPECT_TRUE(wet.contains(QStringLiteral("       H2O   "))) << wet.toStdString();
    EXPECT_TRUE(wet.contains(QStringLiteral("  Mixture has fluid:\r\n    ºC      BarA  Max ppm/100%RH")))
        << wet.toStdString();
    EXPECT_TRUE(wet.contains(QStringLiteral("  water would condense\r\n"))) << wet.toStdString();

    const QString dry = DesignedMixtureText({{QStringLiteral("COMX"), 20}});
    // With nitrogen alone there is no fluid, so that block is left out.
    EXPECT_FALSE(dry.contains(QStringLiteral("Mixture has fluid"))) << dry.toStdString();
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();
}

// Each case must be refused before any program changes: a device without full scale, a negative
// time, and a flow above COMX's 50.
TEST_F(ApplyDesignTest, RefusesWhatNoProgramCouldHold)
{
    TDeviceInfo noScale;
    ASSERT_TRUE(GetDeviceByPort(QStringLiteral("COMY"), noScale));
    // A maximum of 0 counts as no full scale configured.
    noScale.FlowUnitUser.pGasFlowMax = 0;
    ASSERT_TRUE(StoreDevice(noScale));
    const QString before = Program("COMX");

    struct Case {
        const char* name;
        const char* port;
        double flow, minutes;
        const char* refusal;
    };
    const Case cases[] = {
        {"no full scale", "COMY", 10, 5, "Design not applied to COMY: no full scale configured"},
        {"time below 0", "COMX", 10, -1, "Design not applied to COMX: the time is below 0"},
        {"flow above full scale", "COMX", 60, 5, "Design not applied to COMX: the flow is outside 0 to full scale"},
    };
    for (const Case& c : cases) {
        const TDesignApplied applied = ApplyDesign({{QString::fromLatin1(c.port), c.flow}}, c.minutes, QString());
        EXPECT_EQ(applied.Refusals, QStringList(QString::fromLatin1(c.refusal))) << c.name;
        // Refusals are logged word for word, and no port is reported as applied.
        EXPECT_EQ(applied.LogLines, applied.Refusals) << c.name;
        EXPECT_TRUE(applied.AppliedPorts.isEmpty()) << c.name;
    }
    // Neither program changed after all three refusals.
    EXPECT_EQ(Program("COMX"), before);
    EXPECT_EQ(Program("COMY"), noScale.SegmentProgram);
}

} // namespace
