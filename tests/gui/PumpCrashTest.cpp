#include "base/MainThreadWait.h"
#include "sim/VirtualPump.h"
#include "support/SignalProgram.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// A dispensing command of the pump, as the program frames it.
bool IsDispensing(const QByteArray& line)
{
    return line.startsWith("/1gIV6000");
}

// The program, started as a process, doses with the pump and is killed
// (SIGKILL: nothing of it runs any more): the pump goes on with its endless
// dispensing loop and answers every query busy. What comes next must find
// it and stop it, or command it again.
class PumpCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pump.SetInitDurationMS(200);
        ASSERT_TRUE(pump.Start() && pump.Register(QStringLiteral("COM8")));
    }

    void Launch(QProcess& program, const QString& path, const QStringList& arguments) const
    {
        program.setWorkingDirectory(folder.Path());
        program.start(path, arguments);
        ASSERT_TRUE(program.waitForStarted());
    }

    QStringList RunStateFiles() const
    {
        return QDir(folder.FilePath(QStringLiteral("Logs"))).entryList({QStringLiteral("*.run.json")});
    }

    void DoseAndKill()
    {
        QProcess program;
        Launch(program, QStringLiteral(TARVO_SIGNAL_HARNESS), {QStringLiteral("pump")});
        const auto dosing = [&] {
            const QByteArrayList heard = pump.ReceivedLines();
            return pump.IsBusy() && std::any_of(heard.cbegin(), heard.cend(), IsDispensing);
        };
        ASSERT_TRUE(WaitProcessingEvents(dosing, 60000)) << program.readAllStandardError().toStdString();
        ASSERT_TRUE(WaitProcessingEvents([&] { return !RunStateFiles().isEmpty(); }, 10000));
        ASSERT_TRUE(SignalProgram(program, SIGKILL));
        program.waitForFinished(60000);
        ASSERT_TRUE(pump.IsBusy()) << "left dosing";
        pump.ClearReceivedLines();
    }

    // tarvo-cli with `arguments`: its exit code and standard output.
    int Cli(const QStringList& arguments, QString& out) const
    {
        QProcess cli;
        Launch(cli, QStringLiteral(TARVO_CLI), arguments);
        cli.waitForFinished(120000);
        out = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
        return cli.exitCode();
    }

    // The harness answers the question about the interrupted run; true once
    // `done` holds, then it is closed.
    bool AnswerAfterCrash(const QString& answer, const std::function<bool()>& done)
    {
        QProcess program;
        Launch(program, QStringLiteral(TARVO_SIGNAL_HARNESS), {answer});
        const bool reached = WaitProcessingEvents(done, 90000);
        EXPECT_TRUE(SignalProgram(program, SIGTERM)) << "still running until closed";
        EXPECT_TRUE(program.waitForFinished(60000));
        return reached;
    }

    TempFolder folder;
    VirtualPump pump{QStringLiteral("2020465")};
};

TEST_F(PumpCrashTest, TheCommandLineShowsItBusyAndItsSearchStopsIt)
{
    ASSERT_NO_FATAL_FAILURE(DoseAndKill());
    QString out;
    EXPECT_EQ(Cli({QStringLiteral("status"), QStringLiteral("COM8")}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("COM8 pump: Busy, No error"))) << out.toStdString();
    EXPECT_TRUE(pump.IsBusy()) << "a status read changes nothing";

    EXPECT_EQ(Cli({QStringLiteral("search"), QStringLiteral("--verbose")}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Pump was busy running a command: stopped it (T)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("2020465"))) << out.toStdString();
    EXPECT_FALSE(pump.IsBusy());
}

TEST_F(PumpCrashTest, DiscardingTheRunStopsIt)
{
    ASSERT_NO_FATAL_FAILURE(DoseAndKill());
    EXPECT_TRUE(AnswerAfterCrash(QStringLiteral("discard"), [&] { return !pump.IsBusy() && RunStateFiles().isEmpty(); }))
        << pump.ReceivedLines().join(' ').toStdString();
    EXPECT_FALSE(pump.IsBusy());
}

TEST_F(PumpCrashTest, ResumingTheRunCommandsItAgain)
{
    ASSERT_NO_FATAL_FAILURE(DoseAndKill());
    // Stopped, then given its command again by the resumed run.
    const auto commandedAgain = [&] {
        const QByteArrayList heard = pump.ReceivedLines();
        const auto stopped = std::find(heard.cbegin(), heard.cend(), QByteArray("/1T"));
        return stopped != heard.cend() && std::any_of(stopped, heard.cend(), IsDispensing) && pump.IsBusy();
    };
    EXPECT_TRUE(AnswerAfterCrash(QStringLiteral("resume"), commandedAgain))
        << pump.ReceivedLines().join(' ').toStdString();
    EXPECT_FALSE(pump.IsBusy()) << "brought to rest at close";
}

} // namespace
