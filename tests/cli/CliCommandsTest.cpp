/*
 * Runs tarvo-cli's commands in-process through RunCliCommand, with standard output and error
 * captured in strings. Bad arguments must return ceBadArguments and point to --help, and check
 * validates a segment program file. Virtual controllers and a pump on COM6 to COM8 back the ports,
 * search, set and status tests. A port held by a device worker thread must be refused until that
 * thread ends. PrepareCliCommands runs before each test.
 */
#include "cli/CliCommands.h"

#include "devices/DeviceRegistry.h"
#include "engine/EngineTick.h"
#include "engine/RunControl.h"
#include "sim/VirtualMFC.h"
#include "sim/VirtualPump.h"
#include "support/TempFolder.h"
#include "engine/FakeViews.h"

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareCliCommands(); }

    // Clears both buffers so each call is checked on its own. The local streams flush into out and
    // err when they are destroyed as Run returns.
    TCliExit Run(const QStringList& arguments)
    {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return RunCliCommand(arguments, outStream, errStream);
    }

    // Each test gets its own TempFolder, where the check tests write their program files.
    TempFolder folder;
    QString out;
    QString err;
};

struct ArgumentCase {
    const char* name;
    QStringList arguments;
};

void PrintTo(const ArgumentCase& row, std::ostream* os)
{
    *os << row.name;
}

class BadArguments : public CliTest, public ::testing::WithParamInterface<ArgumentCase> {};

// Each row is a command line the CLI must refuse: no command, an unknown one, status without a
// port, a setpoint that is not a dot-decimal number or lies outside 0 to 100, and an unknown
// search option.
const ArgumentCase BadCases[] = {
    {"NoCommand", {}},
    {"UnknownCommand", {QStringLiteral("start")}},
    {"StatusWithoutPort", {QStringLiteral("status")}},
    {"SetpointNotANumber", {QStringLiteral("set"), QStringLiteral("COM6"), QStringLiteral("abc")}},
    {"SetpointNotDecimal", {QStringLiteral("set"), QStringLiteral("COM6"), QStringLiteral("nan")}},
    {"SetpointAbove100", {QStringLiteral("set"), QStringLiteral("COM6"), QStringLiteral("100.5")}},
    {"SetpointBelow0", {QStringLiteral("set"), QStringLiteral("COM6"), QStringLiteral("-1")}},
    {"SearchWithUnknownOption", {QStringLiteral("search"), QStringLiteral("--fast")}},
};

TEST_P(BadArguments, ExitWithTwoAndSendNothing)
{
    EXPECT_EQ(Run(GetParam().arguments), ceBadArguments);
    EXPECT_TRUE(err.contains(QStringLiteral("tarvo-cli --help"))) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, BadArguments, ::testing::ValuesIn(BadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, HelpListsEveryCommand)
{
    EXPECT_EQ(Run({QStringLiteral("--help")}), ceSuccess);
    for (const char* command : {"ports", "search", "status PORT", "set PORT PERCENT", "check FILE", "fleet --mqtt"})
        EXPECT_TRUE(out.contains(QLatin1String(command))) << command;
}

TEST_F(CliTest, CheckGivesTheEndTimeOrTheProblem)
{
    QFile valid(folder.FilePath(QStringLiteral("valid.txt")));
    ASSERT_TRUE(valid.open(QIODevice::WriteOnly));
    // Times never decrease and every setpoint is in range, so the reported end time is the last
    // row's 7.5 minutes.
    valid.write("0 0 Step\r\n4 30 Ramp\r\n7.5 10 Ramp\r\n");
    valid.close();
    EXPECT_EQ(Run({QStringLiteral("check"), valid.fileName()}), ceSuccess);
    EXPECT_EQ(out, QStringLiteral("End time: 7.5 min\n"));

    QFile invalid(folder.FilePath(QStringLiteral("invalid.txt")));
    ASSERT_TRUE(invalid.open(QIODevice::WriteOnly));
    invalid.write("5 50 Step\r\n7 120 Ramp\r\n");
    invalid.close();
    EXPECT_EQ(Run({QStringLiteral("check"), invalid.fileName()}), ceFailure);
    // The message names the offending value, 120, with no space after the colon.
    EXPECT_EQ(err, QStringLiteral("Setpoint out of bounds:120\n"));

    // A missing file fails as well; its message is not checked.
    EXPECT_EQ(Run({QStringLiteral("check"), folder.FilePath(QStringLiteral("missing.txt"))}), ceFailure);
}

// The prototype installation on virtual instruments.
class CliRigTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // These serial numbers are the ones search prints below and FindKnownDevice looks up in
        // the worker test.
        mfcA.SetSerialNumber(QStringLiteral("432389"));
        mfcB.SetSerialNumber(QStringLiteral("432390"));
        pump.SetInitDurationMS(200);
        // Register runs only if Start succeeded; both must succeed before the CLI can reach the
        // port.
        ASSERT_TRUE(mfcA.Start() && mfcA.Register(QStringLiteral("COM6")));
        ASSERT_TRUE(mfcB.Start() && mfcB.Register(QStringLiteral("COM7")));
        ASSERT_TRUE(pump.Start() && pump.Register(QStringLiteral("COM8")));
    }

    VirtualMFC mfcA;
    VirtualMFC mfcB;
    VirtualPump pump{QStringLiteral("2020465")};
};

