/*
 * Drives the real window through its File menu. It checks that a saved software state brings back,
 * after a reset, a configured device, a stored program, the chosen time scale and the splitter's
 * sizes, and that loading is refused while any device runs. A second fixture records an
 * interrupted run beside a log and leaves the virtual controller on COM6 flowing, then checks how
 * OfferResumeOfInterruptedRun restarts it. Whether the resume sends a factory restore depends on
 * whether the serial number and the selected gas at the port still match the record. Every dialog
 * answer is queued on prompts before the action that asks for it.
 */
#include "WindowFixture.h"

#include "base/Clock.h"
#include "base/MainThreadWait.h"
#include "engine/RunState.h"
#include "gas/FlowUnits.h"
#include "mfc/AlicatMFC.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

namespace {

class SoftwareStateWindowTest : public WindowFixture {
protected:
    // Lives in the fixture's temporary folder, so each test starts with no saved state.
    QString StateFile() const { return folder.Path() + QStringLiteral("/setup.json"); }
};

} // namespace

TEST_F(SoftwareStateWindowTest, SaveResetLoadFromTheFileMenu)
{
    // COMY gets fluid 1 and a predefined unit, and the click on BitBtn6 applies them; the device
    // must then have its ThreadMFC.
    Focus(QStringLiteral("COMY"));
    ChooseFluid("ComboBoxDeviceFluid", 1);
    Find<QComboBox>("ComboBoxFlowUnitPredefined")->setCurrentIndex(3); // ml/min at 20 °C
    QTest::mouseClick(Find<QPushButton>("BitBtn6"), Qt::LeftButton);
    ASSERT_TRUE(Device(QStringLiteral("COMY")).ThreadMFC);
    // Stored straight into the registry rather than typed in the window.
    SetProgram(QStringLiteral("COMX"), QStringLiteral("0 20 Step\n3 70 Ramp\n"));
    Find<QAction>("Hour1")->trigger();
    auto* splitter = Find<QSplitter>("SplitterTop");
    // The splitter may adjust the sizes it is asked for, so the expected value is what it reports
    // after setting them.
    splitter->setSizes({150, 500});
    const QList<int> sizes = splitter->sizes();

    // A file dialog takes the next queued answer, so the path must be queued before the action
    // that opens the dialog.
    prompts.FileAnswers.enqueue(StateFile());
    Find<QAction>("Savesoftwarestate1")->trigger();
    prompts.YesNoAnswers.enqueue(true); // the gases and programs go
    Find<QAction>("Resetsoftware1")->trigger();
    // The reset stops COMY's thread. The program, the time scale and the splitter are then changed
    // so that every value the load brings back differs from what is shown.
    ASSERT_FALSE(Device(QStringLiteral("COMY")).ThreadMFC);
    SetProgram(QStringLiteral("COMX"), QStringLiteral("0 0 Step\n"));
    Find<QAction>("Minute1")->trigger();
    splitter->setSizes({400, 250});

    prompts.FileAnswers.enqueue(StateFile());
    Find<QAction>("Loadsoftwarestate1")->trigger();
    const TDeviceInfo loaded = Device(QStringLiteral("COMY"));
    EXPECT_TRUE(loaded.ThreadMFC);
    EXPECT_EQ(loaded.FluidID, 1);
    EXPECT_EQ(loaded.FlowUnitUser.Name, QStringLiteral("ml/min"));
    EXPECT_EQ(loaded.FlowUnitUser.Temperature, 20);
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, QStringLiteral("0 20 Step\n3 70 Ramp\n"));
    EXPECT_TRUE(Find<QAction>("Hour1")->isChecked());
    EXPECT_EQ(splitter->sizes(), sizes);
    // No message box was raised during save, reset or load.
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();
}

TEST_F(SoftwareStateWindowTest, LoadIsRefusedWhileADeviceRuns)
{
    // Saved while nothing runs, so a valid file exists for the load to refuse.
    prompts.FileAnswers.enqueue(StateFile());
    Find<QAction>("Savesoftwarestate1")->trigger();
    Focus(QStringLiteral("COMX"));
    ChooseFluid("ComboBoxDeviceFluid", 1);
    QTest::mouseClick(Find<QPushButton>("BitBtn6"), Qt::LeftButton);
    TDeviceInfo running = Device(QStringLiteral("COMX"));
    // Direct control written into the registry is what counts as running here; the refused load
    // must leave this mode as it is.
    running.ControlMode = dcmDirect;
    StoreDevice(running);

    prompts.FileAnswers.enqueue(StateFile());
    Find<QAction>("Loadsoftwarestate1")->trigger();
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Stop all running devices before loading a software state.")});
    EXPECT_EQ(Device(QStringLiteral("COMX")).ControlMode, dcmDirect);
}

namespace {

// A run cut short ten minutes into its program, recorded beside its log,
// while its controller on COM6 goes on flowing the run's gas at the setpoint
// it was last given. The record also names an instrument this rig does not
// have, so the resume has a box to show.
class InterruptedRunWindowTest : public WindowFixture {
protected:
    // The controller is listed before the window is built, so the window finds it on COM6 when it
    // starts.
    void BeforeWindow() override { ListVirtualController(mfc, QStringLiteral("432389"), QStringLiteral("COM6")); }

