/*
 * Checks how a configuration page reaches a device record. ApplyConfiguration must refuse a page
 * with no fluid, start one worker per device and recolour its lamp. PageToDevice must take the
 * deviation band and hold time only as positive finite numbers, and pumps must take only the
 * syringe sizes they know. The fixture runs the startup sequence so DevicesLocal holds the
 * demonstration devices, and fills a page with argon in ml/min. Every test ends by terminating
 * threads through run control. Further cases check that list texts follow the record's worker,
 * reading and fault state, and that PageChangesDosing flags only page fields that alter what a
 * device doses.
 */
#include "FakeViews.h"

#include "app/Startup.h"
#include "engine/DataLog.h"
#include "engine/DeviceConfiguration.h"
#include "engine/EngineTick.h"
#include "engine/RunControl.h"
#include "mfc/MFCThread.h"
#include "pump/PSD4.h"
#include "pump/PSD4Thread.h"
#include "support/RecordingPrompts.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

class DeviceConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DevicesLocal is rebuilt here, so each test starts from the same demonstration devices
        // whatever an earlier test wrote into them.
        RunStartupSequence();
        page.FluidChosen = true;
        page.FluidID = 1; // argon
        page.FlowUnitName = QStringLiteral("ml/min");
        page.TemperatureC = 20;
        page.PressureBarA = 1.01325;
        page.DeviceName = QStringLiteral("Cathode side");
        page.Color = 0x80FF0000;
        page.DirectSetpoint = 25;
    }
    // Ends the workers that ApplyConfiguration or MakePump attached, including the pump thread
    // MakePump allocates.
    void TearDown() override { control.TerminateThreads(TRunControl::ShutdownTimeoutS); }

    // Returns a copy, read again at each call: a test sees what ApplyConfiguration wrote into
    // DevicesLocal, and changing the copy touches nothing.
    TDeviceInfo Device(int index) const { return DevicesLocal.at(index); }

    // A pump entry that is not a real instrument: its thread would connect to nothing.
    void MakePump(int index)
    {
        TDeviceInfo pump;
        // A failed ASSERT in this void helper returns from MakePump only; the calling test goes on
        // with the slot unchanged.
        ASSERT_TRUE(FindKnownDevice(QStringLiteral("2020465"), pump));
        // Keeps the replaced slot's port, so the record is still found under the same port.
        pump.COMPort = DevicesLocal.at(index).COMPort;
        pump.ThreadPump = new TPSD4Thread(QStringLiteral("Prototype"), nullptr); // freed by TerminateThreads
        // Sets the terminated flag on the side the GUI reads, as though this worker had already
        // ended.
        pump.ThreadPump->GUIIn.IsTerminated = true;
        DevicesLocal[index] = pump;
    }

    RecordingPrompts prompts;
    FakeWindow window;
    TEngineTick engine{window, window.dataLog};
    TRunControl control{window, engine, window.dataLog};
    TConfigurePage page;
};

} // namespace

TEST_F(DeviceConfigurationTest, RefusesWithoutAFluid)
{
    // Both device kinds are refused with a message naming the kind: "MFC" for slot 0, "Pump" for
    // slot 1 once MakePump has turned it into a pump.
    page.FluidChosen = false;
    ApplyConfiguration(Device(0), page, control, engine, window);
    MakePump(1);
    ApplyConfiguration(Device(1), page, control, engine, window);
    EXPECT_EQ(prompts.Messages,
              (QStringList{QStringLiteral("No fluid selected for MFC"), QStringLiteral("No fluid selected for Pump")}));
    // A refused page starts no worker and colours no lamp.
    EXPECT_FALSE(Device(0).ThreadMFC);
    EXPECT_TRUE(window.lampColours.isEmpty());
}

