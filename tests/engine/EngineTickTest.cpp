/*
 * Tests TEngineTick one tick at a time on the two demonstration devices under a held clock. Worker
 * threads are never started: a test stands in for a worker by writing readings into GUIIn, then
 * checks what the engine wrote back into GUIOut, the data lines, the plotted points and the log.
 * The cases cover rows at most every three seconds, handling each reading once, readings that stop
 * and come back, segment programs for controllers and for the pump's half-minute staircase, and
 * status codes and faults told once when they change. They also cover pump wishes beyond reach and
 * saving the log at most once a minute. Threads are owned by the fixture's vectors; TearDown
 * clears the records' pointers to them.
 */
#include "FakeViews.h"

#include "app/Startup.h"
#include "engine/DataLog.h"
#include "engine/EngineTick.h"
#include "mfc/MFCThread.h"
#include "pump/PSD4.h"
#include "pump/PSD4Thread.h"
#include "pump/PumpSpeeds.h"
#include "segments/SegmentProgram.h"
#include "base/TextHelpers.h"
#include "support/RecordingPrompts.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The engine with the two demonstration devices, a held clock and a window
// that records. Threads are never started: the test plays their part by
// writing what a worker would have handed over into GUIIn.
class EngineTickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunStartupSequence();
        // With LastHandled at 0, any reading with a later time counts as new on the first tick.
        for (TDeviceInfo& device : DevicesLocal)
            device.LastHandled = 0;
    }
    void TearDown() override
    {
        for (TDeviceInfo& device : DevicesLocal) {
            // The threads belong to the vectors below and are freed with the fixture, so
            // DevicesLocal must not keep pointers to them.
            device.ThreadMFC = nullptr;
            device.ThreadPump = nullptr;
        }
    }

    // Gives the device a worker that has delivered one reading now.
    TMFCThread& AttachMFC(int index, double counts, double maxFlowgpm)
    {
        // Held through unique_ptr so a thread's address stays fixed when the vector grows.
        mfcThreads.push_back(std::make_unique<TMFCThread>());
        TMFCThread& thread = *mfcThreads.back();
        // Stamped with the held clock, so the next tick sees a reading it has not handled.
        thread.GUIIn.DeviceStatus.DataTime = clock.Now();
        thread.GUIIn.DeviceStatus.FlowRate_mass = counts;
        thread.GUIIn.DeviceStatus.MaxFlowgpm = maxFlowgpm;
        thread.GUIIn.ReadingCurrent = true;
        DevicesLocal[index].ThreadMFC = &thread;
        return thread;
    }

    // Makes the slot a pump with a 12.5 µL syringe and a maximum of 312.5 µL/min; later
    // calculations use these numbers.
    TPSD4Thread& AttachPump(int index)
    {
        pumpThreads.push_back(std::make_unique<TPSD4Thread>(QStringLiteral("Pump"), nullptr));
        TDeviceInfo& device = DevicesLocal[index];
        device.DevType = dtPump;
        device.SyringeSizeuL = 12.5;
        device.MaxFlow_ulpm = 312.5;
        device.ThreadPump = pumpThreads.back().get();
        return *pumpThreads.back();
    }

    TempFolder folder;
    TestClock clock;
    FakeWindow window;
    TDataLog& dataLog = window.dataLog;
    TEngineTick engine{window, window.dataLog};
    std::vector<std::unique_ptr<TMFCThread>> mfcThreads;
    std::vector<std::unique_ptr<TPSD4Thread>> pumpThreads;
};

QString Row(const FakeWindow& window)
{
    // Empty when no data line has been written.
    return window.dataLines.isEmpty() ? QString() : window.dataLines.last();
}

} // namespace

TEST_F(EngineTickTest, NoDevicesNoRow)
{
    DevicesLocal.clear();
    engine.Tick();
    EXPECT_TRUE(window.dataLines.isEmpty());
    // Even with no devices, a tick refreshes the segment table once but leaves the engine lamp
    // unlit.
    EXPECT_EQ(window.segmentTableRefreshes, 1);
    EXPECT_FALSE(window.engineLampLit);
}

