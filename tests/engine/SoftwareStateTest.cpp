/*
 * Tests that a saved software state survives the JSON file form and loads back onto the devices.
 * The state holds each device's configure page, segment program and control mode, plus the time
 * unit and splitter layout. Each test builds a fake window, an engine and a run control that share
 * the window's data log, with a configure page filled in by SetUp. Loading matches saved devices
 * to local ones by serial and lists the saved devices that match none in `unplaced`. It is refused
 * while a device runs, and a start problem comes back as text rather than a message box.
 */
#include "FakeViews.h"

#include "app/Startup.h"
#include "engine/DataLog.h"
#include "engine/EngineTick.h"
#include "engine/RunControl.h"
#include "engine/SoftwareState.h"
#include "support/RecordingPrompts.h"

#include <gtest/gtest.h>

namespace {

class SoftwareStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Puts DevicesLocal into its start state before the page is filled, so Device(0) (COMX)
        // and Device(1) (COMY) exist for every test.
        RunStartupSequence();
        page.FluidChosen = true;
        page.FluidID = 1; // argon
        page.FlowUnitName = QStringLiteral("g/min");
        page.GramsChosen = true;
        page.DeviceName = QStringLiteral("Anode side");
        page.Color = 0x80123456;
        page.DirectSetpoint = 40;
        page.DeviationBand_pct = 7.5;
        page.DeviationHold_s = 45;
    }
    // Stops the worker threads a test started, within TRunControl::ShutdownTimeoutS, before the
    // fixture's window and engine are destroyed.
    void TearDown() override { control.TerminateThreads(TRunControl::ShutdownTimeoutS); }

    // Returns by value, so edits to the result reach the device list only through StoreDevice, as
    // the tests below do.
    TDeviceInfo Device(int index) const { return DevicesLocal.at(index); }

    // Through the file form, as the operator's save and load go.
    TSoftwareState RoundTrip(const TSoftwareState& state)
    {
        TSoftwareState read;
        QString error;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. On a failed parse the error is printed and `read` comes back default-constructed,
        // since a failing parse leaves its target untouched.
        EXPECT_TRUE(SoftwareStateFromJson(SoftwareStateToJson(state), read, error)) << error.toStdString();
        return read;
    }

    RecordingPrompts prompts;
    FakeWindow window;
    // Members are built in declaration order, so the window exists before the engine and run
    // control that hold references to it. They are destroyed in reverse order, so control goes
    // first.
    TEngineTick engine{window, window.dataLog};
    TRunControl control{window, engine, window.dataLog};
    TConfigurePage page;
    // LoadSoftwareState adds a "name (serial N)" line here for each saved device with no local
    // match.
    QStringList unplaced;
};

} // namespace

TEST_F(SoftwareStateTest, SaveResetLoadGivesTheSameDevicesProgramsAndUnits)
{
    // Only COMY is configured, so after the load COMY must have a worker and COMX must not.
    ApplyConfiguration(Device(1), page, control, engine, window);
    TDeviceInfo edited = Device(0);
    // COMX gets an edited program without being configured, to show that programs of idle devices
    // are saved too.
    edited.SegmentProgram = QStringLiteral("0 10 Step\n5 60 Ramp\n");
    StoreDevice(edited);
    TSoftwareState saved = CaptureSoftwareState(DevicesLocal);
    saved.TimeUnit = QStringLiteral("HOUR");
    // The explicit length 3 keeps the zero byte that a C-string constructor would stop at, so the
    // layout must round-trip as raw bytes.
    saved.SplitterLayout = {QByteArray("\x00\x01\xff", 3)};

    // Resetting and restarting means anything the checks below find can only come from the file.
    control.ResetDevices();
    RunStartupSequence(); // the programs as a fresh start has them
    const TSoftwareState read = RoundTrip(saved);
    EXPECT_EQ(read.TimeUnit, QStringLiteral("HOUR"));
    EXPECT_EQ(read.SplitterLayout, saved.SplitterLayout);
    // ASSERT, because if the load were refused the checks below would only read the reset devices.
    ASSERT_TRUE(LoadSoftwareState(read, control, engine, window, unplaced));

    EXPECT_TRUE(unplaced.isEmpty());
    EXPECT_FALSE(HasWorkerThread(Device(0))) << "never configured, so not started";
    EXPECT_EQ(Device(0).SegmentProgram, edited.SegmentProgram);
    const TDeviceInfo loaded = Device(1);
    ASSERT_TRUE(loaded.ThreadMFC) << "configured as Apply does";
    EXPECT_EQ(loaded.ControlMode, dcmIdle);
    EXPECT_EQ(loaded.FluidID, 1);
    EXPECT_EQ(loaded.FlowUnitUser.GasFlowType, gfuGrams);
    EXPECT_EQ(loaded.FlowUnitUser.Name, QStringLiteral("g/min"));
    EXPECT_EQ(loaded.NameRole, QStringLiteral("Anode side"));
    EXPECT_EQ(loaded.Color, 0x80123456u);
    EXPECT_EQ(loaded.Setpoint_gui, 40);
    EXPECT_EQ(loaded.DeviationBand_pct, 7.5);
    EXPECT_EQ(loaded.DeviationHold_s, 45);
    // The lamp keyed by the device's port takes the saved colour as well as the device record.
    EXPECT_EQ(window.lampColours.value(loaded.COMPort), 0x80123456u);
}

