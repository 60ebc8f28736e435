/*
 * Runs the built tarvo-cli as a separate process, as a script would, and checks its exit code and
 * the text on each stream. The check rows write a program file into a temp folder and expect the
 * messages of the window's load. The status and set rows put a VirtualMFC on COM6, optionally set
 * up through TAlicatMFC::Initialize as the window's Apply does. They alter its totaliser, status
 * codes or setpoint source, then compare the output and the setpoint the controller ends up
 * holding.
 */
#include "mfc/AlicatMFC.h"
#include "sim/VirtualMFC.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

// tarvo-cli as a script runs it: a process of its own, its exit code and its
// two streams, against virtual instruments registered in the test's port
// folder (the process inherits the folder's variable).

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 60 s; a process that does not finish is recorded as a failure, then killed and
// reaped before its streams are read as UTF-8.
CliRun RunCli(const QStringList& arguments)
{
    QProcess cli;
    cli.start(QStringLiteral(TARVO_CLI), arguments);
    // Generous: a command takes well under a second, but a loaded machine
    // running the sanitized build may take many.
    if (!cli.waitForFinished(60000)) {
        ADD_FAILURE() << "tarvo-cli did not finish: " << cli.errorString().toStdString();
        cli.kill();
        cli.waitForFinished();
    }
    CliRun run;
    // exitCode is only meaningful after a normal exit, so a crash or kill becomes -1 and can never
    // pass as 0 or 1.
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

struct CheckCase {
    const char* name;
    QByteArray file;
    int exitCode;
    const char* out;
    const char* err;
};

void PrintTo(const CheckCase& row, std::ostream* os)
{
    *os << row.name;
}

class CliCheck : public ::testing::TestWithParam<CheckCase> {
protected:
    TempFolder folder;
};

// The checks of the window's "Load Segment Program", with its messages.
const CheckCase CheckCases[] = {
    {"Valid", "0 0 Step\r\n4 30 Ramp\r\n7.5 10 Ramp\r\n", 0, "End time: 7.5 min\n", ""},
    {"EqualTimes", "5 40 Step\r\n5 80 Ramp\r\n", 0, "End time: 5 min\n", ""},
    {"TimesThatDecrease", "5 50 Step\r\n3 20 Ramp\r\n8 0 Ramp\r\n", 1, "", "Program times must not decrease (line 2).\n"},
    {"SetpointOutOfBounds", "5 50 Step\r\n7 120 Ramp\r\n", 1, "", "Setpoint out of bounds:120\n"},
    {"NotAText", QByteArray("5 50 Step\r\n\0\r\n", 14), 1, "", "Program file is not a text file.\n"},
    {"Empty", "", 0, "End time: 0 min\n", ""},
};

TEST_P(CliCheck, ExitsAndSaysAsTheWindowsLoadDoes)
{
    const CheckCase& row = GetParam();
    const QString path = folder.FilePath(QStringLiteral("program.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(row.file);
    file.close();

    const CliRun run = RunCli({QStringLiteral("check"), path});
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.out, QString::fromLatin1(row.out));
    EXPECT_EQ(run.err, QString::fromLatin1(row.err));
}

INSTANTIATE_TEST_SUITE_P(Files, CliCheck, ::testing::ValuesIn(CheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A controller as COM6: as it comes (its flow in standard litres a minute),
// or set up as the window's Apply does (flow and setpoint in counts).
class CliController : public ::testing::Test {
protected:
    // The controller must be started and registered as COM6 before any process can talk to it.
    void SetUp() override { ASSERT_TRUE(mfc.Start() && mfc.Register(QStringLiteral("COM6"))); }

    void SetUpAsTheWindowDoes()
    {
        // The driver opens COM6 and runs Initialize with TAIBrisolNivra. It goes out of scope
        // before the CLI process runs.
        TAlicatMFC driver;
        driver.aPort.SetPort(QStringLiteral("COM6"));
        ASSERT_TRUE(driver.Initialize(TAIBrisolNivra));
    }

    // One command of the controller's own protocol, as a terminal would send it.
    void Send(const char* command)
    {
        QString status;
        QString reply;
        // On failure, status holds the reason, which is printed with the assertion.
        ASSERT_TRUE(TAlicatMFC::SendASCII(QStringLiteral("COM6"), QString::fromLatin1(command), true, status, reply))
            << status.toStdString();
    }

    TempFolder folder;
    VirtualMFC mfc;
};

struct StatusCase {
    const char* name;
    bool totaliser;
    QStringList codes;
    bool setUp;
    const char* line; // a pattern
};

void PrintTo(const StatusCase& row, std::ostream* os)
{
    *os << row.name;
}

class CliStatus : public CliController, public ::testing::WithParamInterface<StatusCase> {};

// A number as the program writes it.
#define NUMBER "-?[0-9.]+(E-?[0-9]+)?"

const StatusCase StatusCases[] = {
    {"CodesAfterTheTotaliser", true, {"MOV", "HLD"}, true,
     "COM6 MFC: flow " NUMBER " counts \\(" NUMBER " %\\), setpoint 0 counts \\(0.0 %\\), gas N2, codes HLD MOV"},
    // Without the totaliser's column the codes start one column earlier.
    {"CodesWithoutATotaliser", false, {"MOV", "HLD"}, true,
     "COM6 MFC: flow " NUMBER " counts \\(" NUMBER " %\\), setpoint 0 counts \\(0.0 %\\), gas N2, codes HLD MOV"},
    {"NoCodes", false, {}, true,
     "COM6 MFC: flow " NUMBER " counts \\(" NUMBER " %\\), setpoint 0 counts \\(0.0 %\\), gas N2, codes none"},
    {"FrontPanelUnit", true, {"ADC"}, false,
     "COM6 MFC: flow " NUMBER " SLPM, setpoint 0 SLPM, gas N2, codes ADC"},
};

TEST_P(CliStatus, PrintsTheFlowWithItsUnitAndEveryCode)
{
    const StatusCase& row = GetParam();
    if (row.setUp)
        SetUpAsTheWindowDoes();
    // Changed on the virtual controller after any setup and before the process reads its status.
    mfc.SetTotalizer(row.totaliser);
    mfc.SetStatusCodes(row.codes);

    const CliRun run = RunCli({QStringLiteral("status"), QStringLiteral("COM6")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Anchored and ending in the newline, so the output must be exactly this one line.
    const QRegularExpression line(QRegularExpression::anchoredPattern(QString::fromLatin1(row.line) + u'\n'));
    EXPECT_TRUE(line.match(run.out).hasMatch()) << run.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Controllers, CliStatus, ::testing::ValuesIn(StatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class SetpointFault { None, ValveHeld, AnalogSetpoints };

struct SetCase {
    const char* name;
    bool setUp;
    SetpointFault fault;
    int exitCode;
    const char* out;
    const char* err;
    double setpoint_counts; // what the controller holds afterwards
};

void PrintTo(const SetCase& row, std::ostream* os)
{
    *os << row.name;
}

class CliSet : public CliController, public ::testing::WithParamInterface<SetCase> {};

const SetCase SetCases[] = {
    {"SetUpAsTheWindowDoes", true, SetpointFault::None, 0, "COM6 setpoint 50 %\n", "", 32000},
    {"FrontPanelUnit", false, SetpointFault::None, 0, "COM6 setpoint 50 %\n", "", 32000},
    {"ValveHeld", true, SetpointFault::ValveHeld, 1, "",
     "COM6: setpoint 50 % not taken: the valve is held (HLD), so the controller ignores setpoints; its setpoint "
     "reads 0 counts (0.0 %)\n",
     0},
    {"ValveHeldFrontPanelUnit", false, SetpointFault::ValveHeld, 1, "",
     "COM6: setpoint 50 % not taken: the valve is held (HLD), so the controller ignores setpoints; its setpoint "
     "reads 0 SLPM\n",
     0},
    {"SetpointsFromTheAnalogInput", true, SetpointFault::AnalogSetpoints, 1, "",
     "COM6: setpoint 50 % not taken: the controller ignores setpoints from the serial line (it takes them from "
     "another source); its setpoint reads 0 counts (0.0 %)\n",
     0},
};

TEST_P(CliSet, SucceedsOnlyWhenTheControllerShowsTheNewSetpoint)
{
    const SetCase& row = GetParam();
    if (row.setUp)
        SetUpAsTheWindowDoes();
    switch (row.fault) {
    case SetpointFault::None:
        break;
    case SetpointFault::ValveHeld:
        mfc.SetStatusCodes({QStringLiteral("HLD")}); // held from the front panel
        break;
    case SetpointFault::AnalogSetpoints:
        // Sent in the controller's own protocol before the CLI runs; the row expects the CLI then
        // to find serial setpoints ignored.
        Send("ALSS A\r");
        break;
    }

    const CliRun run = RunCli({QStringLiteral("set"), QStringLiteral("COM6"), QStringLiteral("50")});
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.out, QString::fromLatin1(row.out));
    EXPECT_EQ(run.err, QString::fromLatin1(row.err));
    // The controller's own setpoint is checked too, so the right message alone cannot pass a row.
    EXPECT_EQ(mfc.Setpoint_counts(), row.setpoint_counts);
}

INSTANTIATE_TEST_SUITE_P(Controllers, CliSet, ::testing::ValuesIn(SetCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
