/*
 * Drives TApiHandler directly with requests built in memory, with no socket involved, and checks
 * status codes, JSON bodies, headers and what reaches the fake rig. The fixture loads a token and
 * builds the handler through Make. There the first option marks a loopback listener, the second
 * allows commands and an optional third points to an event ring. The handler's clock is a lambda
 * that reads nowMs, so tests move time by hand to stay inside or step outside the command rate.
 * Request fills in a loopback host and peer and the right bearer token, so each request passes
 * every check by default. Each test then changes one field to reach the rule it is about.
 */
#include "net/ApiHandler.h"

#include "net/ApiToken.h"
#include "net/EventRing.h"
#include "net/FakeRemoteRig.h"
#include "support/RecordingPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An invalid or non-object body yields an empty object, so later value lookups come back undefined
// rather than failing the parse.
QJsonObject Json(const TApiResponse& response)
{
    return QJsonDocument::fromJson(response.Body).object();
}

// Gives an empty string when the body has no "error" key, which is what the passing token cases
// compare against QString().
QString Error(const TApiResponse& response)
{
    return Json(response).value(QStringLiteral("error")).toString();
}

// Header names match without regard to case, as in HTTP; the first match wins and an absent header
// gives an empty array.
QByteArray HeaderOf(const TApiResponse& response, const QByteArray& name)
{
    for (const auto& [key, value] : response.Headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

// A handler on a loopback listener with commands allowed, its token in a
// throwaway file and its clock in the test's hand.
class ApiHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(token.Load(folder.FilePath(QStringLiteral("token")), true, error)) << error.toStdString();
        Make({true, true});
    }

    // Replaces the handler with a new one on the same rig and token; the clock lambda captures
    // this, so changes to nowMs after Make are seen by the new handler.
    void Make(TApiOptions options)
    {
        handler = std::make_unique<TApiHandler>(rig, token, options, [this] { return nowMs; });
    }

    // Splits the target at the first '?': for "/api/v1/rows?since=2" the index is 12, so Path is
    // "/api/v1/rows" and Query is "since=2". Without a '?' the index is -1, left(-1) returns the
    // whole string, and Query stays empty.
    TApiRequest Request(const QByteArray& method, const QString& target, const QByteArray& body = {}) const
    {
        TApiRequest request;
        request.Method = method;
        const qsizetype question = target.indexOf(u'?');
        request.Path = target.left(question);
        request.Query = question < 0 ? QString() : target.mid(question + 1);
        // Host and peer are both loopback, which the origin and host checks and the token-free
        // reads both rely on.
        request.Host = "127.0.0.1:8080";
        request.Peer = QStringLiteral("127.0.0.1");
        request.Authorization = "Bearer " + token.Text();
        request.Body = body;
        return request;
    }

    TApiResponse Send(const QByteArray& method, const QString& target, const QByteArray& body = {})
    {
        return handler->Handle(Request(method, target, body));
    }

    TempFolder folder;
    FakeRemoteRig rig;
    TApiToken token;
    // Starts at 0; tests that send many commands move it forward so the ten-a-second limit does
    // not trip.
    qint64 nowMs = 0;
    std::unique_ptr<TApiHandler> handler;
};

} // namespace

// Reads the rig, its device list, single devices and a stored program; a device can be named by
// serial, by port or by port in lower case, as the loop shows for "com7".
TEST_F(ApiHandlerTest, RigAndDevicesAsJson)
{
    const TApiResponse response = Send("GET", QStringLiteral("/api/v1/rig"));
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.ContentType, QByteArray("application/json; charset=utf-8"));
    const QJsonObject rigJson = Json(response);
    EXPECT_EQ(rigJson.value(QStringLiteral("name")), QStringLiteral("rig-1"));
    EXPECT_FALSE(rigJson.value(QStringLiteral("version")).toString().isEmpty());
    EXPECT_EQ(rigJson.value(QStringLiteral("commandsAllowed")), true);
    const QJsonArray devices = rigJson.value(QStringLiteral("devices")).toArray();
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("serial")), QStringLiteral("432389"));
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("setpoint")).toDouble(), 42.5);

    for (const QString& id : {QStringLiteral("432390"), QStringLiteral("COM7"), QStringLiteral("com7")}) {
        const TApiResponse device = Send("GET", QStringLiteral("/api/v1/devices/") + id);
        EXPECT_EQ(device.Status, 200) << id.toStdString();
        EXPECT_EQ(Json(device).value(QStringLiteral("port")), QStringLiteral("COM7"));
    }
    EXPECT_EQ(Json(Send("GET", QStringLiteral("/api/v1/devices"))).value(QStringLiteral("devices")).toArray().size(), 3);

    const TApiResponse program = Send("GET", QStringLiteral("/api/v1/devices/432389/program"));
    EXPECT_EQ(program.Status, 200);
    EXPECT_EQ(program.ContentType, QByteArray("text/plain; charset=utf-8"));
    // The program comes back as plain text with CRLF between lines and no line break at the end.
    EXPECT_EQ(program.Body, QByteArray("0 0 Step\r\n10 50 Ramp"));
}