TEST_F(SoftwareStateTest, AnotherRigsStateIsMappedBySerialAndTheRestReported)
{
    TSoftwareState other;
    // No local device has this serial, so it is reported and nothing is applied for it.
    TSavedDevice elsewhere{QStringLiteral("555000"), page, QStringLiteral("0 1 Step")};
    elsewhere.Page.DeviceName = QStringLiteral("Oxygen line");
    // "123456" is COMX's serial and part of COMY's: only the exact one matches.
    TSavedDevice here{QStringLiteral("1234567"), page, QStringLiteral("0 5 Step")};
    other.Devices = {elsewhere, here};
    const QString comxProgram = Device(0).SegmentProgram;

    // Goes through the file form first, as a state from another rig would arrive.
    ASSERT_TRUE(LoadSoftwareState(RoundTrip(other), control, engine, window, unplaced));
    // The report line combines the saved page's device name with the serial in parentheses.
    EXPECT_EQ(unplaced, QStringList{QStringLiteral("Oxygen line (serial 555000)")});
    EXPECT_TRUE(Device(1).ThreadMFC);
    EXPECT_EQ(Device(1).SegmentProgram, QStringLiteral("0 5 Step"));
    // COMX's serial is a prefix of the saved one, yet COMX stays unconfigured with its own
    // program.
    EXPECT_FALSE(Device(0).ThreadMFC);
    EXPECT_EQ(Device(0).SegmentProgram, comxProgram);
}

TEST_F(SoftwareStateTest, LoadingIsRefusedWhileADeviceRuns)
{
    ApplyConfiguration(Device(0), page, control, engine, window);
    TDeviceInfo running = Device(0);
    running.ControlMode = dcmDirect;
    StoreDevice(running);
    // Captured while COMX runs in direct mode. The rename is the change a successful load would
    // apply.
    TSoftwareState state = CaptureSoftwareState(DevicesLocal);
    state.Devices[0].Page.DeviceName = QStringLiteral("Changed");

    // The refusal applies nothing: the old name stays and the device is not stopped.
    EXPECT_FALSE(LoadSoftwareState(state, control, engine, window, unplaced));
    EXPECT_EQ(Device(0).NameRole, QStringLiteral("Anode side"));
    EXPECT_EQ(Device(0).ControlMode, dcmDirect) << "left running";
}

