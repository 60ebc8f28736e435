/*
 * Drives the simulated rig end to end through its HTTP API. SetUp opens SimRig's two virtual
 * controllers, loads the API token file and starts remote access with the API on a port the system
 * picks and commands allowed. Each test then sends requests through Request, which adds the bearer
 * header and hands the exchange to OffMainThread, while ServeUntil, Begin and Finish let the main
 * thread keep serving. The tests cover reads of the rig, devices, programs, rows and messages, the
 * event stream, what each command does to the instruments and the message log, refusals, and the
 * Python examples. RecordingPrompts collects any dialog, and the tests expect none.
 */
#include "net/RigRemote.h"

#include "devices/DeviceRegistry.h"
#include "net/ApiToken.h"
#include "net/HttpClient.h"
#include "net/OffMainThread.h"
#include "net/RemoteAccess.h"
#include "net/RemoteApi.h"
#include "net/SimRig.h"
#include "net/TestProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QJsonObject Json(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// The tests take this list in the order the rig lists its devices: Serials[0] for instruments[0],
// Serials[1] for instruments[1].
const QStringList& Serials = SimRig::Serials;

// The rig on the virtual controllers with its remote access on: the API on
// a port the system chooses, commands allowed.
class SimRigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Open(error)) << error.toStdString();
        settings.ApiOn = true;
        // Port 0 lets the system pick a free port; Request reads the chosen one back from
        // Api()->Port().
        settings.Api.Port = 0;
        settings.Api.CommandsAllowed = true;
        settings.Api.TokenFile = sim.Folder.FilePath(QStringLiteral("api-token"));
        settings.Mqtt.RigName = QStringLiteral("sim-rig");
        TApiToken token;
        // The setup fails if the token file at the path the API will use cannot be loaded.
        ASSERT_TRUE(token.Load(settings.Api.TokenFile, true, error)) << error.toStdString();
        ASSERT_TRUE(access.Start(settings, error)) << error.toStdString();
        // Every request carries this line. The token is read from the running API, and the line
        // ends in CRLF, so extra headers can follow it directly.
        bearer = "Authorization: Bearer " + access.Api()->Token().Text() + "\r\n";
    }

    void TearDown() override
    {
        access.Close();
        sim.Close();
    }

    // Sends one request. Any extra headers are appended after the bearer line and must each end in
    // CRLF.
    THttpAnswer Request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                        const QByteArray& headers = {})
    {
        const quint16 port = access.Api()->Port();
        return OffMainThread([&] { return HttpClient(port).Exchange(method, target, bearer + headers, body); });
    }

    SimRig sim;
    // These references alias into sim, so like access they must come after sim in declaration
    // order.
    VirtualMFC (&instruments)[2] = sim.Instruments;
    RecordingPrompts& prompts = sim.Prompts;
    TRig& rig = sim.Rig;
    TRemoteAccessSettings settings;
    TRemoteAccess access{sim.Rig};
    QByteArray bearer;
};

} // namespace