// Five rows and five messages numbered 1 to 5. Row 3 has no value, which must come out as JSON
// null. The paging rule: rows after since, at most limit of them, "last" naming the last row
// returned and "more" telling whether rows remain.
TEST_F(ApiHandlerTest, RowsAndMessagesSinceANumberInBatches)
{
    for (int number = 1; number <= 5; ++number) {
        rig.RowList.append({number, QDateTime::currentDateTime(),
                            {{QStringLiteral("432389"), QStringLiteral("COM6"), QString(),
                              QStringLiteral("MFC-A (ml/min, N2)"), number == 3 ? std::nullopt : std::optional(0.5 * number)}}});
        rig.AddMessage(QStringLiteral("line %1").arg(number));
    }
    // since=2 gives rows 3, 4 and 5: three rows, last 5, more false.
    QJsonObject rows = Json(Send("GET", QStringLiteral("/api/v1/rows?since=2")));
    QJsonArray list = rows.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("row")).toInteger(), 3);
    const QJsonObject value = list[0].toObject().value(QStringLiteral("values")).toArray()[0].toObject();
    EXPECT_TRUE(value.value(QStringLiteral("value")).isNull()); // "?" in the table
    EXPECT_EQ(value.value(QStringLiteral("column")), QStringLiteral("MFC-A (ml/min, N2)"));
    EXPECT_EQ(rows.value(QStringLiteral("last")).toInteger(), 5);
    EXPECT_EQ(rows.value(QStringLiteral("more")), false);

    // since=0 with limit=2 stops after rows 1 and 2, so last is 2 and more is true.
    rows = Json(Send("GET", QStringLiteral("/api/v1/rows?since=0&limit=2")));
    EXPECT_EQ(rows.value(QStringLiteral("rows")).toArray().size(), 2);
    EXPECT_EQ(rows.value(QStringLiteral("last")).toInteger(), 2);
    EXPECT_EQ(rows.value(QStringLiteral("more")), true);
    // A since past the newest row gives an empty list, and "last" then echoes 9 rather than
    // dropping back to 5.
    rows = Json(Send("GET", QStringLiteral("/api/v1/rows?since=9")));
    EXPECT_TRUE(rows.value(QStringLiteral("rows")).toArray().isEmpty());
    EXPECT_EQ(rows.value(QStringLiteral("last")).toInteger(), 9);

    // Messages follow the same paging: since=4 leaves only message 5.
    const QJsonObject messages = Json(Send("GET", QStringLiteral("/api/v1/messages?since=4")));
    list = messages.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("text")), QStringLiteral("line 5"));
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("number")).toInteger(), 5);
}