TEST_F(EngineTickTest, UnconfiguredDevicesGiveQuestionMarksEveryThreeSeconds)
{
    engine.Tick();
    // The first row comes after a five-line header block.
    ASSERT_EQ(window.dataLines.size(), 6) << "header block, then the row";
    EXPECT_TRUE(window.dataLines.at(0).startsWith(QStringLiteral("---------------------+-")));
    EXPECT_EQ(Row(window), DataRowTimeColumn(clock.Now()) + DataRowValueColumn(TEngineTick::NoReading)
                               + DataRowValueColumn(TEngineTick::NoReading));
    EXPECT_TRUE(Row(window).endsWith(QStringLiteral("              ? |               ? | ")));

    // Two seconds after a row, no row is due; at 3.5 seconds one is, and the header is not
    // repeated.
    clock.AdvanceSeconds(2);
    engine.Tick();
    EXPECT_EQ(window.dataLines.size(), 6) << "no row before three seconds have passed";
    clock.AdvanceSeconds(1.5);
    engine.Tick();
    EXPECT_EQ(window.dataLines.size(), 7) << "a row, and no second header";

    // A pending header is written again before the next row: 7 + 5 + 1 = 13 lines.
    engine.DataHeaderPending = true;
    clock.AdvanceSeconds(3.5);
    engine.Tick();
    EXPECT_EQ(window.dataLines.size(), 13);
}

TEST_F(EngineTickTest, RowsStayThreeTicksApartWhileServingTakesTime)
{
    // Pauses the window takes run on the held clock, so serving appears to take time.
    window.clockDuringPauses = &clock;
    AttachMFC(0, 100, 1);
    AttachMFC(1, 100, 1);
    const double start = clock.Now();
    for (int second = 0; second < 12; ++second) {
        // Setting, not advancing, puts each tick on its whole-second beat whatever the previous
        // tick's pauses added.
        clock.Set(start + second / SecondsPerDay); // the timer's one-second beat
        for (const auto& thread : mfcThreads)
            thread->GUIIn.DeviceStatus.DataTime = clock.Now();
        engine.Tick();
    }
    ASSERT_GT(window.pausedMS, 0);
    // Twelve one-second ticks give rows at 0, 3, 6 and 9 s, after the five header lines.
    EXPECT_EQ(window.dataLines.size(), 5 + 4) << "rows at 0, 3, 6 and 9 s";
}

TEST_F(EngineTickTest, HandlesEachReadingOnce)
{
    DevicesLocal[0].ControlMode = dcmDirect;
    DevicesLocal[0].Setpoint_pct = 40;
    DevicesLocal[0].FluidID = 8;
    TMFCThread& thread = AttachMFC(0, 32000, 0.06);
    // The graph's time zero two minutes back makes the plotted x come out as 2.0 minutes.
    engine.GraphTimeZero = clock.Now() - 2.0 / MinutesPerDay;

    engine.Tick();
    EXPECT_EQ(thread.GUIOut.DeviceStatus.GasID, 8);
    EXPECT_EQ(thread.GUIOut.DeviceStatus.Setpoint_pct, 40);
    ASSERT_EQ(window.flowPoints[QStringLiteral("COMX")].size(), 1);
    EXPECT_NEAR(window.flowPoints[QStringLiteral("COMX")].at(0).x, 2.0, 1e-6);
    // These counts plot as 50 % for this reading.
    EXPECT_DOUBLE_EQ(window.flowPoints[QStringLiteral("COMX")].at(0).y, 50.0);
    EXPECT_EQ(DevicesLocal[0].LastHandled, thread.GUIIn.DeviceStatus.DataTime);
    // Half of 0.06 g/min of air, in ml/min at 25 °C and 1.01325 bar.
    EXPECT_NEAR(DevicesLocal[0].FlowUnitUser.GasFlowValue, 0.03 * 844.6628, 1e-4);
    EXPECT_TRUE(Row(window).contains(FormatFloatDecimals(DevicesLocal[0].FlowUnitUser.GasFlowValue, 1, 6)));

    DevicesLocal[0].Setpoint_pct = 70;
    // A row is due after 3.5 s, but the reading is the same one, so the new setpoint of 70 is not
    // sent and nothing new is plotted.
    clock.AdvanceSeconds(3.5);
    engine.Tick();
    EXPECT_EQ(thread.GUIOut.DeviceStatus.Setpoint_pct, 40) << "same reading: setpoint not rewritten";
    EXPECT_EQ(window.flowPoints[QStringLiteral("COMX")].size(), 1);
    // A row taken between two of the worker's passes holds the newest reading.
    EXPECT_EQ(Row(window), DataRowTimeColumn(clock.Now()) + DataRowValueColumn(DevicesLocal[0].FlowUnitUser.GasFlowValue)
                               + DataRowValueColumn(TEngineTick::NoReading));

    thread.GUIIn.DeviceStatus.DataTime = clock.Now();
    // A fresh reading from a worker marked terminated is ignored, so the setpoint stays at 40.
    thread.GUIIn.IsTerminated = true;
    engine.Tick();
    EXPECT_EQ(thread.GUIOut.DeviceStatus.Setpoint_pct, 40) << "a stopped worker's readings are not handled";
}