TEST_F(SimRigTest, EveryReadServesTheRealDevices)
{
    // A row is recorded every few seconds.
    ASSERT_TRUE(ServeUntil([&] { return !Json(Request("GET", "/api/v1/rows?since=0").Body)["rows"].toArray().isEmpty(); }));

    // This is asked only after a row exists, so each device has been read at least once and its
    // flow is a number.
    const QJsonObject rig = Json(Request("GET", "/api/v1/rig").Body);
    EXPECT_EQ(rig["name"].toString(), QStringLiteral("sim-rig"));
    EXPECT_TRUE(rig["commandsAllowed"].toBool());
    const QJsonArray devices = rig["devices"].toArray();
    ASSERT_EQ(devices.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject device = devices[i].toObject();
        EXPECT_EQ(device["serial"].toString(), Serials[i]);
        EXPECT_EQ(device["port"].toString(), SimRig::Ports[i]);
        EXPECT_EQ(device["kind"].toString(), QStringLiteral("controller"));
        EXPECT_EQ(device["state"].toString(), QStringLiteral("Ready"));
        EXPECT_EQ(device["controlMode"].toString(), QStringLiteral("idle"));
        EXPECT_EQ(device["unit"].toString(), QStringLiteral("ml/min"));
        EXPECT_TRUE(device["flow"].isDouble()) << "a reading has come";
    }

    // By serial number and by port alike.
    for (const QByteArray& id : {QByteArray("432390"), QByteArray("com7")}) {
        const THttpAnswer answer = Request("GET", "/api/v1/devices/" + id);
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(Json(answer.Body)["serial"].toString(), Serials[1]);
    }
    // The program is plain text, one step per CRLF line. The PUT's answer is not checked, but the
    // GET must return the program.
    Request("PUT", "/api/v1/devices/432389/program", "0 40 Step\r\n30 40 Step", "Content-Type: text/plain\r\n");
    const THttpAnswer program = Request("GET", "/api/v1/devices/432389/program");
    EXPECT_EQ(program.Status, 200);
    EXPECT_TRUE(program.Body.startsWith("0 40 Step")) << program.Body.toStdString();

    // The rows carry what the CSV export has: the column's name and the flow.
    const QJsonArray rows = Json(Request("GET", "/api/v1/rows?since=0").Body)["rows"].toArray();
    // Rows are numbered from 1, so since=0 starts at the first.
    EXPECT_EQ(rows.first()["row"].toInt(), 1);
    const QJsonObject row = rows.last().toObject();
    const QJsonArray values = row["values"].toArray();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].toObject()["serial"].toString(), Serials[0]);
    EXPECT_EQ(values[0].toObject()["column"].toString(), QStringLiteral("MFC-A (ml/min, N2)"));
    EXPECT_TRUE(values[0].toObject()["value"].isDouble());

    const QJsonArray messages = Json(Request("GET", "/api/v1/messages?since=0").Body)["messages"].toArray();
    ASSERT_FALSE(messages.isEmpty());
    // The upload is the latest message, credited to the client's loopback address.
    EXPECT_EQ(messages.last().toObject()["text"].toString(),
              QStringLiteral("Remote 127.0.0.1: new segment program for 432389 (COM6)"));
    // No remote request may have raised a dialog.
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join('\n').toStdString();
}

TEST_F(SimRigTest, TheEventStreamCarriesEachControllersReadings)
{
    const quint16 port = access.Api()->Port();
    // On another thread, reads the event stream and returns the set of serials seen in reading
    // events.
    auto stream = Begin([port] {
        HttpClient client(port);
        client.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        client.ReadHead();
        QSet<QString> serials;
        // At most 20 rounds of ReadEvents, so a controller that never reports cannot hang the
        // test; the loop ends early once both serials are in.
        for (int i = 0; i < 20 && serials.size() < 2; ++i) {
            for (const TEvent& event : ReadEvents(client, 1)) {
                const QJsonObject reading = Json(event.Data);
                // Only reading events with a numeric flow in ml/min count; other event types are
                // passed over.
                if (event.Type == "reading" && reading["flow"].isDouble() && reading["unit"] == QStringLiteral("ml/min"))
                    serials << reading["serial"].toString();
            }
        }
        return serials;
    });
    // The set must equal both serials, no more and no fewer.
    EXPECT_EQ(Finish(stream), QSet<QString>(Serials.cbegin(), Serials.cend()));
}

