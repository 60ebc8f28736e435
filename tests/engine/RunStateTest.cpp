/*
 * Tests the run's saved record: the data log name, the setup and each running device's mode,
 * setpoint and start with its UTC offset. It also checks elapsed-minute arithmetic, refusal of
 * unreadable files, and how a recorded run is resumed. In the fixture, both run control's
 * run-changed sink and the data log's saved sink call keeper.Update. Starting, applying, stopping,
 * resetting and saving therefore rewrite or remove the record file next to the data log. A log
 * file is chosen in SetUp, because the record's file name is derived from it.
 */
#include "FakeViews.h"

#include "app/Startup.h"
#include "base/Clock.h"
#include "devices/DeviceRegistry.h"
#include "engine/EngineTick.h"
#include "engine/RunControl.h"
#include "engine/RunResume.h"
#include "engine/RunState.h"
#include "engine/RunStateKeeper.h"
#include "mfc/MFCThread.h"
#include "support/FailingFileWriter.h"
#include "support/RecordingPrompts.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QDateTime At(const char* iso)
{
    // The text carries its UTC offset, so the result is a fixed instant.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

TRunState ReadState(const QString& fileName)
{
    TRunState state;
    QString error;
    // A non-fatal check, so a failed read reports the error and the test continues with an empty
    // state.
    EXPECT_TRUE(ReadRunStateFile(fileName, state, error)) << error.toStdString();
    return state;
}

// Run control on the demonstration devices, with the run's record kept as
// the window keeps it. Threads are created but never started.
class RunStateKeeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunStartupSequence();
        // Sinks are wired before anything can change the run, so the first start already writes
        // the record.
        control.SetRunChangedSink([this] { keeper.Update(); });
        window.dataLog.SetSavedSink([this] { keeper.Update(); });
        prompts.InputAnswers.enqueue(QStringLiteral("run"));
        // Must succeed before RunStateFile can name a file.
        ASSERT_TRUE(window.dataLog.FlowDataLogFileEnsure(false));
        // Both demonstration devices are configured and idle; only COMX is selected, so start runs
        // just it.
        for (int index : {0, 1}) {
            DevicesLocal[index].ThreadMFC = new TMFCThread; // freed by TerminateThreads
            DevicesLocal[index].ControlMode = dcmIdle;
        }
        window.selected = {QStringLiteral("COMX")};
    }
    void TearDown() override
    {
        for (TDeviceInfo& device : DevicesLocal) {
            if (device.ThreadMFC)
                device.ThreadMFC->GUIIn.IsTerminated = true;
        }
        control.TerminateThreads(1);
    }

    // The data log's name with ".run.json" appended, as the naming test below checks.
    QString RunStateFile() const { return RunStateFileName(window.dataLog.DataLogFileName()); }

    TempFolder folder;
    TestClock clock;
    RecordingPrompts prompts;
    FakeWindow window;
    TEngineTick engine{window, window.dataLog};
    TRunControl control{window, engine, window.dataLog};
    // Each update records the devices' current setup; the keeper's messages go to the window log.
    TRunStateKeeper keeper{window.dataLog, [] { return CaptureSoftwareState(DevicesLocal); },
                           [this](const QString& message) { window.MM(message); }};
};

} // namespace

TEST(RunStateTest, ElapsedTimeCountsAcrossUtcOffsets)
{
    const struct {
        const char* name;
        const char* started;
        const char* now;
        double minutes;
    } cases[] = {
        {"same offset", "2026-10-16T09:00:00+02:00", "2026-10-16T09:30:00+02:00", 30},
        {"summer time ended meanwhile", "2026-10-25T02:30:00+02:00", "2026-10-25T02:10:00+01:00", 40},
        {"restarted in another zone", "2026-10-16T09:00:00+02:00", "2026-10-16T08:15:00+00:00", 75},
        {"clock now before the start", "2026-10-16T09:00:00+02:00", "2026-10-16T08:00:00+02:00", 0},
    };
    // Each pair is compared as UTC instants. For example, 02:30+02:00 is 00:30 UTC and 02:10+01:00
    // is 01:10 UTC, giving 40 minutes. A "now" before the start gives 0, not a negative value.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ElapsedMinutesSince(At(c.started), At(c.now)), c.minutes) << c.name;
}