// The newest reading stands for the flow until the worker takes a pass
// without one, or until it is too old; the log says when readings stop and
// when they come back, once each.
TEST_F(EngineTickTest, ReadingsThatStopAreToldOnceAndSoIsTheirReturn)
{
    // Two ways readings can stop: the worker reports a failed pass, or it stays silent while its
    // last reading ages.
    struct Case {
        const char* name;
        bool workerReportsIt; // its pass failed; otherwise it is stuck in one and says nothing
    };
    const QString stopped = QStringLiteral("COMX (MFC): readings have stopped; its data rows show ? until they come back");
    for (const Case c : {Case{"worker lost the line", true}, Case{"worker stuck", false}}) {
        SCOPED_TRACE(c.name);
        // SetUp and TearDown are called by hand so each case starts from fresh devices and leaves
        // no pointer to its thread.
        SetUp();
        window.log.clear();
        TMFCThread& thread = AttachMFC(0, 32000, 0.06);
        const auto valueColumn = [&] { return Row(window).split(QLatin1Char('|')).value(1).trimmed(); };
        engine.Tick();
        ASSERT_NE(valueColumn(), "?");

        // A reporting worker marks its reading not current; a stuck one leaves it current.
        thread.GUIIn.ReadingCurrent = !c.workerReportsIt;
        // Ages run 0.5 + 1 s per tick, so the first checked tick sees 1.5 s.
        clock.AdvanceSeconds(0.5);
        for (int second = 0; second < 20; ++second) {
            clock.AdvanceSeconds(1);
            engine.Tick();
            const double age = second + 1.5;
            // A stuck worker's last reading stands until it is older than ReadingCurrentS; a
            // reported failure shows "?" at once.
            const bool stands = !c.workerReportsIt && age <= TReadingWatch::ReadingCurrentS;
            // Only ticks that wrote a row at this moment are checked.
            if (Row(window).startsWith(DataRowTimeColumn(clock.Now()))) {
                EXPECT_EQ(valueColumn() == "?", !stands) << age;
            }
        }
        EXPECT_EQ(window.log, QStringList{stopped});

        clock.AdvanceSeconds(3.5);
        thread.GUIIn.DeviceStatus.DataTime = clock.Now();
        thread.GUIIn.ReadingCurrent = true;
        engine.Tick();
        EXPECT_NE(valueColumn(), "?");
        // The reading returns 0.5 + 20 + 3.5 = 24 s after the last one, which the log names.
        EXPECT_EQ(window.log, (QStringList{stopped, QStringLiteral("COMX (MFC): readings again after 24 s")}));
        TearDown();
    }
}

TEST_F(EngineTickTest, SegmentModeFollowsTheProgramFromTheDeviceStart)
{
    DevicesLocal[0].ControlMode = dcmSegment;
    // The device's program, 12.25 minutes after its start, gives a setpoint of 65 %.
    DevicesLocal[0].FlowStartTime = clock.Now() - 12.25 / MinutesPerDay;
    TMFCThread& thread = AttachMFC(0, 0, 0.06);
    engine.Tick();
    EXPECT_NEAR(thread.GUIOut.DeviceStatus.Setpoint_pct, 65.0, 1e-6);
}