// Each command takes the button's path to the instrument, and says so in
// the message log, without a single dialog.
TEST_F(SimRigTest, EachCommandReachesTheVirtualInstrument)
{
    // Commands need a data log (without one a start answers 409), so one is chosen first.
    ASSERT_TRUE(sim.ChooseDataLog());
    THttpAnswer answer = Request("POST", "/api/v1/devices/432389/direct", R"({"setpoint": 50})");
    EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
    EXPECT_TRUE(sim.Holds(instruments[0], 50));

    // The program goes to the second device by its port. It is then started by serial through the
    // generic commands endpoint, whose answer echoes the id.
    answer = Request("PUT", "/api/v1/devices/COM7/program", "0 40 Step\r\n30 40 Step");
    EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
    answer = Request("POST", "/api/v1/commands", R"({"id": "s1", "command": "start", "device": "432390"})");
    EXPECT_EQ(Json(answer.Body), Json(R"({"id": "s1", "ok": true})")) << answer.Body.toStdString();
    // The program's first step is 40, so the start puts 40 on instruments[1].
    EXPECT_TRUE(sim.Holds(instruments[1], 40));

    answer = Request("POST", "/api/v1/devices/432390/stop");
    EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
    EXPECT_TRUE(sim.Holds(instruments[1], 0));
    // A stop for one device must leave the other at its direct 50.
    EXPECT_TRUE(sim.Holds(instruments[0], 50)) << "the other device goes on";

    // stop-all must also bring instruments[0] down from its 50 to 0.
    answer = Request("POST", "/api/v1/stop-all");
    EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
    EXPECT_TRUE(sim.Holds(instruments[0], 0));

    rig.FlushMessages();
    const QJsonArray messages = Json(Request("GET", "/api/v1/messages?since=0").Body)["messages"].toArray();
    QStringList remote;
    // Only messages starting with Remote are compared, so the rig's own messages in between do not
    // matter. Their order must match the order of the requests.
    for (const QJsonValue& message : messages) {
        if (message["text"].toString().startsWith(QStringLiteral("Remote ")))
            remote << message["text"].toString();
    }
    EXPECT_EQ(remote, (QStringList{QStringLiteral("Remote 127.0.0.1: direct setpoint 50 % for 432389 (COM6)"),
                                   QStringLiteral("Remote 127.0.0.1: new segment program for 432390 (COM7)"),
                                   QStringLiteral("Remote 127.0.0.1: start segment program for 432390 (COM7)"),
                                   QStringLiteral("Remote 127.0.0.1: stop segment program for 432390 (COM7)"),
                                   QStringLiteral("Remote 127.0.0.1: stop all devices")}))
        << QJsonDocument(messages).toJson().toStdString();
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join('\n').toStdString();
    EXPECT_TRUE(prompts.Questions.isEmpty()) << prompts.Questions.join('\n').toStdString();
}

TEST_F(SimRigTest, AStartWithoutADataLogTakesTheClientsName)
{
    // Neither a chosen log nor a log named in the body: the start is answered 409 and no log file
    // is set.
    THttpAnswer answer = Request("POST", "/api/v1/devices/432389/start");
    EXPECT_EQ(answer.Status, 409);
    EXPECT_EQ(Json(answer.Body)["error"].toString(), QStringLiteral("no data log chosen"));
    EXPECT_TRUE(rig.DataLog().DataLogFileName().isEmpty());

    Request("PUT", "/api/v1/devices/432389/program", "0 25 Step\r\n30 25 Step");
    answer = Request("POST", "/api/v1/devices/432389/start", R"({"log": "night\u0007 run"})");
    EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
    EXPECT_TRUE(sim.Holds(instruments[0], 25));
    // Only the start of the file name is checked, so the rig may add to it.
    EXPECT_TRUE(QFileInfo(rig.DataLog().DataLogFileName()).fileName().startsWith(QStringLiteral("night run")))
        << rig.DataLog().DataLogFileName().toStdString();
    EXPECT_TRUE(prompts.Questions.isEmpty()) << prompts.Questions.join('\n').toStdString();
}

