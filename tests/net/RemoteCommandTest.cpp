/*
 * Tests the path a remote command takes. ParseRemoteCommand turns a JSON body into a
 * TRemoteCommand or an error, and ParseRemoteCommandBody fills in the fields of a command whose
 * kind is already set. CleanClientText strips characters from client text, and RunRemoteCommand
 * finds the device, checks and logs the command, then hands it to a rig. The runner tests use
 * FakeRemoteRig: its Commands and Logged lists record what reached the rig and what was logged,
 * and BusyWith and Refusal make it answer busy or refused. DeviceJson is checked against exact
 * compact JSON.
 */
#include "net/RemoteCommand.h"
#include "net/RemoteCommandRunner.h"
#include "net/RemoteJson.h"

#include "net/FakeRemoteRig.h"
#include "support/RecordingPrompts.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// One malformed body: name labels the case in failure output, json is the body, and error is a
// prefix that the parser's message must start with.
struct BadCommand {
    const char* name;
    QByteArray json;
    QString error;
};

} // namespace

// Each kind keeps only the fields it needs; command is reset between parses so that a field left
// from one parse cannot satisfy the next check.
TEST(RemoteCommand, ParsesEachKindWithItsFields)
{
    TRemoteCommand command;
    QString error;
    ASSERT_TRUE(ParseRemoteCommand(R"({"id": "a1", "command": "direct", "device": "432389", "setpoint": 50})", command,
                                   error))
        << error.toStdString();
    EXPECT_EQ(command.Id, QStringLiteral("a1"));
    EXPECT_EQ(command.Kind, TRemoteCommandKind::Direct);
    EXPECT_EQ(command.Device, QStringLiteral("432389"));
    EXPECT_EQ(command.Setpoint_pct, 50);

    command = {};
    ASSERT_TRUE(ParseRemoteCommand(R"({"command": "start", "device": "COM6", "log": "night\u0007 run"})", command, error));
    EXPECT_EQ(command.Kind, TRemoteCommandKind::Start);
    EXPECT_EQ(command.Log, QStringLiteral("night run"));

    command = {};
    ASSERT_TRUE(ParseRemoteCommand(R"({"command": "program", "device": "COM6", "program": "0 10 Step"})", command, error));
    EXPECT_EQ(command.Program, QStringLiteral("0 10 Step"));

    command = {};
    // stop-all needs no device, and none is set.
    ASSERT_TRUE(ParseRemoteCommand(R"({"id": "x", "command": "stop-all"})", command, error));
    EXPECT_EQ(command.Kind, TRemoteCommandKind::StopAll);
    EXPECT_TRUE(command.Device.isEmpty());

    // The edges of the setpoint's range are in it.
    for (const QByteArray& setpoint : {QByteArray("0"), QByteArray("100"), QByteArray("1e2")}) {
        // 0 and 100 are the inclusive bounds; 1e2 shows the range check is on the numeric value,
        // so exponent notation equal to 100 is in range too.
        command = {};
        EXPECT_TRUE(ParseRemoteCommand(R"({"command": "direct", "device": "COM6", "setpoint": )" + setpoint + "}",
                                       command, error))
            << setpoint.toStdString();
    }
}

