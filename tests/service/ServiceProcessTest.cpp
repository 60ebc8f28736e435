#include "base/MainThreadWait.h"
#include "base/ProcessLock.h"
#include "engine/DataLogFile.h"
#include "engine/SoftwareState.h"
#include "serial/PortFolder.h"
#include "serial/PortLock.h"
#include "sim/VirtualMFC.h"
#include "sim/VirtualPump.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// tarvo-service as systemd runs it: a process of its own with its exit code
// and its two streams, against virtual instruments registered in the test's
// port folder (the process inherits the folder's variable).

namespace {

// Generous: a loaded machine running the sanitized build is slow; a service
// that hangs still fails.
constexpr int ServiceTimeoutMS = 120000;

const QString ControllerA = QStringLiteral("432389");
const QString ControllerB = QStringLiteral("432390");
const QString Pump = QStringLiteral("2020465-PS019015362"); // as the search lists the prototype's pump

TSavedDevice Controller(const QString& serial, const QString& name, const QString& program)
{
    TSavedDevice saved{serial, {}, program};
    saved.Page.FluidChosen = true;
    saved.Page.FluidID = 8; // N2
    saved.Page.FlowUnitName = QStringLiteral("ml/min");
    saved.Page.TemperatureC = 20;
    saved.Page.PressureBarA = 1.01325;
    saved.Page.DeviceName = name;
    saved.Page.Color = 0x80FF0000;
    saved.ControlMode = program.isEmpty() ? dcmIdle : dcmSegment;
    return saved;
}

class ServiceProcess : public ::testing::Test {
protected:
    QString WriteState(const QList<TSavedDevice>& devices, const QString& name = QStringLiteral("state.json"))
    {
        TSoftwareState state;
        state.Devices = devices;
        const QString path = folder.FilePath(name);
        QString error;
        EXPECT_TRUE(SaveSoftwareStateFile(path, state, error)) << error.toStdString();
        return path;
    }

    void Start(const QStringList& arguments)
    {
        service.start(QStringLiteral(TARVO_SERVICE),
                      QStringList{QStringLiteral("--data-dir"), folder.FilePath(QStringLiteral("data"))} + arguments);
        ASSERT_TRUE(service.waitForStarted(ServiceTimeoutMS)) << service.errorString().toStdString();
    }

    // The controller on COM6 runs a program of 40 % under a service given
    // `more` arguments.
    void StartDryLineRunning(VirtualMFC& dry, const QStringList& more = {})
    {
        dry.SetSerialNumber(ControllerA);
        ASSERT_TRUE(dry.Start() && dry.Register(QStringLiteral("COM6")));
        const QString state = WriteState(
            {Controller(ControllerA, QStringLiteral("Dry line"), QStringLiteral("0 40 Step\r\n600 40 Step"))});
        Start(QStringList{QStringLiteral("--state"), state, QStringLiteral("--search")} + more);
        ASSERT_TRUE(WaitProcessingEvents([&] { return dry.Setpoint_counts() > 0; }, ServiceTimeoutMS))
            << QString::fromUtf8(service.readAllStandardError()).toStdString();
    }

    // The exit code once it has ended by itself or after `signal`; -1 when
    // it crashed or hung.
    int Finish()
    {
        if (!WaitProcessingEvents([this] { return service.state() == QProcess::NotRunning; }, ServiceTimeoutMS)) {
            ADD_FAILURE() << "tarvo-service did not end";
            service.kill();
            service.waitForFinished();
        }
        err = QString::fromUtf8(service.readAllStandardError());
        out = QString::fromUtf8(service.readAllStandardOutput());
        return service.exitStatus() == QProcess::NormalExit ? service.exitCode() : -1;
    }

    QString LogsFile(const QString& pattern) const
    {
        const QDir logs(folder.FilePath(QStringLiteral("data/Logs")));
        const QStringList found = logs.entryList({pattern}, QDir::Files, QDir::Name);
        return found.isEmpty() ? QString() : logs.filePath(found.constLast());
    }