// Whatever is wrong with a command, no instrument hears of it.
TEST_F(SimRigTest, BadCommandsReachNoInstrument)
{
    struct TCase {
        QByteArray Method, Target, Body;
        int Status;
        QString Error;
    };
    // No data log is chosen in this test. Only the two cases that pass every other check end in
    // 409, so the 400 cases show that parse, device, range, type and program checks answer first.
    // Errors are compared by prefix, so details after a colon still match.
    const TCase cases[] = {
        {"POST", "/api/v1/commands", "{\"command\": \"direct\", ", 400, "malformed JSON: "},
        {"POST", "/api/v1/commands", R"({"command": "direct", "device": "999999", "setpoint": 10})", 404,
         "unknown device: 999999"},
        {"POST", "/api/v1/devices/432389/direct", R"({"setpoint": 150})", 400, "setpoint outside 0 to 100"},
        {"POST", "/api/v1/devices/432389/direct", R"({"setpoint": "50"})", 400, "setpoint is not a number"},
        {"PUT", "/api/v1/devices/432389/program", "0 40 Step\r\nten 40 Step", 400, "invalid program: "},
        {"POST", "/api/v1/devices/432389/start", "", 409, "no data log chosen"},
        {"POST", "/api/v1/devices/432389/direct", R"({"setpoint": 20})", 409, "no data log chosen"},
        {"DELETE", "/api/v1/devices/432389", "", 405, "method not allowed"},
    };
    for (const TCase& each : cases) {
        const THttpAnswer answer = Request(each.Method, each.Target, each.Body);
        EXPECT_EQ(answer.Status, each.Status) << each.Target.toStdString() << " " << each.Body.toStdString();
        EXPECT_TRUE(Json(answer.Body)["error"].toString().startsWith(each.Error)) << answer.Body.toStdString();
    }
    // Long enough for any setpoint to have gone out.
    ServeUntil([] { return false; }, 1500);
    // Setpoints lists what a virtual instrument was sent, and it must be empty for each.
    for (const VirtualMFC& instrument : instruments)
        EXPECT_EQ(SimRig::Setpoints(instrument), QByteArrayList());
    // Each device in DevicesLocal must still be idle.
    for (const TDeviceInfo& device : DevicesLocal)
        EXPECT_EQ(device.ControlMode, dcmIdle);
}

// A valve held closed at the instrument: its status code and the deviation
// alarm reach the device's record, by serial number.
TEST_F(SimRigTest, AnInstrumentsStatusCodesAndAlarmsShowInItsRecord)
{
    ASSERT_TRUE(sim.ChooseDataLog());
    ASSERT_EQ(Request("POST", "/api/v1/devices/432389/direct", R"({"setpoint": 50})").Status, 200);
    ASSERT_TRUE(sim.Holds(instruments[0], 50));
    // With the valve held closed the flow cannot follow the 50 setpoint. The record is polled
    // until an alarm shows, for up to 30 s.
    instruments[0].HoldValveClosed();
    QJsonObject device;
    EXPECT_TRUE(ServeUntil([&] {
        device = Json(Request("GET", "/api/v1/devices/432389").Body);
        return !device["alarms"].toArray().isEmpty();
    }, 30000)) << QJsonDocument(device).toJson().toStdString();
    // Compared exactly: deviation is the only alarm, and HLD the only status code.
    EXPECT_EQ(device["alarms"].toArray(), QJsonArray{QStringLiteral("deviation")});
    EXPECT_EQ(device["statusCodes"].toArray(), QJsonArray{QStringLiteral("HLD")});
    // The other device's record must carry no alarm, since alarms are kept per serial.
    EXPECT_TRUE(Json(Request("GET", "/api/v1/devices/432390").Body)["alarms"].toArray().isEmpty());
}

TEST_F(SimRigTest, CommandsOffAreRefused)
{
    ASSERT_TRUE(sim.ChooseDataLog());
    // Switched off on the running API, without restarting access.
    access.Api()->SetCommandsAllowed(false);
    const THttpAnswer answer = Request("POST", "/api/v1/devices/432389/direct", R"({"setpoint": 50})");
    EXPECT_EQ(answer.Status, 403);
    EXPECT_EQ(Json(answer.Body)["error"].toString(), QStringLiteral("remote commands are off"));
    // The refusal must not be followed by a late setpoint, so the rig is served for 1500 ms before
    // checking.
    ServeUntil([] { return false; }, 1500);
    EXPECT_EQ(SimRig::Setpoints(instruments[0]), QByteArrayList());
}