// Each command path, including the generic /commands route, must reach the rig with the right kind
// and port; stop-all carries no port. The bodies are checked afterwards by index into
// rig.Commands: 0 is direct, 1 is start and 3 is the program.
TEST_F(ApiHandlerTest, EachCommandPathReachesTheRig)
{
    const struct {
        QByteArray method;
        QString path;
        QByteArray body;
        TRemoteCommandKind kind;
        QString port;
    } cases[] = {
        {"POST", QStringLiteral("/api/v1/devices/432389/direct"), R"({"setpoint": 50})", TRemoteCommandKind::Direct,
         QStringLiteral("COM6")},
        {"POST", QStringLiteral("/api/v1/devices/COM7/start"), R"({"log": "night"})", TRemoteCommandKind::Start,
         QStringLiteral("COM7")},
        {"POST", QStringLiteral("/api/v1/devices/7781/stop"), "", TRemoteCommandKind::Stop, QStringLiteral("COM8")},
        {"PUT", QStringLiteral("/api/v1/devices/432389/program"), "0 5 Step\n3 20 Ramp\n", TRemoteCommandKind::Program,
         QStringLiteral("COM6")},
        {"POST", QStringLiteral("/api/v1/stop-all"), "", TRemoteCommandKind::StopAll, QString()},
        {"POST", QStringLiteral("/api/v1/commands"), R"({"id": "c1", "command": "direct", "device": "COM7", "setpoint": 5})",
         TRemoteCommandKind::Direct, QStringLiteral("COM7")},
    };
    for (const auto& c : cases) {
        const TApiResponse response = Send(c.method, c.path, c.body);
        EXPECT_EQ(response.Status, 200) << c.path.toStdString() << ": " << response.Body.toStdString();
        EXPECT_EQ(Json(response).value(QStringLiteral("ok")), true) << c.path.toStdString();
        ASSERT_FALSE(rig.Commands.isEmpty()) << c.path.toStdString();
        EXPECT_EQ(rig.Commands.last().Kind, c.kind) << c.path.toStdString();
        EXPECT_EQ(rig.Commands.last().Device, c.port) << c.path.toStdString();
    }
    EXPECT_EQ(rig.Commands[0].Setpoint_pct, 50);
    EXPECT_EQ(rig.Commands[1].Log, QStringLiteral("night"));
    // The program sent with LF line ends and a final newline is stored with CRLF and without the
    // trailing break, the form the program read above returns.
    EXPECT_EQ(rig.Commands[3].Program, QStringLiteral("0 5 Step\r\n3 20 Ramp"));
    // The generic route echoes the request's id in its answer.
    EXPECT_EQ(Json(Send("POST", QStringLiteral("/api/v1/commands"), R"({"id": "c9", "command": "stop-all"})"))
                  .value(QStringLiteral("id")),
              QStringLiteral("c9"));
    // Seven log lines: the six cases plus the stop-all sent with id c9. Each line names the remote
    // peer, the action and the device by serial and port.
    EXPECT_EQ(rig.Logged.size(), 7);
    EXPECT_EQ(rig.Logged.first(), QStringLiteral("Remote 127.0.0.1: direct setpoint 50 % for 432389 (COM6)"));
}

// Every kind of bad request must get a JSON error with the right status, and none may reach the
// rig, its log or a prompt. Errors are compared by prefix because a malformed-JSON message goes on
// with the parser's own detail.
TEST_F(ApiHandlerTest, BadInputGetsAnErrorAndReachesNoInstrument)
{
    RecordingPrompts prompts;
    const struct {
        const char* name;
        QByteArray method;
        QString target;
        QByteArray body;
        int status;
        QString error;
    } cases[] = {
        {"malformed JSON", "POST", QStringLiteral("/api/v1/commands"), R"({"command": "stop-all")", 400,
         QStringLiteral("malformed JSON: ")},
        {"JSON array", "POST", QStringLiteral("/api/v1/commands"), "[]", 400, QStringLiteral("the body is not a JSON object")},
        {"unknown command", "POST", QStringLiteral("/api/v1/commands"), R"({"command": "vent"})", 400,
         QStringLiteral("unknown command: vent")},
        {"unknown device", "POST", QStringLiteral("/api/v1/devices/999/start"), "", 404, QStringLiteral("unknown device: 999")},
        {"unknown device in JSON", "POST", QStringLiteral("/api/v1/commands"), R"({"command": "stop", "device": "COM99"})",
         404, QStringLiteral("unknown device: COM99")},
        {"unknown device read", "GET", QStringLiteral("/api/v1/devices/COM99"), "", 404, QStringLiteral("unknown device: COM99")},
        {"setpoint above", "POST", QStringLiteral("/api/v1/devices/COM6/direct"), R"({"setpoint": 150})", 400,
         QStringLiteral("setpoint outside 0 to 100")},
        {"setpoint below", "POST", QStringLiteral("/api/v1/devices/COM6/direct"), R"({"setpoint": -1})", 400,
         QStringLiteral("setpoint outside 0 to 100")},
        {"setpoint text", "POST", QStringLiteral("/api/v1/devices/COM6/direct"), R"({"setpoint": "fifty"})", 400,
         QStringLiteral("setpoint is not a number")},
        {"setpoint missing", "POST", QStringLiteral("/api/v1/devices/COM6/direct"), "", 400, QStringLiteral("setpoint missing")},
        {"invalid program", "PUT", QStringLiteral("/api/v1/devices/COM6/program"), "0 10 Jump", 400,
         QStringLiteral("invalid program: Invalid S/R")},
        {"program not UTF-8", "PUT", QStringLiteral("/api/v1/devices/COM6/program"), "0 10 Step\xff", 400,
         QStringLiteral("the program is not UTF-8 text")},
        {"unknown path", "GET", QStringLiteral("/api/v1/valves"), "", 404, QStringLiteral("unknown path")},
        {"outside the API", "GET", QStringLiteral("/etc/passwd"), "", 404, QStringLiteral("unknown path")},
        {"trailing slash", "GET", QStringLiteral("/api/v1/rig/"), "", 404, QStringLiteral("unknown path")},
        {"empty device", "GET", QStringLiteral("/api/v1/devices//program"), "", 404, QStringLiteral("unknown path")},
        {"unknown method", "DELETE", QStringLiteral("/api/v1/rig"), "", 405, QStringLiteral("method not allowed")},
        {"read path posted", "POST", QStringLiteral("/api/v1/rows"), "", 405, QStringLiteral("method not allowed")},
        {"command path read", "GET", QStringLiteral("/api/v1/stop-all"), "", 405, QStringLiteral("method not allowed")},
        {"since not a number", "GET", QStringLiteral("/api/v1/rows?since=-1"), "", 400,
         QStringLiteral("since must be a whole number from 0")},
        {"since text", "GET", QStringLiteral("/api/v1/messages?since=abc"), "", 400,
         QStringLiteral("since must be a whole number from 0")},
        {"limit zero", "GET", QStringLiteral("/api/v1/rows?limit=0"), "", 400, QStringLiteral("limit must be from 1 to 10000")},
    };
    for (const auto& c : cases) {
        nowMs += 1000; // never the command rate
        const TApiResponse response = Send(c.method, c.target, c.body);
        EXPECT_EQ(response.Status, c.status) << c.name;
        // startsWith with the expected text as prefix; the full body is printed on failure to show
        // the actual message.
        EXPECT_TRUE(Error(response).startsWith(c.error)) << c.name << ": " << response.Body.toStdString();
        // Error answers are JSON even for paths outside the API and for methods the path does not
        // take.
        EXPECT_EQ(response.ContentType, QByteArray("application/json; charset=utf-8")) << c.name;
    }
    EXPECT_TRUE(rig.Commands.isEmpty());
    EXPECT_TRUE(rig.Logged.isEmpty()) << rig.Logged.join(u'|').toStdString();
    EXPECT_TRUE(prompts.Messages.isEmpty());
    // A 405 carries an Allow header listing the methods the path does take; the program path takes
    // GET and PUT.
    EXPECT_EQ(HeaderOf(Send("DELETE", QStringLiteral("/api/v1/devices/COM6/program")), "Allow"), QByteArray("GET, PUT"));
}

