/*
 * Tests run control's buttons (start, apply, stop, reset) and its thread bookkeeping on the
 * demonstration devices that RunStartupSequence loads: COMX at index 0 and COMY at index 1. A
 * recording window, recording prompts and a test clock stand in for the user and the time. Worker
 * threads are created but never started, so nothing runs them. Each test sets a thread's
 * GUIIn.IsTerminated itself, as a worker would once at rest. Start and apply need a chosen data
 * log file, so those tests call ChooseLogFile first.
 */
#include "FakeViews.h"

#include "base/Clock.h"
#include "app/Startup.h"
#include "engine/DataLog.h"
#include "engine/EngineTick.h"
#include "engine/RunControl.h"
#include "mfc/MFCThread.h"
#include "pump/PSD4.h"
#include "pump/PSD4Thread.h"
#include "support/RecordingPrompts.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

namespace {

// Run control on the demonstration devices with a recording window. Threads
// are created but never started, so their exchange records are the test's.
class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override { RunStartupSequence(); }
    void TearDown() override
    {
        // Marks every remaining worker as at rest, so the TerminateThreads call below frees them
        // at once. Otherwise it would wait out its limit and log a timeout, as
        // ResetFreesAThreadThatNeverReports shows.
        for (TDeviceInfo& device : DevicesLocal) {
            if (device.ThreadMFC)
                device.ThreadMFC->GUIIn.IsTerminated = true;
            if (device.ThreadPump)
                device.ThreadPump->GUIIn.IsTerminated = true;
        }
        // One second at most; this frees the thread objects that Configure and ConfigurePump
        // allocate.
        control.TerminateThreads(1);
    }

    void ChooseLogFile()
    {
        // The answer that the data log's input prompt will take as the file name.
        prompts.InputAnswers.enqueue(QStringLiteral("run"));
        ASSERT_TRUE(dataLog.FlowDataLogFileEnsure(false));
    }

    TMFCThread* Configure(int index, tDeviceControlMode mode = dcmIdle)
    {
        // Giving a device a worker thread is what makes it configured. A device without one is
        // skipped or named as unconfigured.
        auto* thread = new TMFCThread; // freed by TerminateThreads
        DevicesLocal[index].ThreadMFC = thread;
        DevicesLocal[index].ControlMode = mode;
        return thread;
    }

    TPSD4Thread* ConfigurePump(int index)
    {
        auto* thread = new TPSD4Thread(QStringLiteral("Pump"), nullptr); // freed by TerminateThreads
        // Pump threads live in ThreadPump, not ThreadMFC, and the pump starts under direct
        // control.
        DevicesLocal[index].DevType = dtPump;
        DevicesLocal[index].ThreadPump = thread;
        DevicesLocal[index].ControlMode = dcmDirect;
        return thread;
    }

    TempFolder folder;
    TestClock clock;
    RecordingPrompts prompts;
    // Declared before engine and control, and members are built in declaration order, so the
    // window and its dataLog exist when both are constructed.
    FakeWindow window;
    TDataLog& dataLog = window.dataLog;
    TEngineTick engine{window, window.dataLog};
    TRunControl control{window, engine, window.dataLog};
};

} // namespace

TEST_F(RunControlTest, StartRefusesWithoutALogFile)
{
    // Configured and idle, but no log file is chosen yet.
    Configure(0);
    window.selected = {QStringLiteral("COMX")};
    control.ButtonSegmentProgramStartClick();
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("No data log file chosen, segment program not started.")});
    EXPECT_EQ(DevicesLocal[0].ControlMode, dcmIdle);
    // The graph clock is left unset when start is refused.
    EXPECT_EQ(engine.GraphTimeZero, 0);

    control.ButtonApplyFlowClick();
    // Apply refuses for the same reason, with its own wording.
    EXPECT_EQ(prompts.Messages.last(), QStringLiteral("No data log file chosen, flow not applied."));
}

TEST_F(RunControlTest, StartWithNothingSelectedOnlyStartsTheGraphClock)
{
    ChooseLogFile();
    control.ButtonSegmentProgramStartClick();
    // With nothing selected, start still sets the graph's time zero to the current clock.
    EXPECT_EQ(engine.GraphTimeZero, clock.Now());
    EXPECT_TRUE(window.refreshed.isEmpty());
    const double zero = engine.GraphTimeZero;
    clock.AdvanceSeconds(60);
    control.ButtonSegmentProgramStartClick();
    // The second start, 60 s later, leaves the time zero from the first.
    EXPECT_EQ(engine.GraphTimeZero, zero) << "set once for the whole run";
}