TEST_F(SimRigTest, ACommandDuringASearchIsAnswered409)
{
    ASSERT_TRUE(sim.ChooseDataLog());
    // A third controller answers slowly: the search takes seconds.
    VirtualMFC slow;
    slow.SetSerialNumber(QStringLiteral("432391"));
    ASSERT_TRUE(slow.Start());
    ASSERT_TRUE(slow.Register(QStringLiteral("COM8")));
    slow.SetReplyDelayMS(400);

    std::atomic_bool searching{false};
    // DevicesCleared marks the search as begun. The flag is atomic because the request thread
    // reads it while the main thread sets it.
    QObject::connect(&rig, &TRig::DevicesCleared, &rig, [&searching] { searching = true; });
    const quint16 port = access.Api()->Port();
    const QByteArray headers = bearer;
    // Polls every 5 ms until the search has begun, then sends the command on this thread.
    auto command = Begin([&] {
        while (!searching)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return HttpClient(port).Exchange("POST", "/api/v1/devices/432389/direct", headers, R"({"setpoint": 50})");
    });
    // The search runs on the main thread, so the command arrives while it is busy. Finish then
    // collects the answer.
    rig.SearchDevices();
    const THttpAnswer answer = Finish(command);
    EXPECT_EQ(answer.Status, 409);
    EXPECT_EQ(Json(answer.Body)["error"].toString(), QStringLiteral("busy with a device search"));
    EXPECT_FALSE(SimRig::Setpoints(instruments[0]).contains("A32000"));
}

TEST_F(SimRigTest, ThePythonExamplesWorkOnTheRealRig)
{
    ASSERT_TRUE(sim.ChooseDataLog());
    // Never the user's own token.
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    // The scope guard restores the old value on any way out of the test, a failed assertion
    // included.
    const auto restoreConfig = qScopeGuard([&configBefore] { qputenv("XDG_CONFIG_HOME", configBefore); });
    qputenv("XDG_CONFIG_HOME", sim.Folder.Path().toLocal8Bit());
    // Runs one example with the API's URL appended, serving the rig for up to 60 s while it runs.
    // It returns what the example printed and fails the test on a nonzero exit, showing the
    // output.
    const auto run = [this](const QString& example, QStringList arguments) {
        arguments.prepend(QStringLiteral(TARVO_EXAMPLES "/") + example);
        arguments << QStringLiteral("--url") << access.Api()->Url();
        // Spawned, not forked by QProcess: the thread sanitizer ends a child
        // forked from a program with the rig's threads running.
        TestProcess python;
        QString error;
        EXPECT_TRUE(python.Start(QStringLiteral("python3"), arguments, error)) << error.toStdString();
        EXPECT_TRUE(ServeUntil([&python] { return !python.Running(); }, 60000));
        const QByteArray output = python.ReadRest();
        EXPECT_EQ(python.Wait(10000), 0) << output.toStdString();
        return QString::fromUtf8(output);
    };
    // The token file is passed explicitly, and the example's whole output must be this one line.
    EXPECT_EQ(run(QStringLiteral("set_direct.py"),
                  {Serials[1], QStringLiteral("30"), QStringLiteral("--token-file"), settings.Api.TokenFile}),
              QStringLiteral("432390: direct setpoint 30 %\n"));
    EXPECT_TRUE(sim.Holds(instruments[1], 30));

    // With --count 4 the watcher must print exactly four non-empty lines.
    const QStringList lines = run(QStringLiteral("watch.py"), {QStringLiteral("--count"), QStringLiteral("4")})
                                  .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    // At least one line must show the second device at the 30 % set above, with any number for its
    // flow.
    static const QRegularExpression reading(QStringLiteral(" 432390 \\(COM7\\) -?[0-9.e+-]+ ml/min setpoint 30 %$"));
    EXPECT_FALSE(lines.filter(reading).isEmpty()) << lines.join('\n').toStdString();
}