// Only the full token with the Bearer scheme opens a command. Missing, shortened, wrong or
// Basic-scheme tokens get 401. The scheme name matches without regard to case.
TEST_F(ApiHandlerTest, CommandsNeedTheRightToken)
{
    const struct {
        const char* name;
        QByteArray authorization;
        int status;
        QString error;
    } cases[] = {
        {"absent", QByteArray(), 401, QStringLiteral("token required")},
        {"wrong", "Bearer " + RandomHexSecret(), 401, QStringLiteral("wrong token")},
        {"one character short", "Bearer " + token.Text().chopped(1), 401, QStringLiteral("wrong token")},
        {"another scheme", "Basic " + token.Text(), 401, QStringLiteral("wrong token")},
        {"right", "Bearer " + token.Text(), 200, QString()},
        {"right, scheme in lower case", "bearer " + token.Text(), 200, QString()},
    };
    for (const auto& c : cases) {
        // Cleared each time so the count compares this case alone; the clock moves 1 s per case to
        // keep the rate limit out of the picture.
        rig.Commands.clear();
        TApiRequest request = Request("POST", QStringLiteral("/api/v1/stop-all"));
        request.Authorization = c.authorization;
        const TApiResponse response = handler->Handle(request);
        EXPECT_EQ(response.Status, c.status) << c.name;
        EXPECT_EQ(Error(response), c.error) << c.name;
        EXPECT_EQ(rig.Commands.size(), c.status == 200 ? 1 : 0) << c.name;
        // Each 401 names the expected scheme in WWW-Authenticate.
        if (c.status == 401) {
            EXPECT_EQ(HeaderOf(response, "WWW-Authenticate"), QByteArray("Bearer")) << c.name;
        }
        nowMs += 1000;
    }
}

