/*
 * Answers one parsed API request: Handle checks the Host and Origin headers, serves the page's
 * files, matches the path to a route and its methods, then lets Refusal apply the rate limit, the
 * sign-in and the commands switch before passing the request to Session, Command or Read. A
 * command is built either from a JSON body or from the path and body, run on the rig, and its
 * outcome becomes an HTTP status. Reads build JSON from the rig's current state, or return a
 * stream response for the event feed. Sessions trade the token for a cookie kept in the handler's
 * session list.
 */
#include "net/ApiHandler.h"

#include "net/ApiRoutes.h"
#include "net/ApiToken.h"
#include "net/EventRing.h"
#include "net/RemoteCommand.h"
#include "net/RemoteCommandRunner.h"
#include "net/RemoteJson.h"
#include "net/RemoteRig.h"
#include "net/WebPage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStringDecoder>

namespace {

const QByteArray JsonType = "application/json; charset=utf-8";

// A plain answer: no extra headers, not a stream, and no event to start a stream after.
TApiResponse JsonAnswer(int status, const QJsonObject& object)
{
    return {status, JsonType, QJsonDocument(object).toJson(QJsonDocument::Compact), {}, false, std::nullopt};
}

// HTTP's 405 carries an Allow header listing the methods the path takes; Handle passes a route's
// methods joined with ", ".
TApiResponse MethodNotAllowed(const QByteArray& allowed)
{
    TApiResponse refused = JsonError(405, QStringLiteral("method not allowed"));
    refused.Headers.emplaceBack("Allow", allowed);
    return refused;
}

// Busy and Refused share 409: the request was well formed but the rig's present state rejects it.
// The 500 after the switch is reached only for a value outside the listed kinds.
int StatusOf(TRemoteOutcomeKind kind)
{
    switch (kind) {
    case TRemoteOutcomeKind::Done: return 200;
    case TRemoteOutcomeKind::Invalid: return 400;
    case TRemoteOutcomeKind::UnknownDevice: return 404;
    case TRemoteOutcomeKind::Busy:
    case TRemoteOutcomeKind::Refused: return 409;
    }
    return 500;
}

// A command's answer: {"ok": true} or {"ok": false, "error": "..."}, with
// the command's "id" in the JSON form.
TApiResponse CommandAnswer(int status, bool withId, const QString& id, const QString& error)
{
    // "ok" follows the error text alone, not the status passed in.
    QJsonObject answer{{QStringLiteral("ok"), error.isEmpty()}};
    if (!error.isEmpty())
        answer.insert(QStringLiteral("error"), error);
    if (withId)
        answer.insert(QStringLiteral("id"), id);
    return JsonAnswer(status, answer);
}

// Read from the Qt resource on each request; an unreadable resource gives an empty body that is
// still sent with status 200.
QByteArray OpenApiText()
{
    QFile file(QStringLiteral(":/api/openapi.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the per-device path forms reach here; any endpoint not listed maps to StopAll.
TRemoteCommandKind KindOf(TApiEndpoint endpoint)
{
    switch (endpoint) {
    case TApiEndpoint::DeviceDirect: return TRemoteCommandKind::Direct;
    case TApiEndpoint::DeviceStart: return TRemoteCommandKind::Start;
    case TApiEndpoint::DeviceStop: return TRemoteCommandKind::Stop;
    case TApiEndpoint::DeviceProgram: return TRemoteCommandKind::Program;
    default: return TRemoteCommandKind::StopAll;
    }
}

// Reads the records numbered above the query's "since", at most its
// "limit", as {"<name>": [...], "last": <the last number given>, "more":
// <whether more follow>}.
template <typename Record, typename Fetch, typename ToJson>
TApiResponse Batch(const TApiRequest& request, const QString& name, Fetch fetch, ToJson toJson)
{
    // Both numbers keep these defaults when the query leaves them out; a malformed one is a 400
    // carrying QueryNumber's message.
    qint64 since = 0;
    qint64 limit = TApiHandler::DefaultBatch;
    QString error;
    if (!QueryNumber(request.Query, QStringLiteral("since"), since, error)
        || !QueryNumber(request.Query, QStringLiteral("limit"), limit, error))
        return JsonError(400, error);
    if (limit < 1 || limit > TApiHandler::MaxBatch)
        return JsonError(400, QStringLiteral("limit must be from 1 to %1").arg(TApiHandler::MaxBatch));
    // One record more than the limit is fetched, and only its presence sets "more". Example: limit
    // 100 fetches up to 101; if 101 come back, "more" is true and 100 are sent, "last" being the
    // 100th record's number. With no records, "last" repeats "since" so the client can ask again
    // unchanged.
    QList<Record> records = fetch(since, int(limit) + 1);
    const bool more = records.size() > limit;
    if (more)
        records.resize(limit);
    QJsonArray array;
    for (const Record& record : records)
        array.append(toJson(record));
    return JsonAnswer(200, QJsonObject{{name, array},
                                       {QStringLiteral("last"), records.isEmpty() ? since : records.last().Number},
                                       {QStringLiteral("more"), more}});
}

} // namespace

TApiResponse JsonError(int status, const QString& text)
{
    return JsonAnswer(status, QJsonObject{{QStringLiteral("error"), text}});
}

// The rate limit allows ApiCommandsPerSecond commands per client.
TApiHandler::TApiHandler(TRemoteRig& rig, const TApiToken& token, TApiOptions options, Clock clock)
    : rig(rig), token(token), options(options), clock(std::move(clock)), rate(ApiCommandsPerSecond)
{
    // Without a clock, milliseconds since construction from a monotonic timer feed the rate limit.
    // this->clock is needed here: the parameter of that name has been moved from.
    if (!this->clock) {
        QElapsedTimer started;
        started.start();
        this->clock = [started] { return started.elapsed(); };
    }
}

TApiResponse TApiHandler::Handle(const TApiRequest& request)
{
    // The Host check applies only when the loopback option is set.
    if (options.Loopback && !IsLoopbackHost(request.Host))
        return JsonError(403, QStringLiteral("host not allowed"));
    // A request without Origin (a non-browser client, or a same-origin GET) passes; one that has
    // it must equal the request's scheme followed by its Host header.
    if (!request.Origin.isEmpty() && !IsOwnOrigin(request.Origin, request.Host, request.Tls))
        return JsonError(403, QStringLiteral("foreign origin"));
    // The page's files hold nothing of the rig: a browser that has no
    // token yet gets them to sign in with.
    if (std::optional<TApiResponse> page = WebPageFile(request.Path))
        return request.Method == "GET" ? *page : MethodNotAllowed("GET");
    const std::optional<TApiRoute> route = MatchApiPath(request.Path);
    if (!route)
        return JsonError(404, QStringLiteral("unknown path"));
    if (!route->Methods.contains(request.Method))
        return MethodNotAllowed(route->Methods.join(", "));
    // Refusal runs before every route, the session route included, so sign-in attempts are rate
    // limited too.
    if (std::optional<TApiResponse> refused = Refusal(request, *route))
        return *refused;
    if (route->Endpoint == TApiEndpoint::Session)
        return Session(request);
    if (IsCommand(route->Endpoint, request.Method))
        return Command(request, *route);
    return Read(request, *route);
}

std::optional<TApiResponse> TApiHandler::Refusal(const TApiRequest& request, const TApiRoute& route)
{
    const bool command = IsCommand(route.Endpoint, request.Method);
    const bool signingIn = route.Endpoint == TApiEndpoint::Session && request.Method != "GET";
    // Counting happens before the token is checked, so wrong tokens use up a client's allowance as
    // well.
    if ((command || signingIn) && !rate.Allow(request.Peer, clock()))
        return JsonError(429, QStringLiteral("too many commands"));
    // The session route needs no sign-in, and neither do reads when the loopback option is set; a
    // command always needs one. Even when signed in, a command is refused with 403 while remote
    // commands are switched off.
    if (route.Endpoint == TApiEndpoint::Session || (!command && options.Loopback) || SignedIn(request))
        return command && !options.CommandsAllowed ? std::optional(JsonError(403, QLatin1String(RemoteCommandsOff)))
                                                   : std::nullopt;
    // The text tells a request with no credentials from one whose token or cookie did not match.
    TApiResponse refused = JsonError(401, request.Authorization.isEmpty() && request.Cookie.isEmpty()
                                              ? QStringLiteral("token required")
                                              : QStringLiteral("wrong token"));
    refused.Headers.emplaceBack("WWW-Authenticate", "Bearer");
    return refused;
}

bool TApiHandler::SignedIn(const TApiRequest& request) const
{
    // A Bearer header takes precedence: a wrong token there fails even alongside a valid session
    // cookie.
    const QByteArray bearer = BearerToken(request.Authorization);
    if (!bearer.isEmpty())
        return token.Matches(bearer);
    const QByteArray session = CookieValue(request.Cookie, SessionCookie);
    return !session.isEmpty() && sessions.IsOpen(session);
}

TApiResponse TApiHandler::Read(const TApiRequest& request, const TApiRoute& route) const
{
    switch (route.Endpoint) {
    case TApiEndpoint::Rig: {
        QJsonArray devices;
        for (const TRemoteDevice& device : rig.Devices())
            devices.append(DeviceJson(device));
        // Events are made on this thread too: every event up to the one
        // named happened before this answer, every later one after it.
        return JsonAnswer(200, QJsonObject{{QStringLiteral("name"), rig.RigName()},
                                           {QStringLiteral("version"), QStringLiteral(TARVO_VERSION)},
                                           {QStringLiteral("commandsAllowed"), options.CommandsAllowed},
                                           {QStringLiteral("devices"), devices},
                                           {QStringLiteral("alarms"), AlarmsJson(rig.Alarms())},
                                           {QStringLiteral("lastMessage"), rig.NewestMessageNumber()},
                                           {QStringLiteral("eventId"), options.Events ? QJsonValue(options.Events->NextId() - 1)
                                                                                      : QJsonValue(QJsonValue::Null)}});
    }
    case TApiEndpoint::Devices: {
        QJsonArray devices;
        for (const TRemoteDevice& device : rig.Devices())
            devices.append(DeviceJson(device));
        return JsonAnswer(200, QJsonObject{{QStringLiteral("devices"), devices}});
    }
    case TApiEndpoint::Device:
    case TApiEndpoint::DeviceProgram: {
        const std::optional<TRemoteDevice> device = FindRemoteDevice(rig.Devices(), route.Device);
        // The device name is cleaned before it is echoed back in the error.
        if (!device)
            return JsonError(404, QStringLiteral("unknown device: ") + CleanClientText(route.Device));
        if (route.Endpoint == TApiEndpoint::Device)
            return JsonAnswer(200, DeviceJson(*device));
        // A device's program is sent as plain UTF-8 text, not as JSON.
        return {200, "text/plain; charset=utf-8", device->Program.toUtf8(), {}, false, std::nullopt};
    }
    case TApiEndpoint::Rows:
        return Batch<TRemoteRow>(
            request, QStringLiteral("rows"), [this](qint64 since, int limit) { return rig.RowsSince(since, limit); },
            RowJson);
    case TApiEndpoint::Messages:
        return Batch<TRemoteMessage>(
            request, QStringLiteral("messages"),
            [this](qint64 since, int limit) { return rig.MessagesSince(since, limit); }, MessageJson);
    case TApiEndpoint::Events: {
        TApiResponse stream{200, "text/event-stream; charset=utf-8", {}, {}, true, std::nullopt};
        // A browser's EventSource sends no header of its own choosing: a
        // page that starts a stream after what it read names the event in
        // the query. When the browser reconnects, its header is newer.
        qint64 after = -1;
        QString error;
        // A lastEventId below zero leaves StreamAfter unset.
        if (!QueryNumber(request.Query, QStringLiteral("lastEventId"), after, error))
            return JsonError(400, error);
        if (after >= 0)
            stream.StreamAfter = after;
        // The header overrides the query. Example: query 40 and header "57" give 57; header "abc"
        // or "-3" gives 0, which sends every event the ring keeps.
        if (!request.LastEventId.trimmed().isEmpty()) {
            bool number = false;
            const qint64 last = request.LastEventId.trimmed().toLongLong(&number);
            // An id this rig never gave is older than all it keeps.
            stream.StreamAfter = number && last >= 0 ? last : 0;
        }
        return stream;
    }
    case TApiEndpoint::OpenApi: return {200, JsonType, OpenApiText(), {}, false, std::nullopt};
    default: break;
    }
    return JsonError(404, QStringLiteral("unknown path"));
}

TApiResponse TApiHandler::Command(const TApiRequest& request, const TApiRoute& route)
{
    // Only the JSON form takes its id from the body, so only its answers carry "id".
    const bool jsonForm = route.Endpoint == TApiEndpoint::Commands;
    TRemoteCommand command;
    QString error;
    bool parsed = true;
    if (jsonForm) {
        parsed = ParseRemoteCommand(request.Body, command, error);
    } else {
        command.Kind = KindOf(route.Endpoint);
        // The device comes from the path, cleaned like any client text.
        command.Device = CleanClientText(route.Device);
        if (command.Kind == TRemoteCommandKind::Program) {
            // A program body is taken as text and must decode as UTF-8; other path commands read
            // their parameters from the body.
            QStringDecoder utf8(QStringDecoder::Utf8);
            command.Program = utf8.decode(request.Body);
            if (utf8.hasError()) {
                parsed = false;
                error = QStringLiteral("the program is not UTF-8 text");
            }
        } else {
            parsed = ParseRemoteCommandBody(request.Body, command, error);
        }
    }
    if (!parsed)
        return CommandAnswer(400, jsonForm, command.Id, error);
    // The peer address goes with the command to the runner.
    const TRemoteOutcome outcome = RunRemoteCommand(rig, command, request.Peer);
    return CommandAnswer(StatusOf(outcome.Kind), jsonForm, command.Id, outcome.Error);
}

TApiResponse TApiHandler::Session(const TApiRequest& request)
{
    // GET reports whether this request is signed in, by token or by cookie.
    if (request.Method == "GET")
        return JsonAnswer(200, QJsonObject{{QStringLiteral("signedIn"), SignedIn(request)}});
    QByteArray cookie = QByteArray(SessionCookie) + '=';
    // The cookie is hidden from page scripts, sent only with requests from this site, and marked
    // Secure under TLS.
    const QByteArray attributes = QByteArray("; Path=/; HttpOnly; SameSite=Strict") + (request.Tls ? "; Secure" : "");
    if (request.Method == "DELETE") {
        // The cookie's session is closed, and an expired cookie is sent, whether or not that
        // session was open.
        sessions.Close(CookieValue(request.Cookie, SessionCookie));
        TApiResponse answer = JsonAnswer(200, QJsonObject{{QStringLiteral("ok"), true}});
        answer.Headers.emplaceBack("Set-Cookie", cookie + attributes + "; Max-Age=0");
        return answer;
    }
    // The token may come in a Bearer header or, failing that, as "token" in a JSON body; a body
    // that is not a JSON object is a 400.
    QByteArray offered = BearerToken(request.Authorization);
    if (offered.isEmpty() && !request.Body.trimmed().isEmpty()) {
        QJsonObject object;
        QString error;
        if (!ParseJsonObject(request.Body, object, error))
            return JsonError(400, error);
        offered = object.value(QStringLiteral("token")).toString().toUtf8();
    }
    if (offered.isEmpty() || !token.Matches(offered)) {
        TApiResponse refused = JsonError(401, offered.isEmpty() ? QStringLiteral("token required")
                                                                : QStringLiteral("wrong token"));
        refused.Headers.emplaceBack("WWW-Authenticate", "Bearer");
        return refused;
    }
    TApiResponse answer = JsonAnswer(200, QJsonObject{{QStringLiteral("ok"), true}});
    // Each successful sign-in opens a new random session, and the oldest is dropped past
    // MaxSessions.
    answer.Headers.emplaceBack("Set-Cookie", cookie + sessions.Open() + attributes);
    return answer;
}