    static QString Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    TempFolder folder;
    QProcess service;
    QString out;
    QString err;
};

TEST_F(ServiceProcess, StartsTwoProgramsAndADirectSetpointAndASigtermLeavesEveryInstrumentAtRest)
{
    VirtualMFC dry, humid;
    VirtualPump pump;
    dry.SetSerialNumber(ControllerA);
    humid.SetSerialNumber(ControllerB);
    pump.SetInitDurationMS(200);
    ASSERT_TRUE(dry.Start() && dry.Register(QStringLiteral("COM6")));
    ASSERT_TRUE(humid.Start() && humid.Register(QStringLiteral("COM7")));
    ASSERT_TRUE(pump.Start() && pump.Register(QStringLiteral("COM8")));

    TSavedDevice direct = Controller(ControllerB, QStringLiteral("Carrier"), QString());
    direct.ControlMode = dcmDirect;
    direct.Setpoint_pct = 25;
    TSavedDevice water{Pump, {}, QStringLiteral("0 50 Step\r\n600 50 Step")};
    water.Page.FluidChosen = true;
    water.Page.FluidID = 1001; // water
    water.Page.DeviceName = QStringLiteral("Humidifier");
    water.Page.SyringeSizeuL = 1000;
    water.Page.FluidTemperatureC = 20;
    water.ControlMode = dcmSegment;
    const QString state = WriteState(
        {Controller(ControllerA, QStringLiteral("Dry line"), QStringLiteral("0 40 Step\r\n600 40 Step")), direct, water});

    Start({QStringLiteral("--state"), state, QStringLiteral("--search"), QStringLiteral("--log"), QStringLiteral("night")});
    // 40 % and 25 % of full scale reach the controllers, and the pump doses.
    EXPECT_TRUE(WaitProcessingEvents(
        [&] { return dry.Setpoint_counts() > 0 && humid.Setpoint_counts() > 0 && pump.IsBusy(); }, ServiceTimeoutMS))
        << QString::fromUtf8(service.readAllStandardError()).toStdString();
    EXPECT_NEAR(dry.Setpoint_counts() / humid.Setpoint_counts(), 40.0 / 25.0, 0.01);
    // A few engine ticks of rows before it goes.
    WaitProcessingEvents([] { return false; }, 4000);

    service.terminate(); // SIGTERM
    EXPECT_EQ(Finish(), 0) << err.toStdString();
    EXPECT_EQ(dry.Setpoint_counts(), 0);
    EXPECT_EQ(humid.Setpoint_counts(), 0);
    EXPECT_TRUE(WaitProcessingEvents([&] { return !pump.IsBusy(); }, 10000)) << "the pump stopped";

    // The log reads as the window's "Open data log" reads a log the window wrote.
    const QString log = LogsFile(QStringLiteral("night_*[0-9].txt"));
    TDataLogContent content;
    QString error;
    ASSERT_TRUE(ReadDataLogFile(log, content, error)) << log.toStdString() << ": " << error.toStdString();
    ASSERT_FALSE(content.Blocks.isEmpty());
    const TDataLogBlock& block = content.Blocks.constLast();
    ASSERT_EQ(block.Columns.size(), 3) << Read(log).toStdString();
    EXPECT_GE(block.Rows.size(), 1) << Read(log).toStdString();
    EXPECT_TRUE(content.Note.isEmpty());
    EXPECT_TRUE(LogsFile(QStringLiteral("*.run.json")).isEmpty()) << "a run ended by its close leaves no record";
    const QString messages = Read(LogsFile(QStringLiteral("night_*_messages.txt")));
    EXPECT_TRUE(messages.contains(QStringLiteral("Start segment program for Dry line"))) << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Closing: every instrument is brought to rest.")));
}

TEST_F(ServiceProcess, AStateWhoseDeviceIsMissingStartsNothingAndNamesIt)
{
    VirtualMFC dry;
    dry.SetSerialNumber(ControllerA);
    ASSERT_TRUE(dry.Start() && dry.Register(QStringLiteral("COM6")));
    TSavedDevice diluent = Controller(ControllerB, QStringLiteral("Diluent"), QString());
    diluent.ControlMode = dcmDirect;
    diluent.Setpoint_pct = 80;
    const QString state =
        WriteState({Controller(ControllerA, QStringLiteral("Dry line"), QStringLiteral("0 40 Step")), diluent});

    Start({QStringLiteral("--state"), state, QStringLiteral("--search")});
    EXPECT_EQ(Finish(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Diluent (serial 432390): not found"))) << err.toStdString();
    EXPECT_EQ(dry.TakePeakFlow_counts(), 0) << "nothing flowed";
    EXPECT_EQ(dry.Setpoint_counts(), 0);
    const QString messages = Read(LogsFile(QStringLiteral("messages_*.txt")));
    EXPECT_TRUE(messages.contains(QStringLiteral("Diluent (serial 432390): not found"))) << messages.toStdString();
}

// A controller that stops answering cannot confirm its zero: the close
// names it and the exit code says the rig may still flow.
TEST_F(ServiceProcess, AnInstrumentThatCannotBeBroughtToRestGivesExit1AndIsNamed)
{
    VirtualMFC dry;
    ASSERT_NO_FATAL_FAILURE(StartDryLineRunning(dry));
    dry.SetFault(LineFault::Silent);

    service.terminate();
    EXPECT_EQ(Finish(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("did not confirm zero flow and may still be flowing"))) << err.toStdString();
    EXPECT_TRUE(Read(LogsFile(QStringLiteral("log_*_messages.txt"))).contains(QStringLiteral("did not confirm zero flow")));
}

// A service killed mid-run (a crash, a power cut) leaves the run's record:
// started again without --resume it leaves the record alone and says so;
// with --resume it takes the run up where it was, without asking anyone.
TEST_F(ServiceProcess, ARunOfAKilledServiceIsLeftAloneUnlessResumed)
{
    VirtualMFC dry;
    ASSERT_NO_FATAL_FAILURE(StartDryLineRunning(dry, {QStringLiteral("--log"), QStringLiteral("night")}));
    ASSERT_TRUE(WaitProcessingEvents([&] { return !LogsFile(QStringLiteral("*.run.json")).isEmpty(); }, ServiceTimeoutMS));
    service.kill();
    Finish();
    const double flowing = dry.Setpoint_counts();
    ASSERT_GT(flowing, 0);

    Start({});
    WaitProcessingEvents([&] { return service.readAllStandardError().contains("--resume"); }, ServiceTimeoutMS);
    service.terminate();
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(LogsFile(QStringLiteral("*.run.json")).isEmpty()) << "the record stays";

    Start({QStringLiteral("--resume"), QStringLiteral("--log"), QStringLiteral("other")});
    ASSERT_TRUE(WaitProcessingEvents(
        [&] { return Read(LogsFile(QStringLiteral("night_*_messages.txt"))).contains(QStringLiteral("Resume segment program for Dry line")); },
        ServiceTimeoutMS));
    EXPECT_EQ(dry.Setpoint_counts(), flowing) << "taken over as it flows";
    service.terminate();
    EXPECT_EQ(Finish(), 0) << err.toStdString();
    EXPECT_EQ(dry.Setpoint_counts(), 0);
    EXPECT_TRUE(LogsFile(QStringLiteral("*.run.json")).isEmpty()) << "the run ended by the close";
    TDataLogContent content;
    QString error;
    ASSERT_TRUE(ReadDataLogFile(LogsFile(QStringLiteral("night_*[0-9].txt")), content, error)) << error.toStdString();
    EXPECT_TRUE(content.Blocks.constLast().Resumed.isValid()) << "the break is marked";
    EXPECT_TRUE(LogsFile(QStringLiteral("other_*")).isEmpty()) << "the run's own log goes on";
}

struct BadStart {
    const char* name;
    QStringList arguments; // "STATE" stands for the state file written from `state`
    QByteArray state;
    const char* said;
};

void PrintTo(const BadStart& row, std::ostream* os)
{
    *os << row.name;
}

class ServiceBadStart : public ServiceProcess, public ::testing::WithParamInterface<BadStart> {};

const QByteArray ValidDevice =
    R"({"serial": "432389", "configuration": {"configured": true, "fluidID": 8, "name": "Dry line"},)";

const BadStart BadStarts[] = {
    {"UnknownOption", {"--fast"}, {}, "Unknown argument: --fast"},
    {"OptionWithoutItsValue", {"--state"}, {}, "--state needs a value"},
    {"WordsThatAreNoOption", {"start"}, {}, "Unknown argument: start"},
    {"StateFileMissing", {"--state", "absent.json"}, {}, "Reading the software state failed"},
    {"NotJson", {"--state", "STATE"}, "setup", "Not a software state file"},
    {"LaterVersion", {"--state", "STATE"}, R"({"version": 2, "devices": []})", "Software state version 2 is not supported"},
    {"ProgramTheLoadRefuses", {"--state", "STATE"},
     R"({"version": 1, "devices": [)" + ValidDevice + R"( "segmentProgram": "0 120 Step", "controlMode": "segment"}]})",
     "Dry line (serial 432389): Setpoint out of bounds:120"},
    {"DirectSetpointAbove100", {"--state", "STATE"},
     R"({"version": 1, "devices": [)" + ValidDevice + R"( "controlMode": "direct", "setpointPercent": 150}]})",
     "Dry line (serial 432389): direct setpoint 150 % is outside 0-100"},
};

TEST_P(ServiceBadStart, ExitsWith2AndSendsNothing)
{
    const BadStart& row = GetParam();
    VirtualMFC dry;
    dry.SetSerialNumber(ControllerA);
    ASSERT_TRUE(dry.Start() && dry.Register(QStringLiteral("COM6")));
    QStringList arguments = row.arguments;
    const QString statePath = folder.FilePath(QStringLiteral("state.json"));
    if (arguments.contains(QStringLiteral("STATE"))) {
        QFile file(statePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.state);
        arguments.replace(arguments.indexOf(QStringLiteral("STATE")), statePath);
    }
    // With the search asked for: a start that got that far would talk to COM6.
    Start(arguments << QStringLiteral("--search"));
    EXPECT_EQ(Finish(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(row.said))) << err.toStdString();
    EXPECT_TRUE(dry.ReceivedLines().isEmpty()) << dry.ReceivedLines().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceBadStart, ::testing::ValuesIn(BadStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps a file of the test's folder bound onto a device for its lifetime.
class BoundDevice {
public:
    BoundDevice(const QString& device, const QString& path)
        : path(QFile::encodeName(path))
    {
        QFile(path).open(QIODevice::WriteOnly);
        bound = ::mount(QFile::encodeName(device).constData(), this->path.constData(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BoundDevice()
    {
        if (bound)
            ::umount2(path.constData(), MNT_DETACH);
    }
    BoundDevice(const BoundDevice&) = delete;
    BoundDevice& operator=(const BoundDevice&) = delete;
    bool Bound() const { return bound; }

private:
    QByteArray path;
    bool bound = false;
};

// A service running as one user holds a real serial line's lock where an
// operator of another user sees it. A real line is made of the virtual
// controller's pseudo-terminal: bound onto a file outside /dev/pts, as a USB
// adapter's device lies outside it. Only root can bind it and run the second
// program as another user ("nobody").
TEST_F(ServiceProcess, AnotherUsersProgramIsRefusedTheLineTheServiceHolds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can bind a device and run a program as another user";
    VirtualMFC dry;
    dry.SetSerialNumber(ControllerA);
    ASSERT_TRUE(dry.Start());
    const QString line = folder.FilePath(QStringLiteral("ttyUSB7"));
    const BoundDevice bound(dry.DevicePath(), line);
    if (!bound.Bound())
        GTEST_SKIP() << "no device can be bound here (no mount permission)";
    // Both users may open it, as members of the group dialout may.
    ASSERT_EQ(::chmod(QFile::encodeName(dry.DevicePath()).constData(), 0666), 0);
    ASSERT_TRUE(RegisterVirtualPort(QStringLiteral("COM9"), line));
    for (const QString& path : {folder.Path(), folder.FilePath(QStringLiteral("ports"))})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0) << path.toStdString();
    const QString lockFile = PortLockFilePath(QStringLiteral("COM9"));
    ASSERT_TRUE(lockFile.startsWith(QLatin1String(SharedPortLockFolder))) << lockFile.toStdString();

    TSavedDevice direct = Controller(ControllerA, QStringLiteral("Dry line"), QString());
    direct.ControlMode = dcmDirect;
    direct.Setpoint_pct = 10;
    Start({QStringLiteral("--state"), WriteState({direct}), QStringLiteral("--search")});
    ASSERT_TRUE(WaitProcessingEvents([&] { return dry.Setpoint_counts() > 0; }, ServiceTimeoutMS))
        << QString::fromUtf8(service.readAllStandardError()).toStdString();
    ASSERT_EQ(ProcessLockHolder(lockFile), service.processId()) << "the controller's worker holds its line";

    // The other user's runtime folder is its own.
    const QString otherRuntime = folder.FilePath(QStringLiteral("nobody-runtime"));
    ASSERT_TRUE(QDir().mkpath(otherRuntime));
    ASSERT_EQ(::chmod(QFile::encodeName(otherRuntime).constData(), 0777), 0);
    QProcess cli;
    StartAsNobody(cli, QStringLiteral(TARVO_CLI), {QStringLiteral("status"), QStringLiteral("COM9")}, otherRuntime);
    ASSERT_TRUE(cli.waitForFinished(ServiceTimeoutMS));
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardError()).trimmed(),
              QStringLiteral("Port COM9 is in use by Tarvo (process %1).").arg(service.processId()));
    EXPECT_EQ(cli.exitCode(), 1);

    service.terminate();
    EXPECT_EQ(Finish(), 0) << err.toStdString();
    EXPECT_EQ(ProcessLockHolder(lockFile), 0) << "let go at the close";
    EXPECT_EQ(dry.Setpoint_counts(), 0);
}

} // namespace