// On a loopback listener reads need no token. Make({false, true}) builds a handler for another
// address, where every read path, the event stream and the OpenAPI description included, needs the
// token.
TEST_F(ApiHandlerTest, ReadsNeedNoTokenOnLoopbackOnly)
{
    TApiRequest request = Request("GET", QStringLiteral("/api/v1/rig"));
    request.Authorization.clear();
    EXPECT_EQ(handler->Handle(request).Status, 200);

    Make({false, true});
    for (const QString& path : {QStringLiteral("/api/v1/rig"), QStringLiteral("/api/v1/devices/COM6/program"),
                                QStringLiteral("/api/v1/rows"), QStringLiteral("/api/v1/events"),
                                QStringLiteral("/api/v1/openapi.json")}) {
        request = Request("GET", path);
        request.Host = "rig7.lab.example:8080";
        request.Authorization.clear();
        const TApiResponse refused = handler->Handle(request);
        EXPECT_EQ(refused.Status, 401) << path.toStdString();
        // A refused event stream must not be marked as a stream, so no stream is opened for a
        // request without a token.
        EXPECT_FALSE(refused.Stream);
        request.Authorization = "Bearer " + token.Text();
        EXPECT_EQ(handler->Handle(request).Status, 200) << path.toStdString();
    }
}

// With commands off, both the device path and the generic route answer 403 and reach nothing,
// while reads go on and report commandsAllowed false.
TEST_F(ApiHandlerTest, CommandsOffAreRefusedWithTheirText)
{
    Make({true, false});
    const TApiResponse response = Send("POST", QStringLiteral("/api/v1/devices/COM6/start"));
    EXPECT_EQ(response.Status, 403);
    EXPECT_EQ(Error(response), QStringLiteral("remote commands are off"));
    EXPECT_EQ(Send("POST", QStringLiteral("/api/v1/commands"), R"({"command": "stop-all"})").Status, 403);
    EXPECT_TRUE(rig.Commands.isEmpty());
    EXPECT_EQ(Send("GET", QStringLiteral("/api/v1/rig")).Status, 200);
    EXPECT_EQ(Json(Send("GET", QStringLiteral("/api/v1/rig"))).value(QStringLiteral("commandsAllowed")), false);

    // SetCommandsAllowed changes the live handler; no new Make is needed for commands to pass
    // again.
    handler->SetCommandsAllowed(true);
    EXPECT_EQ(Send("POST", QStringLiteral("/api/v1/devices/COM6/start")).Status, 200);
}

TEST_F(ApiHandlerTest, ForeignOriginsAndHostsAreRefused)
{
    const struct {
        const char* name;
        QByteArray host;
        QByteArray origin;
        int status;
    } cases[] = {
        {"no origin", "127.0.0.1:8080", QByteArray(), 200},
        {"own origin", "127.0.0.1:8080", "http://127.0.0.1:8080", 200},
        {"own origin as localhost", "localhost:8080", "http://localhost:8080", 200},
        {"IPv6 loopback", "[::1]:8080", "http://[::1]:8080", 200},
        {"another site", "127.0.0.1:8080", "https://evil.example", 403},
        {"another port", "127.0.0.1:8080", "http://127.0.0.1:9000", 403},
        {"another scheme", "127.0.0.1:8080", "https://127.0.0.1:8080", 403},
        {"sandboxed page", "127.0.0.1:8080", "null", 403},
        {"renamed site", "evil.example:8080", QByteArray(), 403},
        {"renamed site with its origin", "evil.example:8080", "http://evil.example:8080", 403},
        {"no host", QByteArray(), QByteArray(), 403},
        {"odd loopback form", "127.1:8080", QByteArray(), 403},
        {"name ending in localhost", "localhost.evil.example", QByteArray(), 403},
    };
    for (const auto& c : cases) {
        for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST")}) {
            rig.Commands.clear();
            TApiRequest request = Request(method, method == "GET" ? QStringLiteral("/api/v1/rig")
                                                                  : QStringLiteral("/api/v1/stop-all"));
            request.Host = c.host;
            request.Origin = c.origin;
            const TApiResponse response = handler->Handle(request);
            EXPECT_EQ(response.Status, c.status) << c.name << " " << method.toStdString();
            EXPECT_EQ(rig.Commands.size(), c.status == 200 && method == "POST" ? 1 : 0) << c.name;
            // Which of the two texts appears depends on whether the host or the origin failed
            // first; both are accepted here.
            if (c.status == 403) {
                EXPECT_TRUE(Error(response) == QStringLiteral("foreign origin")
                            || Error(response) == QStringLiteral("host not allowed"))
                    << c.name;
            }
            nowMs += 1000;
        }
    }

    // On another address the token guards everything and any host name
    // serves, but a page of another site still cannot send commands.
    Make({false, true});
    // With no Origin the command passes on any host; an Origin equal to the request's own host
    // passes, and any other gets 403.
    TApiRequest request = Request("POST", QStringLiteral("/api/v1/stop-all"));
    request.Host = "rig7.lab.example:8080";
    EXPECT_EQ(handler->Handle(request).Status, 200);
    request.Origin = "http://evil.example";
    EXPECT_EQ(handler->Handle(request).Status, 403);
    request.Origin = "http://rig7.lab.example:8080";
    EXPECT_EQ(handler->Handle(request).Status, 200);
}