TEST_F(DeviceConfigurationTest, ApplyStartsTheWorkerOnceAndRecoloursItsLamp)
{
    // Cleared first, so the expectation that it is set again proves ApplyConfiguration asked for a
    // new header.
    engine.DataHeaderPending = false;
    ApplyConfiguration(Device(0), page, control, engine, window);
    const TDeviceInfo configured = Device(0);
    ASSERT_TRUE(configured.ThreadMFC);
    EXPECT_TRUE(configured.ThreadMFC->Simulated);
    EXPECT_EQ(configured.ControlMode, dcmIdle);
    EXPECT_EQ(configured.FluidID, 1);
    EXPECT_EQ(configured.NameRole, QStringLiteral("Cathode side"));
    EXPECT_EQ(configured.Setpoint_gui, 25);
    // FluidID 1 gives both the user and the device flow unit the molar mass 39.95 and the name
    // "Ar".
    EXPECT_EQ(configured.FlowUnitUser.GasMolarMass, 39.95);
    EXPECT_EQ(configured.FlowUnitDevice.GasMolarMass, 39.95);
    EXPECT_EQ(configured.FlowUnitUser.GasName, QStringLiteral("Ar"));
    EXPECT_EQ(configured.FlowUnitUser.GasFlowType, gfuVolumetric);
    EXPECT_EQ(configured.FlowUnitUser.Temperature, 20);
    EXPECT_EQ(window.lampColours.size(), 1);
    // Lamp colours are keyed by the device's COM port.
    EXPECT_EQ(window.lampColours.value(configured.COMPort), 0x80FF0000u);
    EXPECT_TRUE(engine.DataHeaderPending);
    EXPECT_EQ(window.refreshed.last(), QStringLiteral("COMX"));

    // A second apply with a new colour and grams chosen must reuse the worker and recolour the
    // same lamp, not add one.
    page.Color = 0xFF0000FF;
    page.GramsChosen = true;
    page.FlowUnitName = QStringLiteral("g/min");
    ApplyConfiguration(Device(0), page, control, engine, window);
    EXPECT_EQ(window.lampColours.size(), 1) << "one lamp, coloured again";
    EXPECT_EQ(Device(0).ThreadMFC, configured.ThreadMFC) << "no second worker";
    EXPECT_EQ(window.lampColours.value(configured.COMPort), 0xFF0000FFu);
    EXPECT_EQ(Device(0).FlowUnitUser.GasFlowType, gfuGrams);
}

TEST_F(DeviceConfigurationTest, DeviationBandAndHoldTimeAreTakenOnlyAsPositiveNumbers)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    // Each case gives the page values and the values expected on the record afterwards. The record
    // starts at band 3 and hold 20, so a rejected value shows as that earlier value: band 0 leaves
    // 3, hold -5 leaves 20, and NaN or infinity leave the earlier value.
    const struct {
        const char* name;
        double band, hold;
        double takenBand, takenHold;
    } cases[] = {
        {"both taken", 2, 10, 2, 10},
        {"no band at all", 0, 10, 3, 10},
        {"negative hold", 2, -5, 2, 20},
        {"not numbers", NaN, NaN, 3, 20},
        {"infinite", std::numeric_limits<double>::infinity(), 10, 3, 10},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so one case's accepted values cannot hide the next case's
        // rejection.
        TDeviceInfo device = Device(0);
        device.DeviationBand_pct = 3;
        device.DeviationHold_s = 20;
        page.DeviationBand_pct = c.band;
        page.DeviationHold_s = c.hold;
        // Only the local copy is written; DevicesLocal stays untouched between cases.
        PageToDevice(page, device, window);
        EXPECT_EQ(device.DeviationBand_pct, c.takenBand) << c.name;
        EXPECT_EQ(device.DeviationHold_s, c.takenHold) << c.name;
    }
}

TEST_F(DeviceConfigurationTest, TheHeaderAfterApplyNamesTheDevicesUnitAndGas)
{
    ApplyConfiguration(Device(1), page, control, engine, window);
    const QStringList header = DataTableColumns(DevicesLocal);
    EXPECT_TRUE(header.at(2).endsWith(QStringLiteral("      Undefined |          ml/min | ")));
    EXPECT_TRUE(header.at(3).endsWith(QStringLiteral("      Undefined |              Ar | ")));
}