TEST(RunStateTest, KeepsTheLogTheSetupAndEachRunningDevicesStart)
{
    RunStartupSequence();
    TestClock clock;
    TDeviceInfo running = DevicesLocal.at(1);
    running.ThreadMFC = reinterpret_cast<TMFCThread*>(&clock); // only its presence counts here
    running.ControlMode = dcmDirect;
    running.Setpoint_pct = 35;
    // Start times are in days, so this is 12.5 minutes before now.
    running.FlowStartTime = MonotonicNow() - 12.5 / MinutesPerDay;
    DevicesLocal[1] = running;
    const QDateTime now = At("2026-10-16T09:00:00+02:00");

    TRunState read;
    QString error;
    TSoftwareState setup = CaptureSoftwareState(DevicesLocal);
    setup.TimeUnit = QStringLiteral("DAY");
    ASSERT_TRUE(RunStateFromJson(RunStateToJson(CaptureRunState(QStringLiteral("/logs/a.txt"), setup, DevicesLocal, now)),
                                 read, error))
        << error.toStdString();
    // Cleared right after the capture, the only step that needs the device to look running.
    DevicesLocal[1].ThreadMFC = nullptr;

    EXPECT_EQ(read.DataLogFileName, QStringLiteral("/logs/a.txt"));
    EXPECT_EQ(read.Setup.Devices.size(), DevicesLocal.size());
    EXPECT_EQ(read.Setup.TimeUnit, QStringLiteral("DAY"));
    ASSERT_EQ(read.Running.size(), 1) << "the idle device is not running";
    EXPECT_EQ(read.Running.at(0).Serial, running.Serial);
    EXPECT_EQ(read.Running.at(0).ControlMode, dcmDirect);
    EXPECT_EQ(read.Running.at(0).Setpoint_pct, 35);
    // 7200 s is the +02:00 of the given time.
    EXPECT_EQ(read.Running.at(0).Started.offsetFromUtc(), 7200) << "the offset is kept";
    EXPECT_DOUBLE_EQ(ElapsedMinutesSince(read.Running.at(0).Started, now), 12.5);
    // 750 s is the 12.5 minutes; the question shows that start in local time.
    EXPECT_EQ(ResumeQuestion(read), QStringLiteral("Resume the run of %1 (log a.txt)?")
                                        .arg(now.addSecs(-750).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    // The process number is passed in and appears as given.
    EXPECT_EQ(RunOwnedElsewhereText(read, 4711),
              QStringLiteral("The run of %1 (log a.txt) belongs to Tarvo process 4711, which is running.")
                  .arg(now.addSecs(-750).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    EXPECT_EQ(RunStateFileName(QStringLiteral("/logs/a.txt")), QStringLiteral("/logs/a.txt.run.json"));
    // The data log name is recovered from the record's name by removing the suffix.
    EXPECT_EQ(RunStateDataLog(QStringLiteral("/logs/a.txt.run.json")), QStringLiteral("/logs/a.txt"));
}

TEST(RunStateTest, UnreadableFilesAreRefused)
{
    const struct {
        const char* name;
        QByteArray json;
    } cases[] = {
        {"not JSON", "{"},
        {"no version", R"({"dataLog": "a.txt"})"},
        {"bad start time",
         R"({"version": 1, "setup": {"version": 1}, "running": [{"serial": "1", "started": "soon"}]})"},
    };
    for (const auto& c : cases) {
        TRunState state;
        QString error;
        // Each input must be refused with a non-empty error text.
        EXPECT_FALSE(RunStateFromJson(c.json, state, error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST_F(RunStateKeeperTest, RecordedFromTheStartUntilTheRunEnds)
{
    control.ButtonSegmentProgramStartClick();
    // Written at the start itself, with only COMX running.
    ASSERT_TRUE(QFile::exists(RunStateFile())) << "recorded at the start, not a minute later";
    EXPECT_EQ(ReadState(RunStateFile()).Running.size(), 1);

    window.selected = {QStringLiteral("COMY")};
    clock.AdvanceSeconds(90);
    control.ButtonApplyFlowClick();
    const TRunState both = ReadState(RunStateFile());
    ASSERT_EQ(both.Running.size(), 2);
    // COMX started 90 s before, so 1.5 minutes have elapsed.
    EXPECT_NEAR(ElapsedMinutesSince(both.Running.at(0).Started, DaysToDateTime(Now())), 1.5, 1e-6);

    control.StopDevices({QStringLiteral("COMX")});
    EXPECT_EQ(ReadState(RunStateFile()).Running.size(), 1) << "COMY still runs";
    control.StopDevices({QStringLiteral("COMY")});
    // The last stop removes the file, so no record offers a resume.
    EXPECT_FALSE(QFile::exists(RunStateFile())) << "stopped: nothing to resume";
}

TEST_F(RunStateKeeperTest, RemovedByResetAndNeverLeftHalfWritten)
{
    control.ButtonSegmentProgramStartClick();
    const QByteArray recorded = [&] {
        // The good record written at the start, compared after the failed write.
        QFile file(RunStateFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        FailingFileWriter failing;
        // Every write whose name contains ".run.json" fails from here until this block ends.
        failing.Fail(QStringLiteral(".run.json"));
        clock.AdvanceSeconds(61);
        // A data row and a save, more than a minute on, which make the saved sink ask the keeper
        // for a new record.
        window.dataLog.AppendDataLines({QStringLiteral("row")});
        window.dataLog.FlowDataSave(false);
        window.dataLog.WaitForSaves();
        EXPECT_TRUE(window.log.last().startsWith(QStringLiteral("Saving the run state failed: ")));
    }
    QFile file(RunStateFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The failed write left the earlier file as it was.
    EXPECT_EQ(file.readAll(), recorded) << "the last good record stays whole";
    file.close();

    for (TDeviceInfo& device : DevicesLocal) {
        if (device.ThreadMFC)
            device.ThreadMFC->GUIIn.IsTerminated = true;
    }
    // Threads are marked at rest first, so reset frees them without waiting; reset then removes
    // the record.
    control.ResetDevices();
    EXPECT_FALSE(QFile::exists(RunStateFile()));
}

TEST_F(RunStateKeeperTest, ResumedDevicesRunOnFromTheirElapsedTime)
{
    TRunState state;
    const QDateTime now = DaysToDateTime(Now());
    // COMX ran a program for 12.5 minutes and COMY ran directly at 42 % for one minute. The third
    // serial matches no device here.
    state.Running = {{DevicesLocal.at(0).Serial, dcmSegment, now.addSecs(-750), 0},
                     {DevicesLocal.at(1).Serial, dcmDirect, now.addSecs(-60), 42},
                     {QStringLiteral("not here"), dcmSegment, now, 0}};

    // Only COMX has a program in the recorded setup.
    state.Setup.Devices = {{DevicesLocal.at(0).Serial, {}, QStringLiteral("0 0 Step\r\n25 50 Ramp")}};
    // What the controllers are told at once, before their programs are taken up.
    const QHash<QString, double> setpoints = ResumedSetpoints(state, now);
    EXPECT_EQ(setpoints.size(), 2) << "no program, no setpoint for the device not here";
    // The test expects the program's value at 12.5 minutes to be 25.
    EXPECT_DOUBLE_EQ(setpoints.value(DevicesLocal.at(0).Serial), 25) << "the program at 12.5 min";
    EXPECT_DOUBLE_EQ(setpoints.value(DevicesLocal.at(1).Serial), 42) << "the direct setpoint";

    // Puts the known devices back under control, each with its recorded start, and skips the
    // unknown serial.
    ResumeRunningDevices(state, control, now);
    TDeviceInfo program, direct;
    ASSERT_TRUE(GetDeviceByPort(QStringLiteral("COMX"), program) && GetDeviceByPort(QStringLiteral("COMY"), direct));
    EXPECT_EQ(program.ControlMode, dcmSegment);
    EXPECT_NEAR(DeviceElapsedMinutes(program), 12.5, 1e-6);
    EXPECT_EQ(direct.ControlMode, dcmDirect);
    EXPECT_EQ(direct.Setpoint_pct, 42);
    EXPECT_NEAR(DeviceElapsedMinutes(direct), 1, 1e-6);
    // The graph's zero goes back to the earliest recorded start, 12.5 minutes ago.
    EXPECT_NEAR((MonotonicNow() - engine.GraphTimeZero) * MinutesPerDay, 12.5, 1e-6) << "the graph from the first start";
    // Resuming changes the run, so the keeper writes the record again through its sink.
    EXPECT_EQ(ReadState(RunStateFile()).Running.size(), 2) << "the resumed run is kept again";
}