// What the web page draws: the running program from its start, and the
// point the window's chart takes for each reading of a running device.
TEST_F(SimRigTest, ARunningProgramsStartAndChartPointsAreServed)
{
    ASSERT_TRUE(sim.ChooseDataLog());
    Request("PUT", "/api/v1/devices/432389/program", "0 25 Step\r\n30 25 Step");
    // One second earlier than now, so a start recorded to the second still passes.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    ASSERT_EQ(Request("POST", "/api/v1/devices/432389/start").Status, 200);
    ASSERT_TRUE(sim.Holds(instruments[0], 25));

    const QJsonObject running = Json(Request("GET", "/api/v1/devices/432389").Body);
    const QDateTime start = QDateTime::fromString(running["programStart"].toString(), Qt::ISODateWithMs);
    // To the second: it may be up to half a second later than the start.
    EXPECT_TRUE(start >= before && start <= QDateTime::currentDateTime().addMSecs(1000))
        << running["programStart"].toString().toStdString();
    // The program's last step is at 30, so the end must be the start plus 30 minutes, 1800 s,
    // within one second.
    EXPECT_NEAR(start.msecsTo(QDateTime::fromString(running["programEnd"].toString(), Qt::ISODateWithMs)) / 1000.0,
                30 * 60.0, 1)
        << "the end is the start and the program's length";
    EXPECT_EQ(Json(Request("GET", "/api/v1/devices/432389").Body)["programStart"], running["programStart"])
        << "the start is the same at every look";
    // The idle device runs no program, so its programStart is null.
    EXPECT_TRUE(Json(Request("GET", "/api/v1/devices/432390").Body)["programStart"].isNull());

    const quint16 port = access.Api()->Port();
    // On another thread, collects each reading's flowPercent from the event stream, keyed by
    // serial.
    auto stream = Begin([port] {
        HttpClient client(port);
        client.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        client.ReadHead();
        QHash<QString, QJsonArray> points; // every reading's, by serial
        // Until the virtual controller's flow has risen towards its setpoint
        // and the idle one has been read too.
        const auto risen = [&points] {
            const QJsonArray running = points.value(Serials[0]);
            // The loop stops once the running device's latest point is above 5 % and the idle
            // device has any point at all; at most 100 rounds.
            return !running.isEmpty() && running.last().toDouble() > 5 && points.contains(Serials[1]);
        };
        for (int i = 0; i < 100 && !risen(); ++i) {
            for (const TEvent& event : ReadEvents(client, 1)) {
                if (event.Type == "reading")
                    points[Json(event.Data)["serial"].toString()].append(Json(event.Data)["flowPercent"]);
            }
        }
        return points;
    });
    const QHash<QString, QJsonArray> points = Finish(stream);
    ASSERT_FALSE(points.value(Serials[0]).isEmpty());
    EXPECT_LT(points.value(Serials[0]).last().toDouble(), 30) << "the running controller's flow in % of full scale";
    for (const QJsonValue point : points.value(Serials[0]))
        EXPECT_TRUE(point.isDouble());
    ASSERT_FALSE(points.value(Serials[1]).isEmpty());
    for (const QJsonValue point : points.value(Serials[1]))
        EXPECT_TRUE(point.isNull()) << "the idle one has no point on the chart";

    rig.FlushMessages();
    const QJsonArray messages = Json(Request("GET", "/api/v1/messages?since=0").Body)["messages"].toArray();
    ASSERT_FALSE(messages.isEmpty());
    // After the flush, the rig record's lastMessage must be the number of the newest message.
    EXPECT_EQ(Json(Request("GET", "/api/v1/rig").Body)["lastMessage"], messages.last()["number"]);
}