TEST_F(RunControlTest, StartRestartsAProgramAndSkipsUnconfiguredDevices)
{
    ChooseLogFile();
    Configure(0, dcmSegment);
    // An older start time (0.01 before now), which start must replace.
    DevicesLocal[0].FlowStartTime = clock.Now() - 0.01;
    // A plotted point for COMX, which a restart must clear.
    window.flowPoints[QStringLiteral("COMX")].append({1, 2});
    window.selected = {QStringLiteral("COMX"), QStringLiteral("COMY")};
    control.ButtonSegmentProgramStartClick();

    EXPECT_EQ(DevicesLocal[0].ControlMode, dcmSegment);
    EXPECT_EQ(DevicesLocal[0].FlowStartTime, clock.Now());
    EXPECT_TRUE(window.flowPoints[QStringLiteral("COMX")].isEmpty());
    // COMY keeps the mode the startup gave it and gets no log line or refresh, because it has no
    // worker thread.
    EXPECT_EQ(DevicesLocal[1].ControlMode, dcmDirect) << "COMY has no thread";
    EXPECT_EQ(window.log.filter(QStringLiteral("Start segment program for ")).size(), 1);
    EXPECT_EQ(window.refreshed, QStringList{QStringLiteral("COMX")});
}

TEST_F(RunControlTest, ApplyKeepsTheStartOfDirectControl)
{
    ChooseLogFile();
    // Already under direct control, so apply only changes the setpoint.
    TMFCThread* thread = Configure(0, dcmDirect);
    const double started = clock.Now() - 0.5;
    DevicesLocal[0].FlowStartTime = started;
    DevicesLocal[0].Setpoint_gui = 35;
    window.selected = {QStringLiteral("COMX")};
    control.ButtonApplyFlowClick();
    EXPECT_EQ(DevicesLocal[0].Setpoint_pct, 35);
    // Apply keeps the original start time of direct control, whereas start resets it.
    EXPECT_EQ(DevicesLocal[0].FlowStartTime, started);
    EXPECT_TRUE(window.log.contains(QStringLiteral("Set device:Virtual Demo to flow:35 %")));
    EXPECT_EQ(window.log.last(), QStringLiteral("Device:Virtual Demo flow(gui):35 %"));
    // Apply only sets the device record; the engine is never ticked here, so the thread's own
    // setpoint stays 0.
    EXPECT_EQ(thread->GUIOut.DeviceStatus.Setpoint_pct, 0) << "the engine hands it over at its next tick";
}

TEST_F(RunControlTest, ApplyNamesTheUnconfiguredDevice)
{
    ChooseLogFile();
    // Idle, so apply must switch it to direct control and set its start time.
    Configure(0, dcmIdle);
    DevicesLocal[0].Setpoint_gui = 20;
    // The refusal names the device by its NameRole.
    DevicesLocal[1].NameRole = QStringLiteral("Anode side");
    window.selected = {QStringLiteral("COMX"), QStringLiteral("COMY")};
    control.ButtonApplyFlowClick();
    EXPECT_EQ(DevicesLocal[0].ControlMode, dcmDirect);
    EXPECT_EQ(DevicesLocal[0].FlowStartTime, clock.Now());
    EXPECT_EQ(DevicesLocal[0].Setpoint_pct, 20);
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Cannot apply to unconfigured device: Anode side")});
    // Apply also starts the graph clock when the start button never did.
    EXPECT_EQ(engine.GraphTimeZero, clock.Now());
}

TEST_F(RunControlTest, TypedSetpointBelongsToTheFocusedDevice)
{
    window.focused = QStringLiteral("COMY");
    // The typed value goes to the focused device (COMY, index 1), not to the selected ones.
    control.DesiredFlowChanged(42);
    EXPECT_EQ(DevicesLocal[1].Setpoint_gui, 42);
    EXPECT_EQ(DevicesLocal[0].Setpoint_gui, 0);
}

TEST_F(RunControlTest, StopIdlesThePumpWithItsStopCommand)
{
    TPSD4Thread* pump = ConfigurePump(1);
    DevicesLocal[1].Setpoint_pct = 60;
    // A dosing command and setpoint that stop must replace.
    pump->GUIOut.Command = QStringLiteral("gIV6000A24000OV8A0GR");
    pump->GUIOut.Setpoint = 0.6;
    TMFCThread* mfc = Configure(0, dcmSegment);
    mfc->GUIOut.DeviceStatus.Setpoint_pct = 30;
    window.selected = {QStringLiteral("COMX"), QStringLiteral("COMY")};
    control.ButtonSegmentProgramStopClick();

    // The pump is idled by giving it the "TR" command with a zero setpoint. The MFC is idled by a
    // zero setpoint alone.
    EXPECT_EQ(pump->GUIOut.Command, QStringLiteral("TR"));
    EXPECT_EQ(pump->GUIOut.Setpoint, 0);
    EXPECT_EQ(mfc->GUIOut.DeviceStatus.Setpoint_pct, 0);
    for (const TDeviceInfo& device : DevicesLocal) {
        EXPECT_EQ(device.ControlMode, dcmIdle);
        EXPECT_EQ(device.Setpoint_pct, 0);
    }
    // Unlike start and apply, stop asks for no log file.
    EXPECT_TRUE(prompts.Messages.isEmpty()) << "stopping needs no log file";
}