TEST_F(DeviceConfigurationTest, PumpTakesOnlyKnownSyringes)
{
    MakePump(1);
    // A pump fluid id: the pump gets molar mass 10.0 for it, and the log names the id chosen.
    page.FluidID = 1001;
    page.SyringeSizeuL = 1000;
    ApplyConfiguration(Device(1), page, control, engine, window);
    EXPECT_EQ(Device(1).SyringeSizeuL, 1000);
    // A 1000 µL syringe sets the maximum flow to 25000 for this pump.
    EXPECT_EQ(Device(1).MaxFlow_ulpm, 25000);
    EXPECT_EQ(Device(1).FluidID, 1001);
    EXPECT_EQ(Device(1).FlowUnitUser.GasMolarMass, 10.0);
    EXPECT_TRUE(window.log.contains(QStringLiteral("Selected G(fluid)ID:1001")));

    // 300 µL is not a size this pump takes. One prompt reports it, the syringe and maximum flow
    // keep 1000 and 25000, and the rest of the page, such as the name, is still applied.
    page.SyringeSizeuL = 300;
    page.DeviceName = QStringLiteral("Humidifier");
    ApplyConfiguration(Device(1), page, control, engine, window);
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Invalid syringe volume, value ignored")});
    EXPECT_EQ(Device(1).SyringeSizeuL, 1000);
    EXPECT_EQ(Device(1).MaxFlow_ulpm, 25000);
    EXPECT_EQ(Device(1).NameRole, QStringLiteral("Humidifier")) << "the rest is applied";
}

TEST_F(DeviceConfigurationTest, ListTextsFollowTheRecord)
{
    TDeviceInfo device = Device(0);
    // A record with no worker reads "Unknown".
    EXPECT_EQ(DeviceStateText(device), QStringLiteral("Unknown"));
    TMFCThread thread;
    device.ThreadMFC = &thread;
    // Until the first reading, whatever the mode.
    device.ControlMode = dcmSegment;
    EXPECT_EQ(DeviceStateText(device), QStringLiteral("Connecting"));
    // Any reading time counts as a first reading; from here the mode decides the text unless a
    // fault is set.
    thread.GUIIn.DeviceStatus.DataTime = 46311.375;
    const struct { tDeviceControlMode mode; const char* text; } states[] = {
        {dcmSegment, "Segment"}, {dcmDirect, "Direct"}, {dcmIdle, "Ready"}};
    for (const auto& state : states) {
        device.ControlMode = state.mode;
        EXPECT_EQ(DeviceStateText(device), QString::fromLatin1(state.text));
        // A worker fault set on the record turns any mode's text to "Error"; clearing it brings
        // the mode back.
        device.WorkerFault = QStringLiteral("COM7: no valid status in two passes in a row");
        EXPECT_EQ(DeviceStateText(device), QStringLiteral("Error")) << "a fault wins over the mode";
        device.WorkerFault.clear();
    }

    // A pump fault wins over both.
    TDeviceInfo pump = Device(1);
    TPSD4Thread pumpThread(QStringLiteral("Pump"), nullptr);
    pump.ThreadPump = &pumpThread;
    pump.ControlMode = dcmDirect;
    // An unconnected pump reads "Connecting" even in direct mode.
    EXPECT_EQ(DeviceStateText(pump), QStringLiteral("Connecting"));
    pumpThread.GUIIn.Fault = QStringLiteral("Ready, Syringe overload");
    EXPECT_EQ(DeviceStateText(pump), QStringLiteral("Error"));
    // Connected, the pump still reads "Error" while its fault text is set; only clearing it gives
    // "Direct".
    pumpThread.GUIIn.Connected = true;
    EXPECT_EQ(DeviceStateText(pump), QStringLiteral("Error"));
    pumpThread.GUIIn.Fault.clear();
    EXPECT_EQ(DeviceStateText(pump), QStringLiteral("Direct"));
    // The type label and the gas name are joined by a colon, and an unknown fluid id gives
    // "Undefined".
    device.DevType = dtMFCB;
    device.FluidID = 8;
    EXPECT_EQ(DeviceTypeAndGasText(device), QStringLiteral("MFC-B:N2"));
    device.FluidID = 999;
    EXPECT_EQ(DeviceTypeAndGasText(device), QStringLiteral("MFC-B:Undefined"));
}