    // The controller as the killed program left it: 20 000 counts of `gas`.
    void LeaveFlowing(int gas = 8)
    {
        // A driver of its own writes to the port, as the killed program would have.
        TAlicatMFC line;
        line.aPort.SetPort(QStringLiteral("COM6"));
        line.aPort.SetBaudRate(AlicatBaudRate);
        TAlicatData wish;
        // 31.25 % at 640 counts per percent gives the 20000 counts checked below.
        wish.Setpoint_pct = 31.25;
        wish.GasID = gas;
        line.ChangeGas(wish);
        ASSERT_TRUE(line.ApplySetpoint_pct(wish));
        ASSERT_EQ(mfc.Setpoint_counts(), 20000);
        // Clears what the controller has heard, so the checks see only the commands the resume
        // sends.
        mfc.ClearReceivedLines();
    }

    // Records two devices: 432389, which is served on COM6, and 999999, which no port serves. Only
    // the first is marked as running its segment program, started 600 s before the fixture clock's
    // now.
    void RecordRun() const
    {
        TConfigurePage page;
        page.FluidChosen = true;
        page.FluidID = 8; // N2, the controller's gas
        page.FlowUnitName = FlowUnitGramsPerMinute.Name;
        page.TemperatureC = FlowUnitGramsPerMinute.Temperature;
        page.PressureBarA = FlowUnitGramsPerMinute.Pressure_BarA;
        page.GramsChosen = true;
        TRunState state;
        state.DataLogFileName = folder.FilePath(QStringLiteral("Logs/run_2026-10-16-08.txt"));
        // 50 % from time 0 on is the 32000 counts the first test waits for at the controller.
        state.Setup.Devices = {{QStringLiteral("432389"), page, QStringLiteral("0 50 Step\r\n60 50 Step")},
                               {QStringLiteral("999999"), page, QStringLiteral("0 10 Step")}};
        state.Running = {{QStringLiteral("432389"), dcmSegment, DaysToDateTime(Now()).addSecs(-600), 0}};
        QString error;
        // The record's name is derived from the log's name, so the removal check later in the file
        // uses the same log path.
        ASSERT_TRUE(WriteRunStateFile(RunStateFileName(state.DataLogFileName), state, error)) << error.toStdString();
    }

    VirtualMFC mfc;
};

} // namespace

TEST_F(InterruptedRunWindowTest, TheRunGoesOnBeforeAnyBoxAndTheFlowingControllerIsNotRestored)
{
    LeaveFlowing();
    RecordRun();
    // Answers yes to the offer to resume.
    prompts.YesNoAnswers.enqueue(true);
    bool runningAtTheBox = false;
    // While the single box is open, the hook waits up to 10 s, once only, for COM6 to reach
    // segment mode at 32000 counts. This shows whether the run was restarted before the box
    // appeared.
    prompts.WhileMessageOpen = [&](const QString&) {
        if (!runningAtTheBox)
            runningAtTheBox = WaitProcessingEvents(
                [&] { return Device(QStringLiteral("COM6")).ControlMode == dcmSegment && mfc.Setpoint_counts() == 32000; },
                10000);
    };
    window->OfferResumeOfInterruptedRun();

    ASSERT_EQ(prompts.Messages.size(), 1) << prompts.Messages.join(u'|').toStdString();
    // The box is about 999999, the instrument the record names but the rig does not have.
    EXPECT_TRUE(prompts.Messages.first().startsWith(QStringLiteral("Not placed on this rig")));
    EXPECT_TRUE(runningAtTheBox) << "the program's setpoint reached the controller before the box";
    const QByteArrayList heard = mfc.ReceivedLines();
    // Either command would have disturbed the flowing controller, whose serial number and gas
    // match the record.
    EXPECT_FALSE(heard.contains("AFACTORY RESTORE ALL")) << heard.join(' ').toStdString();
    EXPECT_FALSE(heard.contains("A0")) << heard.join(' ').toStdString();
}

TEST_F(InterruptedRunWindowTest, AnotherInstrumentOrGasBehindThePortIsSetUpAfresh)
{
    struct Case {
        const char* name;
        QString serial;
        int gas;
    };
    // Each case breaks one match with the record: the serial number at the port, or the gas left
    // selected (1 instead of the recorded 8).
    const Case cases[] = {
        {"another controller on the port", QStringLiteral("521641"), 8},
        {"another gas selected at the controller", QStringLiteral("432389"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mfc.SetSerialNumber(c.serial);
        LeaveFlowing(c.gas);
        RecordRun();
        prompts.YesNoAnswers.enqueue(true);
        window->OfferResumeOfInterruptedRun();
        // A factory restore within 10 s shows that the instrument was set up again.
        EXPECT_TRUE(mfc.WaitForLine("AFACTORY RESTORE ALL", 10000)) << mfc.ReceivedLines().join(' ').toStdString();
        // Ends the resumed run before the next case; afterwards the record file must no longer
        // exist.
        window->RunControl().ResetDevices();
        EXPECT_FALSE(QFile::exists(RunStateFileName(folder.FilePath(QStringLiteral("Logs/run_2026-10-16-08.txt")))));
    }
}
