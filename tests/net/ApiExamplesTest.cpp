/*
 * Runs the Python examples of the API as child processes against a live API on the fake rig, then
 * checks their exit codes, their output and the commands they left on the rig. SetUp loads the
 * token file and starts the API with commands allowed. A 100 ms timer makes the rig emit readings,
 * so streaming examples have data to print. Run passes each example its own path first and the
 * API's URL last, and waits for the process through ServeUntil so that this thread, where the API
 * answers, keeps serving.
 */
#include "net/ApiSettings.h"
#include "net/FakeRemoteRig.h"
#include "net/OffMainThread.h"
#include "net/RemoteApi.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTimer>

namespace {

// What a finished example left behind: its exit code, which stays -1 unless the process reports
// one, and its whole standard output and error decoded as UTF-8.
struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// The Python examples of the API, run against an API on the fake rig, which
// reads every device ten times a second.
class ApiExamplesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TApiSettings settings;
        // Port 0 leaves the choice of port to the system; api.Url() later tells each example where
        // the API ended up.
        settings.Port = 0;
        settings.CommandsAllowed = true;
        settings.TokenFile = TokenFile();
        TApiToken token;
        QString error;
        ASSERT_TRUE(token.Load(settings.TokenFile, true, error)) << error.toStdString();
        ASSERT_TRUE(api.Start(settings, error)) << error.toStdString();
        // The rig is the context object of the connection, so the readings stop if the rig goes
        // first; every tick emits a flow of 1.5, the value the watch test expects.
        QObject::connect(&readings, &QTimer::timeout, &rig, [this] { rig.EmitReadings(1.5); });
        readings.start(100);
    }

    // The arguments are taken by value so that adding the path in front and the URL after them
    // leaves the caller's list as it was; up to 10 s to start and 60 s to finish, each failure
    // reported but not fatal.
    TRun Run(const QString& example, QStringList arguments)
    {
        QProcess python;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.Path()); // never the user's own token
        python.setProcessEnvironment(environment);
        // TARVO_EXAMPLES is a string literal macro, so it joins the slash at compile time and the
        // script name is appended at run time.
        arguments.prepend(QStringLiteral(TARVO_EXAMPLES "/") + example);
        arguments << QStringLiteral("--url") << api.Url();
        python.start(QStringLiteral("python3"), arguments);
        EXPECT_TRUE(python.waitForStarted(10000));
        EXPECT_TRUE(ServeUntil([&python] { return python.state() == QProcess::NotRunning; }, 60000));
        return {python.exitCode(), QString::fromUtf8(python.readAllStandardOutput()),
                QString::fromUtf8(python.readAllStandardError())};
    }

    QString TokenFile() const { return folder.FilePath(QStringLiteral("api-token")); }

    TempFolder folder;
    FakeRemoteRig rig;
    TRemoteApi api{rig};
    QTimer readings;
};

} // namespace

TEST_F(ApiExamplesTest, WatchPrintsEachReading)
{
    // Four lines are expected, but only the first three are matched to the rig's devices in order;
    // endsWith leaves room for whatever each line prints before the serial.
    const TRun run = Run(QStringLiteral("watch.py"), {QStringLiteral("--count"), QStringLiteral("4")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QStringList lines = run.Out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << run.Out.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" 432389 (COM6) 1.5 ml/min setpoint 42.5 %"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" 432390 (COM7) 1.5 ml/min setpoint 0 %"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" 7781 (COM8) 1.5 ug/min setpoint 0 %"))) << lines[2].toStdString();
}

TEST_F(ApiExamplesTest, SetDirectHoldsASetpoint)
{
    // Serial 432389 names the device on COM6, so the single recorded command must carry that port
    // and 30 %.
    TRun run = Run(QStringLiteral("set_direct.py"),
                   {QStringLiteral("432389"), QStringLiteral("30"), QStringLiteral("--token-file"), TokenFile()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("432389: direct setpoint 30 %\n"));
    ASSERT_EQ(rig.Commands.size(), 1);
    EXPECT_EQ(rig.Commands[0].Kind, TRemoteCommandKind::Direct);
    EXPECT_EQ(rig.Commands[0].Device, QStringLiteral("COM6"));
    EXPECT_EQ(rig.Commands[0].Setpoint_pct, 30);

    // An unknown device makes the example exit with 1 and print the API's 404 text on standard
    // error.
    run = Run(QStringLiteral("set_direct.py"),
              {QStringLiteral("COM9"), QStringLiteral("30"), QStringLiteral("--token-file"), TokenFile()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, QStringLiteral("refused (404): unknown device: COM9\n"));

    // A token file holding 64 'a' characters is refused with 401, and the command count staying at
    // 1 shows the refused call never reached the rig.
    const QString wrong = folder.FilePath(QStringLiteral("wrong-token"));
    QFile file(wrong);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64, 'a'));
    file.close();
    run = Run(QStringLiteral("set_direct.py"), {QStringLiteral("432389"), QStringLiteral("30"),
                                                QStringLiteral("--token-file"), wrong});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, QStringLiteral("refused (401): wrong token\n"));
    EXPECT_EQ(rig.Commands.size(), 1);
}
