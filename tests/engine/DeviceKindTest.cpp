/*
 * Registers an extra device kind in the kind table and checks that naming, configuration, ticking
 * and bringing to rest go through its TDeviceKind overrides, not the MFC or pump paths.
 * TFakeWorker is an exchange thread whose every pass copies the setpoint it was given into the
 * flow it reports. TFakeKind creates that worker, pushes direct setpoints to it from Serve, and
 * zeroes it in BringToRest while counting the calls. The fixture makes the first demonstration
 * device this kind, opens a data log in a temporary folder and holds the clock. RowOnceFlowing
 * ticks the engine until the worker reports a flow, then takes the next data row.
 */
#include "FakeViews.h"

#include "app/Startup.h"
#include "base/Clock.h"
#include "base/MainThreadWait.h"
#include "base/TextHelpers.h"
#include "base/WorkerThread.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceSearch.h"
#include "engine/DataLog.h"
#include "engine/DeviceConfiguration.h"
#include "engine/EngineTick.h"
#include "engine/RunControl.h"
#include "support/RecordingPrompts.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

namespace {

// A third kind of instrument, known to nothing but its own row: its worker
// follows its setpoint at once and rests when told to stop.
struct TFakeData {
    bool ToTerminate = false;
    bool IsTerminated = false;
    double Setpoint = 0;
    double Flow = 0;
};

// The exchange thread pairs ThreadIn/ThreadOut on the worker's side with GUIOut/GUIIn on the main
// side, all of type TFakeData.
class TFakeWorker final : public TExchangeThread<TFakeData> {
public:
    TFakeWorker() { Name = QStringLiteral("Fake worker"); }
    // Ends the worker thread before its data goes away.
    ~TFakeWorker() override { EndWorker(); }
    // Never reports itself as connecting, so the list shows the mode at once.
    bool Connecting() const override { return false; }

protected:
    void Pass() override
    {
        // The flow follows the setpoint in the same pass, so one pass after new orders the
        // reported flow equals them.
        ThreadOut.Flow = ThreadIn.Setpoint;
        // The stop request comes back as IsTerminated on the next pass, which is how the worker is
        // seen to have ended.
        ThreadOut.IsTerminated = ThreadIn.ToTerminate;
        PauseBetweenPasses(20);
    }
};

class TFakeKind final : public TDeviceKind {
public:
    QString InstrumentName() const override { return QStringLiteral("Fakery"); }
    QString KindName() const override { return QStringLiteral("fake"); }
    QString ListedAs() const override { return QStringLiteral("fake"); }
    tConfigureGroup ConfigureGroup() const override { return tConfigureGroup::Gas; }
    bool NeedsPortLock() const override { return false; }

    // The worker goes into the generic Worker slot, not ThreadMFC, and the optional argument is
    // ignored.
    void CreateWorker(TDeviceInfo& device, std::optional<double>) const override { device.Worker = new TFakeWorker; }
    void NoteStart(const TDeviceInfo&) const override {}
    void BringToRest(const TDeviceInfo& device) const override
    {
        // Counted on a mutable member because the override is const; the test expects exactly one
        // call per stop.
        ++restOrders;
        // Only the GUI-side setpoint is zeroed here; NewOrders is not called.
        Worker(device).GUIOut.Setpoint = 0;
    }
    QString NotConfirmedAtRest() const override { return QStringLiteral(" kept faking"); }
    // Sends orders only in direct mode and only when the record's setpoint differs from the last
    // one sent, so an unchanged setpoint costs no exchange. It returns the flow the worker last
    // handed over, which becomes the device's value in the data row.
    double Serve(TKindTick&, int index) const override
    {
        const TDeviceInfo& device = DevicesLocal.at(index);
        TFakeWorker& worker = Worker(device);
        if (device.ControlMode == dcmDirect && worker.GUIOut.Setpoint != device.Setpoint_pct) {
            worker.GUIOut.Setpoint = device.Setpoint_pct;
            worker.NewOrders();
        }
        return worker.GUIIn.Flow;
    }

    // The cast relies on the Worker slot holding a TFakeWorker, which only CreateWorker puts
    // there.
    static TFakeWorker& Worker(const TDeviceInfo& device) { return *static_cast<TFakeWorker*>(device.Worker); }
    mutable int restOrders = 0;
};

// The type value just past the demonstration MFC, registered below under this number.
const auto FakeType = tDeviceType(dtMFCDemo + 1);

// The engine and run control on the demonstration devices, the first of
// them turned into the fake kind.
class DeviceKindTest : public ::testing::Test {
protected:
    // Registered once for the whole suite with the label "Fake-1" and a star marker; kind is a
    // static member, so the registered pointer stays valid for every test.
    static void SetUpTestSuite() { RegisterDeviceKind(FakeType, {QStringLiteral("Fake-1"), tChartMarker::Star, &kind}); }