// A busy rig answers 409 with ok false and "busy with" plus the rig's own words. The generic route
// still echoes the id. Reads keep answering 200.
TEST_F(ApiHandlerTest, ABusyRigAnswers409NamingWhatIsBusy)
{
    rig.BusyWith = QStringLiteral("a device search");
    TApiResponse response = Send("POST", QStringLiteral("/api/v1/devices/COM6/start"));
    EXPECT_EQ(response.Status, 409);
    EXPECT_EQ(Json(response), (QJsonObject{{QStringLiteral("ok"), false},
                                           {QStringLiteral("error"), QStringLiteral("busy with a device search")}}));
    response = Send("POST", QStringLiteral("/api/v1/commands"), R"({"id": "b1", "command": "stop-all"})");
    EXPECT_EQ(response.Status, 409);
    EXPECT_EQ(Json(response).value(QStringLiteral("id")), QStringLiteral("b1"));
    EXPECT_TRUE(rig.Commands.isEmpty());
    EXPECT_EQ(Send("GET", QStringLiteral("/api/v1/rig")).Status, 200); // reads go on

    // A refusal of the rig itself comes back in its words.
    rig.BusyWith.clear();
    // A refusal from the rig passes through as the error text, unchanged.
    rig.Refusal = QStringLiteral("no data log chosen");
    response = Send("POST", QStringLiteral("/api/v1/devices/COM6/start"));
    EXPECT_EQ(response.Status, 409);
    EXPECT_EQ(Error(response), QStringLiteral("no data log chosen"));
}

// Ten commands at 0, 10 … 90 ms fill the second; the eleventh, still at 90 ms, gets 429.
TEST_F(ApiHandlerTest, TenCommandsASecondPerClient)
{
    for (int i = 0; i < 10; ++i) {
        nowMs = 10 * i;
        EXPECT_EQ(Send("POST", QStringLiteral("/api/v1/stop-all")).Status, 200) << i;
    }
    const TApiResponse refused = Send("POST", QStringLiteral("/api/v1/stop-all"));
    EXPECT_EQ(refused.Status, 429);
    EXPECT_EQ(Error(refused), QStringLiteral("too many commands"));
    EXPECT_EQ(rig.Commands.size(), 10);

    // Reads are not counted; another client has its own second.
    EXPECT_EQ(Send("GET", QStringLiteral("/api/v1/rig")).Status, 200);
    // A different peer address has its own count, so its first command passes while the loopback
    // peer is still full.
    TApiRequest other = Request("POST", QStringLiteral("/api/v1/stop-all"));
    other.Peer = QStringLiteral("127.0.0.2");
    EXPECT_EQ(handler->Handle(other).Status, 200);

    // At 999 ms the command from 0 ms is still within the second. At 1000 ms it drops out, and
    // passing then shows that the refusals at 90 and 999 ms took no place in the count.
    nowMs = 999;
    EXPECT_EQ(Send("POST", QStringLiteral("/api/v1/stop-all")).Status, 429);
    nowMs = 1000; // the first command is a second old
    EXPECT_EQ(Send("POST", QStringLiteral("/api/v1/stop-all")).Status, 200);
}

// POST to the session path with the token in a JSON body sets a session cookie that is HttpOnly,
// SameSite=Strict and holds no copy of the token. The cookie alone then opens commands, even among
// other cookies. A made-up session value, a wrong token or an empty body are refused.
TEST_F(ApiHandlerTest, ABrowserSignsInOnceAndHoldsAnHttpOnlyStrictCookie)
{
    TApiRequest signIn = Request("POST", QStringLiteral("/api/v1/session"), R"({"token": ")" + token.Text() + R"("})");
    signIn.Authorization.clear();
    const TApiResponse session = handler->Handle(signIn);
    ASSERT_EQ(session.Status, 200);
    const QByteArray cookie = HeaderOf(session, "Set-Cookie");
    EXPECT_TRUE(cookie.startsWith("tarvo-session=")) << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("; HttpOnly")) << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("; SameSite=Strict")) << cookie.toStdString();
    EXPECT_FALSE(cookie.contains(token.Text())); // the cookie is no copy of the token
    // The name=value pair is everything before the first ';', which a browser would send back.
    const QByteArray pair = cookie.left(cookie.indexOf(';'));

    TApiRequest command = Request("POST", QStringLiteral("/api/v1/stop-all"));
    command.Authorization.clear();
    command.Cookie = "theme=dark; " + pair;
    EXPECT_EQ(handler->Handle(command).Status, 200);
    command.Cookie = "tarvo-session=" + RandomHexSecret();
    EXPECT_EQ(handler->Handle(command).Status, 401);

    signIn.Body = R"({"token": "guess"})";
    EXPECT_EQ(handler->Handle(signIn).Status, 401);
    signIn.Body.clear();
    EXPECT_EQ(Error(handler->Handle(signIn)), QStringLiteral("token required"));

    // A renewed token ends every session.
    QString error;
    // After Renew, CloseSessions drops the sessions, and the old cookie gets 401; the clock moves
    // so a 429 cannot stand in for the expected 401.
    ASSERT_TRUE(token.Renew(error)) << error.toStdString();
    handler->CloseSessions();
    command.Cookie = pair;
    nowMs += 1000;
    EXPECT_EQ(handler->Handle(command).Status, 401);
}