TEST_F(SoftwareStateTest, FilesThisProgramCannotReadAreRefused)
{
    // Each malformed input must fail with a message and leave the target state as it was, so a bad
    // file cannot half-overwrite the current state.
    const struct {
        const char* name;
        QByteArray json;
    } cases[] = {
        {"not JSON", "setup"},
        {"no version", R"({"devices": []})"},
        {"later version", R"({"version": 2, "devices": []})"},
        {"a list, not an object", "[1, 2]"},
    };
    for (const auto& c : cases) {
        TSoftwareState state;
        // A value that differs from the default, so any partial write by a failing parse would
        // show.
        state.TimeUnit = QStringLiteral("DAY");
        QString error;
        EXPECT_FALSE(SoftwareStateFromJson(c.json, state, error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(state.TimeUnit, QStringLiteral("DAY")) << c.name << ": left untouched";
    }
}

TEST_F(SoftwareStateTest, ControlModesAreKeptAndAFileWithoutThemIsIdle)
{
    ApplyConfiguration(Device(0), page, control, engine, window);
    ApplyConfiguration(Device(1), page, control, engine, window);
    TDeviceInfo direct = Device(0);
    direct.ControlMode = dcmDirect;
    direct.Setpoint_pct = 62.5;
    StoreDevice(direct);
    TDeviceInfo segment = Device(1);
    segment.ControlMode = dcmSegment;
    segment.Setpoint_pct = 30; // a program's current setpoint is not the state's
    StoreDevice(segment);

    // Direct mode keeps its setpoint through the round trip. Segment mode saves 0, because its
    // setpoint comes from the program.
    const TSoftwareState read = RoundTrip(CaptureSoftwareState(DevicesLocal));
    ASSERT_EQ(read.Devices.size(), 2);
    EXPECT_EQ(read.Devices[0].ControlMode, dcmDirect);
    EXPECT_EQ(read.Devices[0].Setpoint_pct, 62.5);
    EXPECT_EQ(read.Devices[1].ControlMode, dcmSegment);
    EXPECT_EQ(read.Devices[1].Setpoint_pct, 0);

    control.ResetDevices();
    // After ResetDevices no worker exists, so the captured mode is idle.
    EXPECT_EQ(RoundTrip(CaptureSoftwareState(DevicesLocal)).Devices[0].ControlMode, dcmIdle)
        << "a device without its worker runs nothing";

    TSoftwareState older;
    QString error;
    // A version 1 file with no control-mode key still loads, and its device defaults to idle.
    ASSERT_TRUE(SoftwareStateFromJson(R"({"version": 1, "devices": [{"serial": "123456", "segmentProgram": ""}]})",
                                      older, error));
    ASSERT_EQ(older.Devices.size(), 1);
    EXPECT_EQ(older.Devices[0].ControlMode, dcmIdle);
}

TEST_F(SoftwareStateTest, AStateThatCannotBeStartedIsNamed)
{
    const struct {
        const char* name;
        QString program;
        tDeviceControlMode mode;
        double setpoint;
        QString problem;
    } cases[] = {
        {"valid", QStringLiteral("0 10 Step\r\n5 60 Ramp"), dcmSegment, 0, QString()},
        {"empty program", QString(), dcmIdle, 0, QString()},
        {"times that decrease", QStringLiteral("5 50 Step\r\n3 20 Ramp"), dcmIdle, 0,
         QStringLiteral("Line (serial 1): Program times must not decrease (line 2).")},
        {"setpoint out of bounds", QStringLiteral("5 120 Step"), dcmSegment, 0,
         QStringLiteral("Line (serial 1): Setpoint out of bounds:120")},
        {"direct setpoint above 100", QString(), dcmDirect, 101,
         QStringLiteral("Line (serial 1): direct setpoint 101 % is outside 0-100")},
    };
    for (const auto& c : cases) {
        TSoftwareState state;
        TSavedDevice device{QStringLiteral("1"), page, c.program};
        device.Page.DeviceName = QStringLiteral("Line");
        device.ControlMode = c.mode;
        device.Setpoint_pct = c.setpoint;
        state.Devices = {device};
        // An empty result means the state can start. Otherwise the text names the device as "name
        // (serial N)" followed by the reason, e.g. the second line of "5 50 Step / 3 20 Ramp" goes
        // back in time.
        EXPECT_EQ(SoftwareStateStartProblem(state), c.problem) << c.name;
    }
    // RecordingPrompts collects any message box, so an empty list shows the check only returns
    // text.
    EXPECT_TRUE(prompts.Messages.isEmpty()) << "no box: the problem is the caller's to tell";
}
