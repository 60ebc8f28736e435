#include "base/MainThreadWait.h"
#include "engine/DataLogFile.h"
#include "sim/VirtualMFC.h"
#include "support/SignalProgram.h"
#include "support/TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>


namespace {

// A ramp of 10 % a minute: the setpoint tells how long the program has run.
const QString Ramp = QStringLiteral("0 0 Step\r\n10 100 Ramp");
constexpr double CountsPerSecond = 10.0 / 60 * 640;
// The engine hands a setpoint on once a second and the worker passes it on
// at its next poll: a setpoint may be this old.
constexpr double SetpointLagS = 3;
// The run's time on the ramp before the kill: well beyond that lag.
constexpr double RunBeforeKillS = 10;

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program, started as a process against a virtual controller, runs a
// ramp and is killed (SIGKILL: nothing of it runs any more) while the
// controller goes on flowing. It is then started again and answers the
// question about the interrupted run.
class RunResumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mfc.SetSerialNumber(QStringLiteral("432389"));
        ASSERT_TRUE(mfc.Start() && mfc.Register(QStringLiteral("COM6")));
    }

    void Launch(QProcess& program, const QStringList& arguments) const
    {
        program.setWorkingDirectory(folder.Path());
        program.start(QStringLiteral(TARVO_SIGNAL_HARNESS), arguments);
        ASSERT_TRUE(program.waitForStarted());
    }

    QString Logs() const { return folder.FilePath(QStringLiteral("Logs")); }
    QStringList RunStateFiles() const { return QDir(Logs()).entryList({QStringLiteral("*.run.json")}); }
    QString LogFile() const
    {
        const QStringList logs = QDir(Logs()).entryList({QStringLiteral("run_*-??.txt")});
        return logs.size() == 1 ? QDir(Logs()).filePath(logs.first()) : QString();
    }

    // Starts the ramp, lets it run a little and kills the program; returns
    // the log file's content at the kill.
    QByteArray RunAndKill()
    {
        QProcess program;
        launched = QDateTime::currentDateTime();
        Launch(program, {QStringLiteral("run"), Ramp});
        EXPECT_TRUE(WaitProcessingEvents([&] { return mfc.Setpoint_counts() > 0; }, 60000))
            << program.readAllStandardError().toStdString();
        firstFlow = QDateTime::currentDateTime();
        EXPECT_TRUE(WaitProcessingEvents([&] { return !RunStateFiles().isEmpty(); }, 10000))
            << "the run is recorded from its start";
        // Far enough up the ramp that a program started afresh would lag far
        // behind a resumed one.
        EXPECT_TRUE(WaitProcessingEvents([&] { return mfc.Setpoint_counts() >= RunBeforeKillS * CountsPerSecond; },
                                         60000))
            << "setpoint " << mfc.Setpoint_counts();
        const QByteArray logAtKill = ReadBytes(LogFile());
        EXPECT_TRUE(SignalProgram(program, SIGKILL)) << "still running when killed";
        program.waitForFinished(60000);
        EXPECT_GT(mfc.Setpoint_counts(), 0) << "left flowing";
        return logAtKill;
    }

    // The ramp's setpoint fits a program started between the launch and
    // the first flow.
    bool AtElapsedTime() const
    {
        const QDateTime now = QDateTime::currentDateTime();
        const double latest = launched.msecsTo(now) / 1000.0;
        const double earliest = firstFlow.msecsTo(now) / 1000.0 - SetpointLagS;
        const double counts = mfc.Setpoint_counts();
        return counts >= earliest * CountsPerSecond && counts <= latest * CountsPerSecond;
    }

    TempFolder folder;
    VirtualMFC mfc;
    QDateTime launched;
    QDateTime firstFlow;
};

TEST_F(RunResumeTest, ResumedRunContinuesTheLogAndTheProgramAtItsElapsedTime)
{
    const QByteArray logAtKill = RunAndKill();
    ASSERT_TRUE(logAtKill.contains(" | ")) << "the start's save holds the rows so far";

    QProcess program;
    Launch(program, {QStringLiteral("resume")});
    EXPECT_TRUE(WaitProcessingEvents([&] { return AtElapsedTime(); }, 60000))
        << "setpoint " << mfc.Setpoint_counts() << " after " << firstFlow.secsTo(QDateTime::currentDateTime()) << " s";
    ASSERT_TRUE(WaitProcessingEvents([&] { return ReadBytes(LogFile()).contains("Resumed"); }, 10000));

    EXPECT_TRUE(SignalProgram(program, SIGTERM)) << "still running until closed";
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(mfc.Setpoint_counts(), 0);
    EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("Resume the run of ")));
    const QByteArray log = ReadBytes(LogFile());
    EXPECT_TRUE(log.startsWith(logAtKill)) << "every row saved before the kill is kept, first";
    EXPECT_GT(log.indexOf("Resumed"), logAtKill.size() - 1);
    EXPECT_TRUE(RunStateFiles().isEmpty()) << "a run ended by close leaves no record";

    // The log reads again as written, the break included, as "Open data log..." reads it.
    TDataLogContent content;
    QString error;
    ASSERT_TRUE(ReadDataLogFile(LogFile(), content, error)) << error.toStdString();
    EXPECT_TRUE(std::any_of(content.Blocks.cbegin(), content.Blocks.cend(),
                            [](const TDataLogBlock& block) { return block.Resumed.isValid(); }));
}