// The event stream is a stream response of type text/event-stream. Without Last-Event-ID it has no
// start point. A numeric id is passed on as given, and a non-numeric one becomes 0, so the stream
// begins at the oldest event kept.
TEST_F(ApiHandlerTest, TheEventStreamTakesUpAfterTheLastEventId)
{
    TApiRequest request = Request("GET", QStringLiteral("/api/v1/events"));
    TApiResponse stream = handler->Handle(request);
    EXPECT_TRUE(stream.Stream);
    EXPECT_EQ(stream.ContentType, QByteArray("text/event-stream; charset=utf-8"));
    EXPECT_FALSE(stream.StreamAfter.has_value());

    request.LastEventId = "1760000000123";
    EXPECT_EQ(handler->Handle(request).StreamAfter, 1760000000123);
    request.LastEventId = "yesterday"; // never an id of this rig: older than any it keeps
    EXPECT_EQ(handler->Handle(request).StreamAfter, 0);
}

// The OpenAPI description must be version 3 and list exactly these fourteen paths, each with at
// least the methods given.
TEST_F(ApiHandlerTest, TheOpenApiDescriptionNamesEveryPath)
{
    const TApiResponse response = Send("GET", QStringLiteral("/api/v1/openapi.json"));
    ASSERT_EQ(response.Status, 200);
    const QJsonObject description = Json(response);
    EXPECT_TRUE(description.value(QStringLiteral("openapi")).toString().startsWith(QStringLiteral("3.")));
    const QJsonObject paths = description.value(QStringLiteral("paths")).toObject();
    const struct {
        QString path;
        QStringList methods;
    } expected[] = {
        {QStringLiteral("/api/v1/rig"), {QStringLiteral("get")}},
        {QStringLiteral("/api/v1/devices"), {QStringLiteral("get")}},
        {QStringLiteral("/api/v1/devices/{id}"), {QStringLiteral("get")}},
        {QStringLiteral("/api/v1/devices/{id}/program"), {QStringLiteral("get"), QStringLiteral("put")}},
        {QStringLiteral("/api/v1/devices/{id}/direct"), {QStringLiteral("post")}},
        {QStringLiteral("/api/v1/devices/{id}/start"), {QStringLiteral("post")}},
        {QStringLiteral("/api/v1/devices/{id}/stop"), {QStringLiteral("post")}},
        {QStringLiteral("/api/v1/stop-all"), {QStringLiteral("post")}},
        {QStringLiteral("/api/v1/commands"), {QStringLiteral("post")}},
        {QStringLiteral("/api/v1/session"), {QStringLiteral("post"), QStringLiteral("delete")}},
        {QStringLiteral("/api/v1/rows"), {QStringLiteral("get")}},
        {QStringLiteral("/api/v1/messages"), {QStringLiteral("get")}},
        {QStringLiteral("/api/v1/events"), {QStringLiteral("get")}},
        {QStringLiteral("/api/v1/openapi.json"), {QStringLiteral("get")}},
    };
    // The size check stops extra paths; the loop stops missing paths or methods.
    EXPECT_EQ(paths.size(), std::size(expected));
    for (const auto& e : expected) {
        const QJsonObject item = paths.value(e.path).toObject();
        EXPECT_FALSE(item.isEmpty()) << e.path.toStdString();
        for (const QString& method : e.methods)
            EXPECT_TRUE(item.contains(method)) << e.path.toStdString() << " " << method.toStdString();
    }
}