TEST_F(EngineTickTest, IdleDeviceIsMeasuredButNeitherPlottedNorDriven)
{
    DevicesLocal[0].ControlMode = dcmIdle;
    TMFCThread& thread = AttachMFC(0, 6400, 0.06);
    thread.GUIOut.DeviceStatus.Setpoint_pct = 12;
    engine.Tick();
    // An idle controller is measured and logged but neither plotted nor sent a new setpoint.
    EXPECT_EQ(thread.GUIOut.DeviceStatus.Setpoint_pct, 12);
    EXPECT_TRUE(window.flowPoints[QStringLiteral("COMX")].isEmpty());
    EXPECT_GT(DevicesLocal[0].FlowUnitUser.GasFlowValue, 0);
    EXPECT_EQ(Row(window), DataRowTimeColumn(clock.Now()) + DataRowValueColumn(DevicesLocal[0].FlowUnitUser.GasFlowValue)
                               + DataRowValueColumn(TEngineTick::NoReading));
}

// Idle or running, a controller's status codes are told as they come and
// go, not at every reading, and its row names those present.
TEST_F(EngineTickTest, StatusCodesAreToldWhenTheyChange)
{
    DevicesLocal[0].ControlMode = dcmIdle;
    DevicesLocal[0].DevType = dtMFCA;
    TMFCThread& thread = AttachMFC(0, 32000, 0.06);
    const auto reading = [&](std::initializer_list<TAlicatError> codes) {
        thread.GUIIn.DeviceStatus.ErrorFlags.Clear();
        for (const TAlicatError code : codes)
            thread.GUIIn.DeviceStatus.ErrorFlags.Include(code);
        clock.AdvanceSeconds(1);
        thread.GUIIn.DeviceStatus.DataTime = clock.Now();
        engine.Tick();
    };
    const auto codeLines = [&] { return window.log.filter(QStringLiteral("status code")); };
    const QString port = QStringLiteral("COMX");

    // The same code in two readings in a row is logged once; the window shows its text for the
    // port.
    reading({TAlicatError::HLD});
    reading({TAlicatError::HLD});
    EXPECT_EQ(codeLines(), QStringList{"COMX (MFC-A): status code HLD: Valve drive hold enabled (bypass active loop control)."});
    EXPECT_EQ(window.statusCodes.value(port), "HLD: Valve drive hold enabled (bypass active loop control).");

    reading({});
    EXPECT_EQ(codeLines().last(), "COMX (MFC-A): status code HLD cleared");
    EXPECT_FALSE(window.statusCodes.contains(port));

    reading({TAlicatError::MOV});
    EXPECT_TRUE(window.statusCodes.value(port).startsWith(QStringLiteral("MOV: ")));
    // With the worker gone, the code still shown is logged as no longer read and the window's
    // codes are cleared.
    DevicesLocal[0].ThreadMFC = nullptr; // its worker freed by a reset
    engine.Tick();
    EXPECT_EQ(codeLines().last(), "COMX (MFC-A): status code MOV no longer read: the device stopped");
    EXPECT_TRUE(window.statusCodes.isEmpty());
    // HLD, its clearing, MOV and its loss: four lines in all.
    EXPECT_EQ(codeLines().size(), 4);
}

TEST_F(EngineTickTest, PumpSegmentFollowsAHalfMinuteStaircase)
{
    TPSD4Thread& thread = AttachPump(1);
    TDeviceInfo& pump = DevicesLocal[1];
    pump.ControlMode = dcmSegment;
    pump.SegmentProgram = QStringLiteral("0 0 Step\r\n5 20 Ramp\r\n10 5 Ramp");
    struct Case { double elapsed; double sampledAt; };
    // The pump is sampled at the middle of each half minute: floor(elapsed × 2) / 2 + 0.25. For
    // example, 0.74 gives floor(1.48) = 1, so 0.75; 0.49 gives 0.25; 0.5 gives 0.75; and 7.1 gives
    // 7.25.
    const Case cases[] = {{0.74, 0.75}, {0.49, 0.25}, {0.5, 0.75}, {7.1, 7.25}};
    for (const Case& c : cases) {
        pump.FlowStartTime = clock.Now() - c.elapsed / MinutesPerDay;
        engine.Tick();
        const double fraction = SetpointAtTime(pump.SegmentProgram, c.sampledAt).Setpoint / 100;
        TPumpSpeedDetails details;
        details.Init();
        details.SyringeVolume_ul = 12.5;
        // The desired dispense is the maximum flow times the program's fraction, times 1000.
        details.DesiredDispense_ugpm = 312.5 * fraction * 1000;
        CalculatePumpCommand(details);
        EXPECT_EQ(thread.GUIOut.Command, details.Command) << c.elapsed;
        // The fraction the command delivers, not the wish.
        EXPECT_DOUBLE_EQ(thread.GUIOut.Setpoint, details.AchievedDispense_ugpm / 1000 / 312.5) << c.elapsed;
    }
    EXPECT_TRUE(window.log.contains(QStringLiteral("Floor time+offset, m : 7.25")));
    EXPECT_TRUE(window.log.contains(QStringLiteral("              Command: ") + thread.GUIOut.Command));
}