// What a copy of the program said on standard error so far, read as it comes.
class ProgramOutput {
public:
    explicit ProgramOutput(QProcess& program)
        : program(program)
    {
    }
    const QString& Said()
    {
        said += QString::fromUtf8(program.readAllStandardError());
        return said;
    }
    bool Contains(const QString& text) { return Said().contains(text); }

private:
    QProcess& program;
    QString said;
};

// A resumed controller that is the run's and shows its gas keeps flowing: it
// is neither restored to its factory values nor set to 0, and its setpoint
// follows the program from where it has got to.
TEST_F(RunResumeTest, ResumeTakesOverTheFlowingControllerWithoutStoppingIt)
{
    RunAndKill();
    mfc.ClearReceivedLines();

    QProcess program;
    Launch(program, {QStringLiteral("resume")});
    static const QRegularExpression setpointCommand(QStringLiteral("^A\\d+$"));
    const auto setpointsHeard = [&] {
        QByteArrayList setpoints;
        for (const QByteArray& line : mfc.ReceivedLines()) {
            if (setpointCommand.match(QString::fromLatin1(line)).hasMatch())
                setpoints << line;
        }
        return setpoints;
    };
    // Until the resumed program has commanded the controller, the setpoint
    // left at the kill still fits the ramp: wait for the program's own.
    double lowest = mfc.Setpoint_counts();
    EXPECT_TRUE(WaitProcessingEvents(
        [&] {
            lowest = std::min(lowest, mfc.Setpoint_counts());
            return !setpointsHeard().isEmpty();
        },
        60000))
        << "re-commanded";
    EXPECT_TRUE(AtElapsedTime()) << "setpoint " << mfc.Setpoint_counts();
    EXPECT_GT(lowest, 0) << "the gas stopped while the run was taken up";
    const QByteArrayList heard = mfc.ReceivedLines();
    EXPECT_FALSE(heard.contains("AFACTORY RESTORE ALL")) << heard.join(' ').toStdString();
    for (const QByteArray& line : setpointsHeard())
        EXPECT_GT(line.mid(1).toInt(), 0) << "a setpoint of 0 sent: " << heard.join(' ').toStdString();

    EXPECT_TRUE(SignalProgram(program, SIGTERM));
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(mfc.Setpoint_counts(), 0) << "brought to rest at close as always";
}

// A second copy started on the same folders while the first one runs finds
// the first one's run record. The run is the first one's: the second copy
// says so and neither offers it, nor writes its log, nor reaches its
// controller.
TEST_F(RunResumeTest, ASecondCopyLeavesTheRunOfARunningCopyAlone)
{
    QProcess first;
    Launch(first, {QStringLiteral("run"), Ramp});
    ASSERT_TRUE(WaitProcessingEvents([&] { return mfc.Setpoint_counts() > 0 && !RunStateFiles().isEmpty(); }, 60000))
        << first.readAllStandardError().toStdString();
    const QStringList records = RunStateFiles();

    QProcess second;
    Launch(second, {QStringLiteral("resume")});
    ProgramOutput said(second);
    const QString owned = QStringLiteral(" belongs to Tarvo process %1, which is running.").arg(first.processId());
    EXPECT_TRUE(WaitProcessingEvents([&] { return said.Contains(owned) || said.Contains(QStringLiteral("Resume")); },
                                     60000));
    const double setpointBefore = mfc.Setpoint_counts();
    EXPECT_TRUE(SignalProgram(second, SIGTERM)) << "still running until closed";
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_TRUE(said.Said().contains(QStringLiteral("The run of "))) << said.Said().toStdString();
    EXPECT_TRUE(said.Said().contains(owned)) << said.Said().toStdString();
    EXPECT_FALSE(said.Said().contains(QStringLiteral("Resume the run of "))) << "not offered";

    EXPECT_EQ(RunStateFiles(), records) << "the record is left in place";
    EXPECT_TRUE(WaitProcessingEvents([&] { return mfc.Setpoint_counts() > setpointBefore; }, 30000))
        << "the first copy's ramp goes on";
    EXPECT_FALSE(ReadBytes(LogFile()).contains("Resumed")) << "the second copy did not take the log up";

    EXPECT_TRUE(SignalProgram(first, SIGTERM));
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(mfc.Setpoint_counts(), 0);
    EXPECT_TRUE(RunStateFiles().isEmpty()) << "the first copy ended its run";
}

TEST_F(RunResumeTest, DiscardBringsTheControllerToRest)
{
    RunAndKill();

    QProcess program;
    Launch(program, {QStringLiteral("discard")});
    EXPECT_TRUE(WaitProcessingEvents([&] { return mfc.Setpoint_counts() == 0 && RunStateFiles().isEmpty(); }, 60000))
        << "setpoint " << mfc.Setpoint_counts();
    EXPECT_TRUE(SignalProgram(program, SIGTERM)) << "still running until closed";
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("Resume the run of ")));
}

} // namespace