TEST_F(RunControlTest, ResetWithoutThreadsUnconfiguresAtOnce)
{
    // The only queued answer: the devices carry programs, so reset asks once before erasing them.
    prompts.YesNoAnswers.enqueue(true); // the demonstration devices' programs go
    control.Resetsoftware1Click();
    EXPECT_TRUE(window.log.filter(QStringLiteral("Waiting for threads")).isEmpty());
    EXPECT_TRUE(window.log.filter(QStringLiteral("Timeout")).isEmpty());
    EXPECT_TRUE(window.log.contains(QStringLiteral("All threads terminated, marking devices unconfigured")));
    for (const TDeviceInfo& device : DevicesLocal) {
        EXPECT_FALSE(HasWorkerThread(device));
        EXPECT_EQ(device.FluidID, 0);
        EXPECT_TRUE(device.SegmentProgram.isEmpty());
    }
    // Afterwards every device is shown as unknown once and the graph is cleared once, but the
    // window is not put into shutdown.
    EXPECT_EQ(window.unknownMarks, 1);
    EXPECT_EQ(window.graphClears, 1);
    EXPECT_FALSE(window.shuttingDown);
}

TEST_F(RunControlTest, ResetAsksFirstNamingWhatEachDeviceLoses)
{
    TMFCThread* running = Configure(0, dcmSegment);
    DevicesLocal[0].FluidID = 0; // Air
    // Two lines separated by CRLF, counted as 2 segments in the question below. COMY's one line is
    // named in the singular.
    DevicesLocal[0].SegmentProgram = QStringLiteral("0 0 Step\r\n5 50 Ramp");
    DevicesLocal[1].SegmentProgram = QStringLiteral("1 20 Step");
    prompts.YesNoAnswers.enqueue(false);
    control.Resetsoftware1Click();
    EXPECT_EQ(prompts.Questions,
              QStringList{QStringLiteral("1 device is running: COMX (MFC). Stop it and reset?\n"
                                         "Every device must then be configured again; erased are:\n"
                                         "COMX (MFC): gas Air, segment program of 2 segments\n"
                                         "COMY (MFC): segment program of 1 segment")});
    // Answering no leaves the worker, its mode and the other device's program untouched.
    EXPECT_EQ(window.unknownMarks, 0) << "no: nothing is reset";
    EXPECT_TRUE(HasWorkerThread(DevicesLocal[0]));
    EXPECT_EQ(DevicesLocal[0].ControlMode, dcmSegment);
    EXPECT_FALSE(DevicesLocal[1].SegmentProgram.isEmpty());

    prompts.Questions.clear();
    // Without this, the reset would wait for a worker that is never started.
    running->GUIIn.IsTerminated = true; // as the worker reports once at rest
    prompts.YesNoAnswers.enqueue(true);
    control.Resetsoftware1Click();
    EXPECT_EQ(prompts.Questions.size(), 1);
    EXPECT_EQ(window.unknownMarks, 1);
    EXPECT_FALSE(HasWorkerThread(DevicesLocal[0]));
    EXPECT_TRUE(DevicesLocal[1].SegmentProgram.isEmpty());

    // Nothing left to lose: nothing to ask.
    prompts.Questions.clear();
    // No program, gas or worker remains, so reset goes ahead without a question, yet it still
    // marks the devices unknown.
    control.Resetsoftware1Click();
    EXPECT_TRUE(prompts.Questions.isEmpty());
    EXPECT_EQ(window.unknownMarks, 2);
}

TEST_F(RunControlTest, ResetFreesAThreadThatNeverReports)
{
    Configure(0);
    // COMY's worker reports rest at once, while COMX's never does.
    TMFCThread* stopping = Configure(1);
    stopping->GUIIn.IsTerminated = true;
    control.TerminateThreads(1.2);

    EXPECT_TRUE(window.log.contains(QStringLiteral("Active threads: 1")));
    // The wait polls repeatedly, so at least two progress lines appear within 1.2 s, each counting
    // 1 of 1 active.
    EXPECT_GE(window.log.filter(QStringLiteral("Waiting for threads to stop. Active threads: 1/1")).size(), 2);
    EXPECT_TRUE(window.log.contains(QStringLiteral("Timeout: 1 thread(s) did not stop within 1.2 s, forcing termination")));
    // Both threads are freed even though one never reported.
    EXPECT_FALSE(HasWorkerThread(DevicesLocal[0]));
    EXPECT_FALSE(HasWorkerThread(DevicesLocal[1]));
    EXPECT_EQ(control.ActiveThreadCount(), 0);
}

TEST_F(RunControlTest, CountsAndMarksEveryKindOfThread)
{
    TMFCThread* mfc = Configure(0);
    TPSD4Thread* pump = ConfigurePump(1);
    EXPECT_EQ(control.ActiveThreadCount(), 2);
    control.MarkThreadsToStop();
    EXPECT_TRUE(mfc->GUIOut.ToTerminate);
    EXPECT_TRUE(pump->GUIOut.ToTerminate);
    pump->GUIIn.IsTerminated = true;
    // A worker that has reported rest no longer counts as active.
    EXPECT_EQ(control.ActiveThreadCount(), 1);
    // A copy of COMX, carrying its existing worker pointer.
    TDeviceInfo configured = DevicesLocal[0];
    EXPECT_FALSE(control.StartDeviceThread(configured)) << "a device has one worker at most";
}