// The worker sends a command only when it changes: the calculation behind
// it is shown then, not at every tick.
TEST_F(EngineTickTest, PumpProgramShowsItsCalculationOnlyWhenTheCommandChanges)
{
    AttachPump(1);
    TDeviceInfo& pump = DevicesLocal[1];
    pump.ControlMode = dcmSegment;
    pump.SegmentProgram = QStringLiteral("0 10 Step\r\n1 30 Step");
    pump.FlowStartTime = clock.Now();
    const auto said = [this](const char* line) { return window.log.filter(QString::fromUtf8(line)).size(); };
    const auto tickFor = [this](int seconds) {
        for (int second = 0; second < seconds; ++second) {
            engine.Tick();
            clock.AdvanceSeconds(1);
        }
    };
    // Sixty one-second ticks at 10 % produce one command and nine log lines.
    tickFor(60); // two half-minute steps at 10 %, one command
    EXPECT_EQ(said("              Command: "), 1);
    EXPECT_EQ(said(" Pump segment program"), 1);
    EXPECT_EQ(window.log.size(), 9) << window.log.join('\n').toStdString();
    tickFor(30); // 30 %
    EXPECT_EQ(said("              Command: "), 2);
    EXPECT_EQ(said("         Setpoint, % : 30"), 1);

    // Started again, a program shows its first command, though it is the one before.
    pump.ControlMode = dcmIdle;
    tickFor(1);
    pump.ControlMode = dcmSegment;
    pump.FlowStartTime = clock.Now() - 1.1 / MinutesPerDay;
    tickFor(1);
    EXPECT_EQ(said("              Command: "), 3);
}

// A fault is said once when it comes and once when it goes; a worker that
// replaced a faulted one (after a reset) has nothing to recover from.
TEST_F(EngineTickTest, RecoveryFromAFaultIsSaid)
{
    TMFCThread& mfc = AttachMFC(0, 0, 0.06);
    TPSD4Thread& pump = AttachPump(1);
    // The MFC's fault text is logged as it stands; the pump's is prefixed with port and kind.
    mfc.GUIIn.Fault = QStringLiteral("COMX: no valid status in two passes in a row");
    pump.GUIIn.Fault = QStringLiteral("Overload");
    // Two ticks on the same fault log it once, and clearing it logs "working again" once.
    pump.GUIIn.FaultEpisode = 7;
    engine.Tick();
    engine.Tick();
    mfc.GUIIn.Fault.clear();
    pump.GUIIn.Fault.clear();
    engine.Tick();
    engine.Tick();
    EXPECT_EQ(window.log, (QStringList{"COMX: no valid status in two passes in a row", "COMY (Pump): Overload",
                                       "COMX (MFC): working again", "COMY (Pump): working again"}));

    // A new episode is logged as the fifth line. The replacement thread starts at episode 0 and
    // logs no recovery, so the log stays at five lines.
    pump.GUIIn.Fault = QStringLiteral("The pump does not answer");
    pump.GUIIn.FaultEpisode = 8;
    engine.Tick();
    TPSD4Thread& fresh = AttachPump(1);
    engine.Tick();
    EXPECT_EQ(fresh.GUIIn.FaultEpisode, 0u);
    EXPECT_EQ(window.log.size(), 5) << window.log.join('\n').toStdString();
}