// The page and its files are served with their own content types and a Content-Security-Policy
// that allows scripts and connections only from the same origin, forbids framing and has no
// unsafe-inline. Unknown files, the bare folder, paths with "..", dot files and /index.html all
// get 404 as JSON.
TEST_F(ApiHandlerTest, ThePageIsServedWithAPolicyAgainstInlineScriptsAndOtherOrigins)
{
    const struct {
        QByteArray method;
        QString path;
        int status;
        QByteArray type;
    } cases[] = {
        {"GET", QStringLiteral("/"), 200, "text/html; charset=utf-8"},
        {"GET", QStringLiteral("/web/app.js"), 200, "text/javascript; charset=utf-8"},
        {"GET", QStringLiteral("/web/style.css"), 200, "text/css; charset=utf-8"},
        {"GET", QStringLiteral("/web/icon.svg"), 200, "image/svg+xml"},
        {"GET", QStringLiteral("/web/nothing.js"), 404, "application/json; charset=utf-8"},
        {"GET", QStringLiteral("/web/"), 404, "application/json; charset=utf-8"},
        {"GET", QStringLiteral("/web/../api/openapi.json"), 404, "application/json; charset=utf-8"},
        {"GET", QStringLiteral("/web/.app.js"), 404, "application/json; charset=utf-8"},
        {"GET", QStringLiteral("/index.html"), 404, "application/json; charset=utf-8"},
        {"POST", QStringLiteral("/"), 405, "application/json; charset=utf-8"},
    };
    for (const auto& item : cases) {
        const TApiResponse response = Send(item.method, item.path);
        SCOPED_TRACE(item.path.toStdString());
        EXPECT_EQ(response.Status, item.status);
        EXPECT_EQ(response.ContentType, item.type);
        // Only served files carry the policy to check; error answers skip the header checks.
        if (response.Status != 200)
            continue;
        const QByteArray policy = HeaderOf(response, "Content-Security-Policy");
        for (const char* rule : {"default-src 'none'", "script-src 'self';", "connect-src 'self';", "frame-ancestors 'none'"})
            EXPECT_TRUE(policy.contains(rule)) << policy.toStdString();
        EXPECT_FALSE(policy.contains("unsafe-inline")) << policy.toStdString();
    }
    // The page holds no script of its own: every one is a file of the page.
    const QByteArray page = Send("GET", QStringLiteral("/")).Body;
    // Every "<script" in the page must be a module loaded from /web/, so the two counts match only
    // when no inline script exists.
    EXPECT_EQ(page.count("<script"), page.count("<script type=\"module\" src=\"/web/"));

    // Nor is it given to a page of another site.
    TApiRequest foreign = Request("GET", QStringLiteral("/"));
    // A foreign Host is refused for the page as it is for the API.
    foreign.Host = "evil.example";
    EXPECT_EQ(handler->Handle(foreign).Status, 403);
}

// GET on the session path tells a page whether its credentials are valid: true with the right
// token, false with another or none. With an event ring given to Make, the rig JSON also reports
// the last message number and the id of the newest event, NextId() minus 1.
TEST_F(ApiHandlerTest, APageAsksWhetherItIsSignedInAndWhereTheStreamTakesUp)
{
    TApiRequest session = Request("GET", QStringLiteral("/api/v1/session"));
    EXPECT_EQ(Json(handler->Handle(session)).value(QStringLiteral("signedIn")), true);
    session.Authorization = "Bearer " + RandomHexSecret();
    EXPECT_EQ(Json(handler->Handle(session)).value(QStringLiteral("signedIn")), false);
    session.Authorization.clear();
    EXPECT_EQ(Json(handler->Handle(session)).value(QStringLiteral("signedIn")), false);

    rig.AddMessage(QStringLiteral("one"));
    rig.AddMessage(QStringLiteral("two"));
    TEventRing ring(5000, 16, 4096);
    ring.Append("message", "{}");
    ring.Append("message", "{}");
    Make({true, true, &ring});
    const QJsonObject rigJson = Json(Send("GET", QStringLiteral("/api/v1/rig")));
    EXPECT_EQ(rigJson.value(QStringLiteral("lastMessage")).toInteger(), 2);
    EXPECT_EQ(rigJson.value(QStringLiteral("eventId")).toInteger(), ring.NextId() - 1);
    // The lastEventId query parameter sets the start point like the header does; a non-numeric
    // query value is refused with 400, where a non-numeric header falls back to 0.
    EXPECT_EQ(Send("GET", QStringLiteral("/api/v1/events?lastEventId=5001")).StreamAfter, 5001);
    EXPECT_EQ(Send("GET", QStringLiteral("/api/v1/events?lastEventId=soon")).Status, 400);
}