TEST_F(CliRigTest, PortsListTheVirtualPorts)
{
    EXPECT_EQ(Run({QStringLiteral("ports")}), ceSuccess);
    for (const char* port : {"COM6\n", "COM7\n", "COM8\n"})
        EXPECT_TRUE(out.contains(QLatin1String(port))) << out.toStdString();
}

TEST_F(CliRigTest, SearchPrintsEachInstrumentOnce)
{
    EXPECT_EQ(Run({QStringLiteral("search")}), ceSuccess);
    // simplified() collapses the column padding, so only the words and their order are compared.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    EXPECT_EQ(lines[0].simplified(), QStringLiteral("COM6 MFC 432389 MFC-A Prototype"));
    EXPECT_EQ(lines[1].simplified(), QStringLiteral("COM7 MFC 432390 MFC-B Prototype"));
    EXPECT_EQ(lines[2].simplified(), QStringLiteral("COM8 pump 2020465-PS019015362 Pump Prototype"));
}

TEST_F(CliRigTest, SetMovesTheControllerAndStatusReadsIt)
{
    EXPECT_EQ(Run({QStringLiteral("set"), QStringLiteral("COM6"), QStringLiteral("50")}), ceSuccess);
    // 50 percent lands as 32000 counts on the controller.
    EXPECT_EQ(mfcA.Setpoint_counts(), 32000);

    EXPECT_EQ(Run({QStringLiteral("status"), QStringLiteral("COM6")}), ceSuccess);
    EXPECT_TRUE(out.startsWith(QStringLiteral("COM6 MFC: flow "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("gas N2"))) << out.toStdString();

    EXPECT_EQ(Run({QStringLiteral("status"), QStringLiteral("COM8")}), ceSuccess);
    // A pump's status is one line with its state and its error text.
    EXPECT_EQ(out, QStringLiteral("COM8 pump: Ready, No error\n"));
}

TEST_F(CliRigTest, APortAWorkerHoldsIsRefused)
{
    // Builds the engine and run control the window uses, so a real device worker thread can hold
    // COM6.
    FakeWindow window;
    TEngineTick engine(window, window.dataLog);
    TRunControl runControl(window, engine, window.dataLog);
    // DevicesLocal is shared, so it is cleared before and after, keeping this device out of other
    // tests.
    DevicesLocal.clear();
    TDeviceInfo device;
    ASSERT_TRUE(FindKnownDevice(QStringLiteral("432389"), device));
    device.COMPort = QStringLiteral("COM6");
    ASSERT_TRUE(runControl.StartDeviceThread(device));
    DevicesLocal.append(device);

    mfcA.ClearReceivedLines();
    EXPECT_EQ(Run({QStringLiteral("status"), QStringLiteral("COM6")}), ceFailure);
    // The refusal names the process that holds the port.
    EXPECT_TRUE(err.startsWith(QStringLiteral("Port COM6 is in use by Tarvo (process "))) << err.toStdString();
    EXPECT_EQ(Run({QStringLiteral("set"), QStringLiteral("COM6"), QStringLiteral("10")}), ceFailure);

    runControl.TerminateThreads(TRunControl::ShutdownTimeoutS);
    // Once the worker threads have ended, the same port answers status again.
    EXPECT_EQ(Run({QStringLiteral("status"), QStringLiteral("COM6")}), ceSuccess) << err.toStdString();
    DevicesLocal.clear();
}

TEST_F(CliTest, SearchWithoutInstrumentsSaysSoAndFails)
{
    // Only the machine's own serial ports, if any, remain to be searched.
    EXPECT_EQ(Run({QStringLiteral("search")}), ceFailure);
    EXPECT_TRUE(out.endsWith(QStringLiteral("No instruments found.\n"))) << out.toStdString();
}

} // namespace