TEST_F(EngineTickTest, PumpRowShowsTheRunningCommandsFlow)
{
    TPSD4Thread& thread = AttachPump(1);
    DevicesLocal[1].ControlMode = dcmDirect;
    // 10 % of 312.5 µL/min is 31.25 µL/min, within the pump's reach, so nothing about reach is
    // logged.
    DevicesLocal[1].Setpoint_pct = 10; // 31.25 uL/min, within reach
    // The row and plot follow the command the pump runs: 0.2 × 312.5 in the row and 20 % plotted,
    // while 0.1 is handed over.
    thread.GUIIn.Setpoint = 0.2; // the pump still runs the previous command
    engine.Tick();
    EXPECT_NEAR(thread.GUIOut.Setpoint, 0.1, 0.001);
    EXPECT_FALSE(thread.GUIOut.Command.isEmpty());
    EXPECT_TRUE(window.log.filter(QStringLiteral("reach")).isEmpty());
    EXPECT_TRUE(Row(window).endsWith(DataRowValueColumn(0.2 * 312.5)));
    ASSERT_EQ(window.flowPoints[QStringLiteral("COMY")].size(), 1);
    EXPECT_DOUBLE_EQ(window.flowPoints[QStringLiteral("COMY")].at(0).y, 20);

    DevicesLocal[1].ControlMode = dcmIdle;
    // Cleared so that an empty command after the idle tick proves nothing was sent.
    thread.GUIOut.Command.clear();
    engine.Tick();
    EXPECT_TRUE(thread.GUIOut.Command.isEmpty()) << "an idle pump is sent nothing";
}

// The prototype's table maximum (312.5 uL/min) lies beyond the fastest
// command (97.6 uL/min): 40 % and 60 % both get that command, and the log
// shows what it delivers.
TEST_F(EngineTickTest, PumpWishBeyondItsReachLogsWhatItDoses)
{
    TPSD4Thread& thread = AttachPump(1);
    DevicesLocal[1].ControlMode = dcmDirect;
    const QString beyond = QStringLiteral("beyond the pump's reach");
    // 40 % is 125 µL/min and 60 % is 187.5 µL/min; both get the fastest command, about 97.61
    // µL/min. 40 % is logged once although it is asked twice.
    for (const double percent : {40.0, 40.0, 60.0}) {
        DevicesLocal[1].Setpoint_pct = percent;
        engine.Tick();
        EXPECT_NEAR(thread.GUIOut.Setpoint * 312.5, 97.6077, 1e-3) << percent;
    }
    EXPECT_EQ(window.log.filter(beyond),
              (QStringList{QStringLiteral("COMY (Pump): 125 µL/min is beyond the pump's reach; it doses 97.61 µL/min"),
                           QStringLiteral("COMY (Pump): 187.5 µL/min is beyond the pump's reach; it doses 97.61 µL/min")}));
    // Once the worker reports running that command, the row shows what it doses.
    thread.GUIIn.Setpoint = thread.GUIOut.Setpoint;
    clock.AdvanceSeconds(3);
    engine.Tick();
    EXPECT_TRUE(Row(window).endsWith(DataRowValueColumn(thread.GUIOut.Setpoint * 312.5)));
}

TEST_F(EngineTickTest, SavesTheLogAtMostOnceAMinute)
{
    RecordingPrompts prompts;
    prompts.InputAnswers.enqueue(QStringLiteral("run"));
    ASSERT_TRUE(dataLog.FlowDataLogFileEnsure(false));
    engine.Tick();
    // The save runs on a thread of its own, so the test waits before reading the save time.
    dataLog.WaitForSaves(); // written on a thread of its own
    const double firstSave = dataLog.LastDataLogSave();
    EXPECT_GT(firstSave, 0);
    // Thirty seconds after a save, no new save; 61 seconds after it, one follows.
    clock.AdvanceSeconds(30);
    engine.Tick();
    dataLog.WaitForSaves();
    EXPECT_EQ(dataLog.LastDataLogSave(), firstSave);
    clock.AdvanceSeconds(31);
    engine.Tick();
    dataLog.WaitForSaves();
    EXPECT_GT(dataLog.LastDataLogSave(), firstSave);
}