    void SetUp() override
    {
        RunStartupSequence();
        // Set after the startup sequence, which rebuilds DevicesLocal.
        DevicesLocal[0].DevType = FakeType;
        page.FluidChosen = true;
        page.FluidID = 1; // argon
        page.FlowUnitName = QStringLiteral("ml/min");
        page.TemperatureC = 20;
        page.PressureBarA = 1.01325;
        page.DeviceName = QStringLiteral("Faked");
        // An answer queued for an input prompt before the data log file is ensured.
        prompts.InputAnswers.enqueue(QStringLiteral("run"));
        ASSERT_TRUE(window.dataLog.FlowDataLogFileEnsure(false));
    }
    void TearDown() override { control.TerminateThreads(TRunControl::ShutdownTimeoutS); }

    TDeviceInfo Device() const { return DevicesLocal.at(0); }

    // Ticks until the worker has taken its orders, then once more for the
    // next data row; that row.
    QString RowOnceFlowing(double flow)
    {
        // Each poll ticks the engine, so Serve can pass the setpoint on and pick up the worker's
        // flow; the wait gives up after 5000.
        const bool reached = WaitProcessingEvents(
            [&] {
                engine.Tick();
                return TFakeKind::Worker(Device()).GUIIn.Flow == flow;
            },
            5000);
        EXPECT_TRUE(reached) << "the worker never flowed " << flow;
        // Three seconds ahead, so the next tick is due to write a row.
        clock.AdvanceSeconds(3);
        engine.Tick();
        // An empty string when no row has been written at all.
        return window.dataLines.isEmpty() ? QString() : window.dataLines.last();
    }

    static inline TFakeKind kind;
    TempFolder folder;
    TestClock clock;
    RecordingPrompts prompts;
    FakeWindow window;
    TEngineTick engine{window, window.dataLog};
    TRunControl control{window, engine, window.dataLog};
    TConfigurePage page;
};

} // namespace

TEST_F(DeviceKindTest, AThirdKindIsNamedByItsRow)
{
    // The label is the port followed by the kind's row label in brackets.
    EXPECT_EQ(DeviceLabel(Device()), QStringLiteral("COMX (Fake-1)"));
    EXPECT_EQ(DeviceInstrumentName(FakeType), QStringLiteral("Fakery"));
    EXPECT_EQ(DeviceKindRow(FakeType).Marker, tChartMarker::Star);
    // The search line starts with the port padded to eight characters, then the ListedAs text.
    EXPECT_EQ(FoundDeviceLine(QStringLiteral("COM9"), Device()).left(14), QStringLiteral("COM9    fake  "));
    EXPECT_TRUE(DosesGas(FakeType));
    EXPECT_TRUE(DeviceKinds().contains(&kind));
}

TEST_F(DeviceKindTest, AThirdKindIsConfiguredTickedAndBroughtToRest)
{
    ASSERT_TRUE(ApplyConfiguration(Device(), page, control, engine, window));
    // The kind's own CreateWorker ran, and nothing was made as a flow controller.
    ASSERT_TRUE(Device().Worker) << "its own worker, created by its kind";
    EXPECT_TRUE(HasWorkerThread(Device()));
    EXPECT_FALSE(Device().ThreadMFC) << "not driven as a flow controller";

    // Starts COMX in direct mode at setpoint 40.
    ASSERT_TRUE(control.StartDevices({{QStringLiteral("COMX"), dcmDirect, 40}}));
    // The second demonstration device has no worker, so its column holds the no-reading value.
    const QString noReading = DataRowValueColumn(TEngineTick::NoReading);
    const QString flowing = RowOnceFlowing(40);
    EXPECT_EQ(flowing, DataRowTimeColumn(Now()) + DataRowValueColumn(40) + noReading)
        << "its served value reaches the data row";
    EXPECT_EQ(window.states.value(QStringLiteral("COMX")), QStringLiteral("Direct"));

    // Stopping must call BringToRest exactly once and bring the reported flow to 0 in the next
    // row.
    control.StopDevices({QStringLiteral("COMX")});
    EXPECT_EQ(kind.restOrders, 1);
    const QString resting = RowOnceFlowing(0);
    EXPECT_EQ(resting, DataRowTimeColumn(Now()) + DataRowValueColumn(0) + noReading);

    // Terminating succeeds because the worker echoes the stop request, and afterwards the device
    // has no worker thread.
    EXPECT_TRUE(control.TerminateThreads(TRunControl::ShutdownTimeoutS)) << "its worker ended at rest";
    EXPECT_FALSE(HasWorkerThread(Device()));
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'\n').toStdString();
}