TEST(RemoteCommand, RefusesBadCommandsNamingTheProblem)
{
    // Expected errors are prefixes, because malformed JSON messages go on with the parser's own
    // detail. The unknown command is echoed back with its escape character removed. A device of
    // only whitespace counts as missing. 1e999 is refused by the JSON parser itself before any
    // range check, while 100.001 and -0.5, just outside the range, reach the range check.
    const BadCommand cases[] = {
        {"not JSON", "{\"command\": ", QStringLiteral("malformed JSON: ")},
        {"array", "[1, 2]", QStringLiteral("the body is not a JSON object")},
        {"empty body", "", QStringLiteral("malformed JSON: ")},
        {"no command", R"({"device": "COM6"})", QStringLiteral("command missing")},
        {"unknown command", R"({"command": "explode\u001b[2J"})", QStringLiteral("unknown command: explode[2J")},
        {"command not text", R"({"command": 3})", QStringLiteral("command is not a text")},
        {"no device", R"({"command": "start"})", QStringLiteral("device missing")},
        {"blank device", R"({"command": "stop", "device": " \n"})", QStringLiteral("device missing")},
        {"device a number", R"({"command": "stop", "device": 432389})", QStringLiteral("device is not a text")},
        {"no setpoint", R"({"command": "direct", "device": "COM6"})", QStringLiteral("setpoint missing")},
        {"setpoint text", R"({"command": "direct", "device": "COM6", "setpoint": "50"})",
         QStringLiteral("setpoint is not a number")},
        {"setpoint null", R"({"command": "direct", "device": "COM6", "setpoint": null})",
         QStringLiteral("setpoint is not a number")},
        {"setpoint overflows", R"({"command": "direct", "device": "COM6", "setpoint": 1e999})",
         QStringLiteral("malformed JSON: illegal number")},
        {"setpoint above", R"({"command": "direct", "device": "COM6", "setpoint": 100.001})",
         QStringLiteral("setpoint outside 0 to 100")},
        {"setpoint below", R"({"command": "direct", "device": "COM6", "setpoint": -0.5})",
         QStringLiteral("setpoint outside 0 to 100")},
        {"no program", R"({"command": "program", "device": "COM6"})", QStringLiteral("program missing")},
        {"program not text", R"({"command": "program", "device": "COM6", "program": ["0 1 Step"]})",
         QStringLiteral("program is not a text")},
        {"log not text", R"({"command": "start", "device": "COM6", "log": 7})", QStringLiteral("log is not a text")},
        {"id not text", R"({"id": 7, "command": "stop-all"})", QStringLiteral("id is not a text")},
    };
    for (const BadCommand& bad : cases) {
        TRemoteCommand command;
        QString error;
        EXPECT_FALSE(ParseRemoteCommand(bad.json, command, error)) << bad.name;
        // startsWith rather than equality, because of the detail the JSON parser appends.
        EXPECT_TRUE(error.startsWith(bad.error)) << bad.name << ": " << error.toStdString();
    }
}

TEST(RemoteCommand, KeepsTheIdOfACommandItRefuses)
{
    TRemoteCommand command;
    QString error;
    // The id is read before the missing setpoint is found, so the caller still has the id of a
    // command it refuses.
    EXPECT_FALSE(ParseRemoteCommand(R"({"id": "q7", "command": "direct", "device": "COM6"})", command, error));
    EXPECT_EQ(command.Id, QStringLiteral("q7"));
}

// Here the kind is set beforehand, and the body only supplies the fields for that kind.
TEST(RemoteCommand, BodyOfAPathCommand)
{
    TRemoteCommand command;
    command.Kind = TRemoteCommandKind::Direct;
    QString error;
    ASSERT_TRUE(ParseRemoteCommandBody(R"({"setpoint": 12.5})", command, error));
    EXPECT_EQ(command.Setpoint_pct, 12.5);
    // An empty body is refused for direct, which needs a setpoint, but accepted for start, whose
    // log is optional; a form-encoded body is not JSON and is refused.
    EXPECT_FALSE(ParseRemoteCommandBody("", command, error));
    EXPECT_EQ(error, QStringLiteral("setpoint missing"));

    command.Kind = TRemoteCommandKind::Start;
    EXPECT_TRUE(ParseRemoteCommandBody("", command, error));
    EXPECT_TRUE(ParseRemoteCommandBody(R"({"log": "run 4"})", command, error));
    EXPECT_EQ(command.Log, QStringLiteral("run 4"));
    EXPECT_FALSE(ParseRemoteCommandBody("log=run", command, error));
}

TEST(RemoteCommand, CleanClientTextRemovesWhatCouldDisguiseALine)
{
    // Only control and format characters go: after ESC the bracket text stays, so the cleaning
    // works character by character and does not parse escape sequences; non-ASCII letters and a
    // character outside the basic plane pass unchanged.
    const struct {
        QString sent;
        QString clean;
    } cases[] = {
        {QStringLiteral("plain name 7"), QStringLiteral("plain name 7")},
        {QStringLiteral("a\r\nforged line"), QStringLiteral("aforged line")},
        {QStringLiteral("\x1b[31mred\x7f"), QStringLiteral("[31mred")},
        {QString::fromUtf8("next\xc2\x85line"), QStringLiteral("nextline")},           // C1 control
        {QString::fromUtf8("a\xe2\x80\xa8" "b"), QStringLiteral("ab")},                // line separator
        {QString::fromUtf8("\xe2\x80\xae" "txt.exe"), QStringLiteral("txt.exe")},      // right-to-left override
        {QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80"), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanClientText(c.sent), c.clean) << c.sent.toStdString();
}

TEST(RemoteCommandRunner, FindsTheDeviceBySerialOrPortAndLogsTheClient)
{
    // The fake rig has 432389 on COM6 and 432390 on COM7; a command may name either the serial or
    // the port, a port matches whatever its letter case, and the rig always receives the port.
    FakeRemoteRig rig;
    TRemoteCommand command;
    command.Kind = TRemoteCommandKind::Start;
    command.Device = QStringLiteral("432389");
    EXPECT_TRUE(RunRemoteCommand(rig, command, QStringLiteral("127.0.0.1")).Ok());
    ASSERT_EQ(rig.Commands.size(), 1);
    EXPECT_EQ(rig.Commands[0].Device, QStringLiteral("COM6")); // the rig addresses devices by port
    // The log line names the client, the action, the serial and the port.
    EXPECT_EQ(rig.Logged, QStringList{QStringLiteral("Remote 127.0.0.1: start segment program for 432389 (COM6)")});

    command.Kind = TRemoteCommandKind::Direct;
    command.Device = QStringLiteral("com7");
    command.Setpoint_pct = 12.5;
    // The client label is any text the caller passes, an address or a broker user, and it appears
    // in the log after "Remote".
    EXPECT_TRUE(RunRemoteCommand(rig, command, QStringLiteral("MQTT alice")).Ok());
    EXPECT_EQ(rig.Commands.last().Device, QStringLiteral("COM7"));
    EXPECT_EQ(rig.Logged.last(), QStringLiteral("Remote MQTT alice: direct setpoint 12.5 % for 432390 (COM7)"));

    command = {};
    // stop-all is logged with no device.
    command.Kind = TRemoteCommandKind::StopAll;
    EXPECT_TRUE(RunRemoteCommand(rig, command, QStringLiteral("::1")).Ok());
    EXPECT_EQ(rig.Logged.last(), QStringLiteral("Remote ::1: stop all devices"));
}

TEST(RemoteCommandRunner, ASerialWinsOverAPortOfTheSameName)
{
    // The third device is on COM8; giving it the serial COM6 makes one name match a serial of one
    // device and the port of another.
    QList<TRemoteDevice> devices = ThreeDevices();
    devices[2].Serial = QStringLiteral("COM6"); // odd, but a serial is what a client should use
    EXPECT_EQ(FindRemoteDevice(devices, QStringLiteral("COM6"))->Port, QStringLiteral("COM8"));
    // An empty name and a leading part of a serial both find nothing, so matching is on the whole
    // text.
    EXPECT_FALSE(FindRemoteDevice(devices, QString()).has_value());
    EXPECT_FALSE(FindRemoteDevice(devices, QStringLiteral("4323")).has_value());
}

TEST(RemoteCommandRunner, CommandsThatFailACheckReachNoInstrumentAndOpenNoBox)
{
    // Records message boxes; it must stay empty across all cases, so a failing remote command
    // never puts a question or message before the operator.
    RecordingPrompts prompts;
    // Each case fails before the rig: an unknown device, or a program failing a check on a line, a
    // character, the setpoint range or time order, with the message passed through after "invalid
    // program: "; a NUL gets its own message.
    const struct {
        const char* name;
        TRemoteCommandKind kind;
        QString device;
        QString program;
        TRemoteOutcomeKind outcome;
        QString error;
    } cases[] = {
        {"unknown device", TRemoteCommandKind::Stop, QStringLiteral("999"), QString(), TRemoteOutcomeKind::UnknownDevice,
         QStringLiteral("unknown device: 999")},
        {"bad line", TRemoteCommandKind::Program, QStringLiteral("COM6"), QStringLiteral("0 10 Jump"),
         TRemoteOutcomeKind::Invalid, QStringLiteral("invalid program: Invalid S/R")},
        {"bad character", TRemoteCommandKind::Program, QStringLiteral("COM6"), QStringLiteral("0 10\tStep"),
         TRemoteOutcomeKind::Invalid, QStringLiteral("invalid program: Invalid character: ")},
        {"setpoint beyond", TRemoteCommandKind::Program, QStringLiteral("COM6"), QStringLiteral("0 101 Step"),
         TRemoteOutcomeKind::Invalid, QStringLiteral("invalid program: Setpoint out of bounds:101")},
        {"times go back", TRemoteCommandKind::Program, QStringLiteral("COM6"), QStringLiteral("5 10 Step\n2 20 Step"),
         TRemoteOutcomeKind::Invalid, QStringLiteral("invalid program: Program times must not decrease (line 2).")},
        {"NUL", TRemoteCommandKind::Program, QStringLiteral("COM6"), QStringLiteral("0 10 Step") + QChar(u'\0'),
         TRemoteOutcomeKind::Invalid, QStringLiteral("the program is not text")},
    };
    // A new rig for each case, so an earlier case cannot leave commands or log lines behind.
    for (const auto& c : cases) {
        FakeRemoteRig rig;
        TRemoteCommand command;
        command.Kind = c.kind;
        command.Device = c.device;
        command.Program = c.program;
        const TRemoteOutcome outcome = RunRemoteCommand(rig, command, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(outcome.Kind, c.outcome) << c.name;
        EXPECT_EQ(outcome.Error, c.error) << c.name;
        // A failure at this stage leaves nothing in the rig's log, unlike the busy and refused
        // outcomes tested below.
        EXPECT_TRUE(rig.Commands.isEmpty()) << c.name;
        EXPECT_TRUE(rig.Logged.isEmpty()) << c.name;
    }
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();
}

TEST(RemoteCommandRunner, ANewProgramReachesTheRigNormalized)
{
    FakeRemoteRig rig;
    TRemoteCommand command;
    command.Kind = TRemoteCommandKind::Program;
    command.Device = QStringLiteral("COM6");
    // Blank lines at the start, middle and end are dropped, and lines are joined with CRLF, with
    // no line break after the last one.
    command.Program = QStringLiteral("\n0 10 Step\n5 20 Ramp\n\n");
    ASSERT_TRUE(RunRemoteCommand(rig, command, QStringLiteral("10.0.0.9")).Ok());
    EXPECT_EQ(rig.Commands[0].Program, QStringLiteral("0 10 Step\r\n5 20 Ramp"));
    EXPECT_EQ(rig.Logged.last(), QStringLiteral("Remote 10.0.0.9: new segment program for 432389 (COM6)"));

    // An empty program is loaded as an empty file is: the device goes to 0 %.
    command.Program = QStringLiteral(" \r\n");
    ASSERT_TRUE(RunRemoteCommand(rig, command, QStringLiteral("10.0.0.9")).Ok());
    // Commands[1] is this rig's second command, the first being the program above.
    EXPECT_TRUE(rig.Commands[1].Program.isEmpty());
}

TEST(RemoteCommandRunner, BusyAndRefusedCommandsAreLoggedWithTheRefusal)
{
    FakeRemoteRig rig;
    TRemoteCommand command;
    command.Kind = TRemoteCommandKind::Start;
    command.Device = QStringLiteral("COM6");
    command.Log = QStringLiteral("night");

    // With BusyWith set, the runner returns Busy with the reason after "busy with" and sends
    // nothing, but still logs the attempt with the refusal.
    rig.BusyWith = QStringLiteral("a device search");
    TRemoteOutcome outcome = RunRemoteCommand(rig, command, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(outcome.Kind, TRemoteOutcomeKind::Busy);
    EXPECT_EQ(outcome.Error, QStringLiteral("busy with a device search"));
    EXPECT_TRUE(rig.Commands.isEmpty());
    // The logged line includes the data log name from the command.
    EXPECT_EQ(rig.Logged.last(), QStringLiteral("Remote 127.0.0.1: start segment program for 432389 (COM6), data log "
                                                "night refused: busy with a device search"));

    rig.BusyWith.clear();
    rig.Refusal = QStringLiteral("no data log chosen");
    // The line break after the client label is gone from the log line, as the expected text shows.
    outcome = RunRemoteCommand(rig, command, QStringLiteral("127.0.0.1\n"));
    // A refusal comes from the rig after the command reached it, so Commands now holds one entry
    // where the busy case left it empty, and a second line is logged.
    EXPECT_EQ(outcome.Kind, TRemoteOutcomeKind::Refused);
    EXPECT_EQ(outcome.Error, QStringLiteral("no data log chosen"));
    EXPECT_EQ(rig.Commands.size(), 1);
    EXPECT_EQ(rig.Logged.size(), 2);
    EXPECT_EQ(rig.Logged.last(), QStringLiteral("Remote 127.0.0.1: start segment program for 432389 (COM6), data log "
                                                "night refused: no data log chosen"));
}

TEST(RemoteJson, DeviceAsOtherProgramsReadIt)
{
    const QList<TRemoteDevice> devices = ThreeDevices();
    // devices[0] is running a segment program, so flow and program times are filled; QJsonObject
    // keeps keys sorted, which fixes the order of the expected text along with the key names and
    // number formats.
    const QJsonObject running = DeviceJson(devices[0]);
    EXPECT_EQ(QJsonDocument(running).toJson(QJsonDocument::Compact),
              QByteArray(R"({"alarms":[],"controlMode":"segment","flow":212.25,"kind":"controller","name":"N2 carrier",)"
                         R"("port":"COM6","programEnd":"2026-10-16T11:30:00.000+02:00","programStart":"2026-10-16T11:20:00.000+02:00",)"
                         R"("serial":"432389",)"
                         R"("setpoint":42.5,"state":"Segment","statusCodes":[],"type":"MFC-A","unit":"ml/min"})"));
    const QJsonObject idle = DeviceJson(devices[2]);
    // An idle device has null flow and program times rather than missing keys, and its controlMode
    // is idle.
    EXPECT_TRUE(idle.value(QStringLiteral("flow")).isNull());
    EXPECT_TRUE(idle.value(QStringLiteral("programEnd")).isNull());
    EXPECT_TRUE(idle.value(QStringLiteral("programStart")).isNull());
    EXPECT_EQ(idle.value(QStringLiteral("controlMode")), QStringLiteral("idle"));
}