TEST(PageChangesDosing, OnlyNameAndColourLeaveWhatTheDeviceDosesAlone)
{
    TDeviceInfo mfc;
    mfc.FluidID = 1;
    mfc.FlowUnitUser.Name = QStringLiteral("ml/min");
    mfc.FlowUnitUser.Temperature = 20;
    mfc.FlowUnitUser.Pressure_BarA = 1.01325;
    mfc.FlowUnitUser.GasFlowType = gfuVolumetric;
    TDeviceInfo pump;
    pump.DevType = dtPump;
    pump.FluidID = 1001;
    pump.SyringeSizeuL = 1000;
    pump.FluidTemperatureC = 21;
    // The page as "Apply" reads it for each device when nothing was touched.
    const auto pageOf = [](const TDeviceInfo& device) {
        TConfigurePage page;
        page.FluidChosen = true;
        page.FluidID = device.FluidID;
        page.FlowUnitName = device.FlowUnitUser.Name;
        page.TemperatureC = device.FlowUnitUser.Temperature;
        page.PressureBarA = device.FlowUnitUser.Pressure_BarA;
        page.GramsChosen = device.FlowUnitUser.GasFlowType == gfuGrams;
        page.SyringeSizeuL = device.SyringeSizeuL;
        page.FluidTemperatureC = device.FluidTemperatureC;
        return page;
    };

    const struct {
        const char* name;
        // A reference, so each case judges the very mfc or pump record built above; both outlive
        // the array.
        const TDeviceInfo& device;
        std::function<void(TConfigurePage&)> change;
        bool changes;
    } cases[] = {
        {"MFC untouched", mfc, [](TConfigurePage&) {}, false},
        {"MFC name, colour and direct setpoint", mfc,
         [](TConfigurePage& p) {
             p.DeviceName = QStringLiteral("Anode");
             p.Color = clRtRed;
             p.DirectSetpoint = 60;
         },
         false},
        {"MFC deviation band and hold time", mfc,
         [](TConfigurePage& p) {
             p.DeviationBand_pct = 2;
             p.DeviationHold_s = 10;
         },
         false},
        {"MFC gas", mfc, [](TConfigurePage& p) { p.FluidID = 8; }, true},
        {"MFC unit name", mfc, [](TConfigurePage& p) { p.FlowUnitName = QStringLiteral("sccm"); }, true},
        {"MFC reference temperature", mfc, [](TConfigurePage& p) { p.TemperatureC = 0; }, true},
        {"MFC reference pressure", mfc, [](TConfigurePage& p) { p.PressureBarA = 1; }, true},
        {"MFC grams", mfc, [](TConfigurePage& p) { p.GramsChosen = true; }, true},
        {"pump untouched", pump, [](TConfigurePage&) {}, false},
        {"pump syringe", pump, [](TConfigurePage& p) { p.SyringeSizeuL = 500; }, true},
        {"pump syringe it does not take", pump, [](TConfigurePage& p) { p.SyringeSizeuL = 300; }, false},
        {"pump fluid temperature", pump, [](TConfigurePage& p) { p.FluidTemperatureC = 40; }, true},
        {"pump fluid", pump, [](TConfigurePage& p) { p.FluidID = 1002; }, true},
        {"pump: the hidden flow unit does not count", pump, [](TConfigurePage& p) { p.GramsChosen = true; }, false},
    };
    for (const auto& c : cases) {
        TConfigurePage page = pageOf(c.device);
        c.change(page);
        // The expectations split the page in two: gas, unit, reference temperature and pressure,
        // grams, syringe, fluid temperature and fluid change dosing. Name, colour, direct
        // setpoint, deviation band and hold do not. For a pump, a syringe it refuses and the
        // flow-unit choice also do not count.
        EXPECT_EQ(PageChangesDosing(page, c.device), c.changes) << c.name;
    }
}
