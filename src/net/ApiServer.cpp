/*
 * Runs an HTTP server with libwebsockets on a thread of its own and hands each complete request to
 * the main thread, where the handler answers it. The network thread reads headers and body into a
 * TConnection, refuses oversized, unmeasured or surplus requests by itself, then posts a
 * TCallEvent that carries a copy of the request. TApiServer::Answer runs the handler on the main
 * thread, and Deliver queues the answer under a mutex and wakes the service loop, whose
 * TakeDeliveries arms the writes. Answers go out head first and then body in 64 KiB pieces; a
 * stream answer instead feeds events from the TEventRing from a cursor, with keep-alive comments
 * in between.
 */
#include "net/ApiServer.h"

#include "net/ApiSettings.h"
#include "net/EventRing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <libwebsockets.h>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

namespace {

// Debug output is off unless the logging rules enable it, so the library's lines from LogLine stay
// hidden by default.
Q_LOGGING_CATEGORY(lcApi, "API", QtWarningMsg)

// The answer's bytes and the event stream go out in pieces of this size, so
// that no client holds more than one piece in the library's buffers.
constexpr qsizetype PieceBytes = 64 * 1024;
// A request the main thread has not answered in this time is given up.
constexpr int AnswerTimeoutS = 60;
// A stream with nothing to say sends a comment this often, so that a client
// (and anything between) knows it is alive.
constexpr lws_usec_t StreamKeepAliveUs = 15 * LWS_US_PER_SEC;
// What an event stream client waits before it reconnects.
constexpr char StreamStart[] = "retry: 2000\n\n";

// The library's latest error line: LogLine writes it from whichever thread the library logs on,
// and Start reads it to explain why a context could not be made.
std::mutex LastErrorMutex;
QString LastError;

void LogLine(int level, const char* line)
{
    const QString text = QString::fromUtf8(line).trimmed();
    // Only lines at error level are kept for Start, while every line, warnings included, goes to
    // the debug log.
    if (level & LLL_ERR) {
        std::lock_guard lock(LastErrorMutex);
        LastError = text;
    }
    qCDebug(lcApi).noquote() << text;
}

QByteArray Header(lws* wsi, lws_token_indexes token)
{
    // A missing header and an empty one both come back as an empty array.
    const int length = lws_hdr_total_length(wsi, token);
    if (length <= 0)
        return QByteArray();
    // One byte more than the length leaves room for the terminator the copy writes; the resize
    // then drops it, and a failed copy (negative) leaves the array empty.
    QByteArray text(length + 1, '\0');
    const int copied = lws_hdr_copy(wsi, text.data(), length + 1, token);
    text.resize(copied < 0 ? 0 : copied);
    return text;
}

QByteArray CustomHeader(lws* wsi, const char* name)
{
    // The name is passed with its trailing colon, as Request passes "last-event-id:".
    const int nameLength = int(strlen(name));
    const int length = lws_hdr_custom_length(wsi, name, nameLength);
    if (length <= 0)
        return QByteArray();
    QByteArray text(length + 1, '\0');
    const int copied = lws_hdr_custom_copy(wsi, text.data(), length + 1, name, nameLength);
    text.resize(copied < 0 ? 0 : copied);
    return text;
}

// The library keeps each argument of the query decoded, as a fragment of
// its own: encoded again and joined, "a=1&b=2" as sent.
QString Query(lws* wsi)
{
    QByteArrayList arguments;
    for (int index = 0;; ++index) {
        const int length = lws_hdr_fragment_length(wsi, WSI_TOKEN_HTTP_URI_ARGS, index);
        if (length <= 0)
            break;
        QByteArray argument(length + 1, '\0');
        if (lws_hdr_copy_fragment(wsi, argument.data(), length + 1, WSI_TOKEN_HTTP_URI_ARGS, index) < 0)
            break;
        argument.resize(length);
        const qsizetype equals = argument.indexOf('=');
        // Key and value are encoded on their own so the first '=' stays literal: a decoded
        // fragment "q=a&b" becomes "q=a%26b", and "a=b=c" becomes "a=b%3Dc"; a fragment without
        // '=' is encoded whole.
        arguments.append(equals < 0 ? argument.toPercentEncoding()
                                    : argument.left(equals).toPercentEncoding() + '='
                                          + argument.mid(equals + 1).toPercentEncoding());
    }
    // Percent-encoded text is plain ASCII, so Latin-1 reads it unchanged.
    return QString::fromLatin1(arguments.join('&'));
}

// Whether the client has closed its end. A stream reads nothing from its
// client, so the library would notice only at its next write.
bool PeerHungUp(lws* wsi)
{
#ifdef POLLRDHUP
    pollfd socket{lws_get_socket_fd(wsi), POLLRDHUP, 0};
    // A zero timeout makes the poll return at once; a hangup or error on the socket counts as
    // gone.
    return ::poll(&socket, 1, 0) > 0 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#else
    Q_UNUSED(wsi);
    // Where POLLRDHUP is missing, a hung-up stream is only found when a write to it fails.
    return false;
#endif
}

// An IPv4 client of a listener that takes both kinds shows as
// "::ffff:127.0.0.1": it is named as it would be on an IPv4 listener.
QString PeerName(const char* address)
{
    const QHostAddress host(QString::fromLatin1(address));
    bool isIPv4 = false;
    const quint32 ipv4 = host.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : QString::fromLatin1(address);
}

QByteArray MethodName(int method)
{
    switch (method) {
    case LWSHUMETH_GET: return "GET";
    case LWSHUMETH_POST: return "POST";
    case LWSHUMETH_OPTIONS: return "OPTIONS";
    case LWSHUMETH_PUT: return "PUT";
    case LWSHUMETH_PATCH: return "PATCH";
    case LWSHUMETH_DELETE: return "DELETE";
    case LWSHUMETH_HEAD: return "HEAD";
    // Any other method is passed on as "?", which the handler sees as a method that is not GET.
    default: return "?";
    }
}

// A call from the network thread, run later on the thread of the server
// (the main thread). Qt hands events over through its own locks, which the
// thread sanitizer cannot see into: the network thread releases `order`
// once the event is made, the main thread acquires it before running it.
// Events still queued when the server goes are deleted unrun.
class TCallEvent final : public QEvent {
public:
    // Registered once per process, so every TCallEvent shares one event type that
    // TApiServer::event can recognise.
    static inline const QEvent::Type CallType = QEvent::Type(QEvent::registerEventType());
    // Serves only as a release and acquire marker between the two threads; its count is never
    // read.
    static inline std::atomic<quint64> order{0};

    explicit TCallEvent(std::function<void()> call) : QEvent(CallType), call(std::move(call)) {}
    void Run() const { call(); }

private:
    std::function<void()> call;
};

void PostToMainThread(QObject* target, std::function<void()> call)
{
    // Qt's event queue takes ownership of the event and deletes it once it has been delivered.
    auto* event = new TCallEvent(std::move(call));
    // The release comes after the event and its captured call are built, so the main thread's
    // acquire in TApiServer::event sees them whole.
    TCallEvent::order.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(target, event);
}

// One client connection, on the network thread.
struct TConnection {
    // Handed to the main thread in place of the lws pointer, which may be freed before the answer
    // comes back; byId maps the id back to its connection.
    quint64 Id = 0;
    QString Peer;
    TApiRequest Request; // being read
    // The answer being written.
    std::optional<TApiResponse> Answer;
    bool CloseAfter = false; // refused before its body was read
    // Handed to the main thread: the library also reports the end of an
    // empty body ("Content-Length: 0"), which must not run it again.
    bool Dispatched = false;
    bool HeadSent = false;
    // Bytes of the answer's body already written.
    qsizetype Sent = 0;
    // The event stream.
    bool Streaming = false;
    bool Started = false; // its first events went out
    // Id of the next event to send from the ring.
    qint64 Cursor = 0;
    // The event the client asked to resume after, quoted in the "lost" event when the ring no
    // longer reaches back to it.
    std::optional<qint64> AskedAfter;
    // Set by the timer; WriteStream sends a keep-alive comment only when there are no events to
    // send.
    bool KeepAliveDue = false;
};

} // namespace

// Owns the library context and the thread that services it; fields below the marker are touched
// only by that thread, while deliveries is shared and kept under deliveryMutex.
class TApiServer::TService {
public:
    TService(TApiServer& server, const TEventRing& ring) : server(server), ring(ring) {}
    ~TService() { Stop(); }

    bool Start(const TApiSettings& settings, QString& error);
    void Stop();
    quint16 Port() const { return port; }
    void Wake();
    // From the main thread: the answer to a request.
    void Deliver(quint64 connection, TApiResponse answer);

    // One static callback serves every connection and finds its service through the context's user
    // pointer.
    static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length);

private:
    int Request(lws* wsi, const char* path);
    void Dispatch(lws* wsi, TConnection& connection);
    int Refuse(lws* wsi, TConnection& connection, int status, const QString& error);
    static int Write(lws* wsi, const QByteArray& bytes, lws_write_protocol mode);
    int Writeable(lws* wsi, TConnection& connection);
    int WriteHead(lws* wsi, TConnection& connection);
    int WriteStream(lws* wsi, TConnection& connection);
    void TakeDeliveries();
    void ForgetHungUpStreams();
    void Drop(lws* wsi, TConnection& connection);

    TApiServer& server;
    const TEventRing& ring;
    lws_context* context = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    // Folds repeated Wake calls into one cancel until TakeDeliveries clears it.
    std::atomic<bool> wakePending{false};
    // The port actually listened on, read back from the library once the context exists.
    quint16 port = 0;
    bool tls = false;

    // Network thread only.
    std::unordered_map<lws*, TConnection> connections;
    std::unordered_map<quint64, lws*> byId;
    // Starts at 1, so no connection ever has id 0.
    quint64 nextId = 1;
    // LWS_PRE bytes of headroom that lws_write needs before the data, then 8192 for header text; a
    // single buffer is enough because each head is built and written in one go on the network
    // thread.
    std::vector<unsigned char> head = std::vector<unsigned char>(LWS_PRE + 8192);

    std::mutex deliveryMutex;
    std::deque<std::pair<quint64, TApiResponse>> deliveries;
};

bool TApiServer::TService::Start(const TApiSettings& settings, QString& error)
{
    // Only errors and warnings reach LogLine.
    lws_set_log_level(LLL_ERR | LLL_WARN, LogLine);
    tls = !settings.TlsCert.isEmpty();
    const bool anyAddress = settings.Address == QLatin1String("0.0.0.0") || settings.Address == QLatin1String("::");
    const QByteArray address = settings.Address == QLatin1String("localhost") ? QByteArray("127.0.0.1")
                                                                              : settings.Address.toUtf8();
    // These arrays have to outlive lws_create_context, which reads the paths through the pointers
    // stored in info.
    const QByteArray cert = settings.TlsCert.toLocal8Bit();
    const QByteArray key = settings.TlsKey.toLocal8Bit();

    // Static because the context keeps using the table after Start returns; the all-null entry
    // ends the list.
    static const lws_protocols Protocols[] = {
        {"http", Callback, 0, 0, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    lws_context_creation_info info{};
    info.port = settings.Port;
    info.iface = anyAddress ? nullptr : address.constData();
    info.protocols = Protocols;
    // Read back in Callback through lws_context_user.
    info.user = this;
    info.alpn = "http/1.1";
    info.max_http_header_data = 8192;
    // Eight more header slots than clients, so that a request beyond the limit can still be read
    // and refused with 429.
    info.max_http_header_pool = ApiClientLimit + 8;
    info.timeout_secs = 10;
    info.keepalive_timeout = 5;
    // An IPv4 wildcard listens on IPv4 alone; "::" takes both kinds, which is why PeerName unmaps
    // addresses.
    if (settings.Address == QLatin1String("0.0.0.0"))
        info.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
    if (tls) {
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.ssl_cert_filepath = cert.constData();
        info.ssl_private_key_filepath = key.constData();
    }
    {
        // Cleared first, so a failure message quotes only an error from this attempt.
        std::lock_guard lock(LastErrorMutex);
        LastError.clear();
    }
    context = lws_create_context(&info);
    if (!context) {
        std::lock_guard lock(LastErrorMutex);
        error = QStringLiteral("Cannot offer the API on %1 port %2%3")
                    .arg(settings.Address)
                    .arg(settings.Port)
                    .arg(LastError.isEmpty() ? QString() : QStringLiteral(": ") + LastError);
        return false;
    }
    lws_vhost* vhost = lws_get_vhost_by_name(context, "default");
    // Falls back to the configured port when the default vhost cannot be found.
    port = quint16(vhost ? lws_get_vhost_listen_port(vhost) : settings.Port);
    stopping = false;
    // The loop ends only after Stop sets stopping and wakes the blocked lws_service with
    // lws_cancel_service.
    thread = std::thread([this] {
        while (!stopping)
            lws_service(context, 0);
    });
    return true;
}

void TApiServer::TService::Stop()
{
    // A second Stop, or a destructor after Stop, does nothing.
    if (!context)
        return;
    // stopping is set before the wake so that the woken loop sees it and leaves; the join comes
    // before the destroy so the context is never destroyed under lws_service.
    stopping = true;
    lws_cancel_service(context);
    thread.join();
    lws_context_destroy(context);
    context = nullptr;
    // Safe on this thread only because the network thread has been joined.
    connections.clear();
    byId.clear();
}

void TApiServer::TService::Wake()
{
    // Only the first Wake since the last TakeDeliveries cancels the wait; a later one finds the
    // flag set and relies on that pending cancel.
    if (context && !wakePending.exchange(true))
        lws_cancel_service(context);
}

// Runs on the main thread; each answer wakes the loop, without the folding Wake does.
void TApiServer::TService::Deliver(quint64 connection, TApiResponse answer)
{
    {
        std::lock_guard lock(deliveryMutex);
        deliveries.emplace_back(connection, std::move(answer));
    }
    if (context)
        lws_cancel_service(context);
}

int TApiServer::TService::Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    auto* service = static_cast<TService*>(lws_context_user(lws_get_context(wsi)));
    const auto found = service->connections.find(wsi);
    // Null for a wsi without a connection, such as the context's own wsi that reports a cancelled
    // wait.
    TConnection* connection = found == service->connections.end() ? nullptr : &found->second;
    switch (reason) {
    case LWS_CALLBACK_HTTP: return service->Request(wsi, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP_BODY:
        if (!connection)
            return -1;
        connection->Request.Body.append(static_cast<const char*>(in), qsizetype(length));
        // Returning -1 closes the connection as soon as the collected body passes ApiBodyLimit.
        return connection->Request.Body.size() > ApiBodyLimit ? -1 : 0;
    case LWS_CALLBACK_HTTP_BODY_COMPLETION:
        if (!connection)
            return -1;
        service->Dispatch(wsi, *connection);
        return 0;
    case LWS_CALLBACK_HTTP_WRITEABLE: return connection ? service->Writeable(wsi, *connection) : 0;
    // Only a stream keeps a timer: a hung-up client is closed, and otherwise a keep-alive is
    // marked due and the timer is armed for another 15 seconds.
    case LWS_CALLBACK_TIMER:
        if (connection && connection->Streaming) {
            if (PeerHungUp(wsi))
                return -1;
            connection->KeepAliveDue = true;
            lws_callback_on_writable(wsi);
            lws_set_timer_usecs(wsi, StreamKeepAliveUs);
        }
        return 0;
    // lws_cancel_service from Wake, Deliver or Stop ends up here, on the network thread.
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: service->TakeDeliveries(); return 0;
    case LWS_CALLBACK_CLOSED_HTTP:
    case LWS_CALLBACK_WSI_DESTROY:
        // Both reasons erase, so whichever of them comes second finds nothing to erase.
        if (connection) {
            service->byId.erase(connection->Id);
            service->connections.erase(found);
        }
        return 0;
    default: break;
    }
    // Every other reason goes to the library's stock HTTP handling.
    return lws_callback_http_dummy(wsi, reason, user, in, length);
}

int TApiServer::TService::Request(lws* wsi, const char* path)
{
    const bool known = connections.count(wsi) > 0;
    TConnection& connection = connections[wsi];
    // A keep-alive connection carrying its next request keeps its id and peer, while the earlier
    // request's answer and stream state are reset.
    if (known) {
        const quint64 id = connection.Id;
        const QString peer = connection.Peer;
        connection = TConnection();
        connection.Id = id;
        connection.Peer = peer;
    } else {
        connection.Id = nextId++;
        byId[connection.Id] = wsi;
        char peer[128] = "";
        const char* name = lws_get_peer_simple(wsi, peer, sizeof peer);
        connection.Peer = PeerName(name ? name : "");
    }

    TApiRequest& request = connection.Request;
    char* uri = nullptr;
    int uriLength = 0;
    request.Method = MethodName(lws_http_get_uri_and_method(wsi, &uri, &uriLength));
    request.Path = QString::fromUtf8(path);
    request.Query = Query(wsi);
    request.Host = Header(wsi, WSI_TOKEN_HOST);
    request.Origin = Header(wsi, WSI_TOKEN_ORIGIN);
    request.Authorization = Header(wsi, WSI_TOKEN_HTTP_AUTHORIZATION);
    request.Cookie = Header(wsi, WSI_TOKEN_HTTP_COOKIE);
    request.LastEventId = CustomHeader(wsi, "last-event-id:");
    request.Peer = connection.Peer;
    request.Tls = tls;

    // connections already holds the new entry, so with a limit of 32 the 33rd client goes over;
    // hung-up streams are cleared first to make room, and only a connection still over the limit
    // is refused.
    if (!known && qsizetype(connections.size()) > ApiClientLimit)
        ForgetHungUpStreams();
    if (!known && qsizetype(connections.size()) > ApiClientLimit)
        return Refuse(wsi, connection, 429, QStringLiteral("too many clients"));
    // A body of unknown length could not be refused before it is read.
    if (!Header(wsi, WSI_TOKEN_HTTP_TRANSFER_ENCODING).isEmpty())
        return Refuse(wsi, connection, 411, QStringLiteral("a request body needs a Content-Length"));
    const QByteArray lengthText = Header(wsi, WSI_TOKEN_HTTP_CONTENT_LENGTH);
    bool number = lengthText.isEmpty();
    // A missing header means no body; text like "abc" or "-5" is refused with 400.
    const qint64 bodyLength = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&number);
    if (!number || bodyLength < 0)
        return Refuse(wsi, connection, 400, QStringLiteral("unreadable Content-Length"));
    if (bodyLength > ApiBodyLimit)
        return Refuse(wsi, connection, 413, QStringLiteral("request body over 1 MB"));
    // A request without a body goes out now; otherwise it waits for
    // LWS_CALLBACK_HTTP_BODY_COMPLETION.
    if (bodyLength == 0)
        Dispatch(wsi, connection);
    return 0;
}

void TApiServer::TService::Dispatch(lws* wsi, TConnection& connection)
{
    // exchange returns the old flag, so a second call for the same request returns at once.
    if (std::exchange(connection.Dispatched, true))
        return;
    // If the main thread does not answer within 60 seconds, the library closes the connection;
    // TakeDeliveries lifts this timeout when the answer arrives.
    lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, AnswerTimeoutS);
    TApiServer* target = &server;
    // The request is copied into the call because the connection may be reset or gone before the
    // main thread runs it.
    PostToMainThread(target, [target, id = connection.Id, request = connection.Request] { target->Answer(id, request); });
}

int TApiServer::TService::Refuse(lws* wsi, TConnection& connection, int status, const QString& error)
{
    // Written at once and the connection closed: waiting for the socket to
    // take it would let the library read on into the body. The socket of a
    // request just received takes an answer this small.
    connection.Answer = TApiResponse{status, "application/json; charset=utf-8",
                                     QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact),
                                     {}, false, std::nullopt};
    connection.CloseAfter = true;
    // The body goes out only if the head did; either way -1 makes the library close the
    // connection.
    if (WriteHead(wsi, connection) == 0)
        Write(wsi, connection.Answer->Body, LWS_WRITE_HTTP_FINAL);
    return -1;
}

int TApiServer::TService::Write(lws* wsi, const QByteArray& bytes, lws_write_protocol mode)
{
    QByteArray out(LWS_PRE, '\0');
    out += bytes;
    unsigned char* start = reinterpret_cast<unsigned char*>(out.data()) + LWS_PRE;
    // A write shorter than the bytes given counts as a failure.
    return lws_write(wsi, start, size_t(bytes.size()), mode) == int(bytes.size()) ? 0 : -1;
}

void TApiServer::TService::TakeDeliveries()
{
    // Cleared before the queue is taken, so a Wake that comes in during the loop cancels the wait
    // again instead of being lost.
    wakePending = false;
    std::deque<std::pair<quint64, TApiResponse>> taken;
    {
        std::lock_guard lock(deliveryMutex);
        // Swapped out under the lock, so Deliver on the main thread never waits on the writes
        // below.
        taken.swap(deliveries);
    }
    for (auto& [id, answer] : taken) {
        const auto found = byId.find(id);
        if (found == byId.end())
            continue; // the client has gone
        // byId and connections are kept in step, so this finds the existing entry.
        TConnection& connection = connections[found->second];
        connection.Answer = std::move(answer);
        lws_set_timeout(found->second, NO_PENDING_TIMEOUT, 0);
        lws_callback_on_writable(found->second);
    }
    for (auto& [wsi, connection] : connections) {
        // A stream that has not started yet sends on its first writeable call anyway.
        if (!connection.Streaming || !connection.Started)
            continue;
        // A cursor the ring has dropped means the client fell too far behind, so it is closed; if
        // not, any newer event asks for a write.
        if (!ring.Holds(connection.Cursor))
            Drop(wsi, connection);
        else if (connection.Cursor < ring.NextId())
            lws_callback_on_writable(wsi);
    }
}

void TApiServer::TService::ForgetHungUpStreams()
{
    for (auto it = connections.begin(); it != connections.end();) {
        if (it->second.Streaming && PeerHungUp(it->first)) {
            // Erased from both maps at once so that the count drops before the caller checks it
            // again; the library closes the socket later and its close callback then finds nothing
            // to erase.
            lws_set_timeout(it->first, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
            byId.erase(it->second.Id);
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

void TApiServer::TService::Drop(lws* wsi, TConnection& connection)
{
    connection.Streaming = false;
    lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
    TApiServer* target = &server;
    // StreamDropped is emitted on the main thread, with the peer's address.
    PostToMainThread(target, [target, peer = connection.Peer] { emit target->StreamDropped(peer); });
}

int TApiServer::TService::Writeable(lws* wsi, TConnection& connection)
{
    if (connection.Streaming)
        return WriteStream(wsi, connection);
    // No answer yet: the main thread still holds the request.
    if (!connection.Answer)
        return 0;
    if (!connection.HeadSent) {
        if (WriteHead(wsi, connection) != 0)
            return -1;
        connection.HeadSent = true;
        if (connection.Answer->Stream) {
            connection.Streaming = true;
            connection.AskedAfter = connection.Answer->StreamAfter;
            // Resumes just after the event asked for, so Last-Event-ID 41 gives a cursor of 42;
            // without one, the stream starts with the next event to come.
            connection.Cursor = connection.AskedAfter ? *connection.AskedAfter + 1 : ring.NextId();
            lws_http_mark_sse(wsi);
            lws_set_timer_usecs(wsi, StreamKeepAliveUs);
            lws_callback_on_writable(wsi);
            return 0;
        }
        // The body goes out in later writeable calls, one piece at a time.
        if (!connection.Answer->Body.isEmpty()) {
            lws_callback_on_writable(wsi);
            return 0;
        }
    } else {
        const QByteArray& body = connection.Answer->Body;
        // A 150 KiB body goes out as 64, 64 and 22 KiB, with only the last marked final.
        const qsizetype piece = std::min(PieceBytes, body.size() - connection.Sent);
        const bool last = connection.Sent + piece >= body.size();
        if (Write(wsi, body.mid(connection.Sent, piece), last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) != 0)
            return -1;
        connection.Sent += piece;
        if (!last) {
            lws_callback_on_writable(wsi);
            return 0;
        }
    }
    if (connection.CloseAfter)
        return -1;
    connection.Answer.reset();
    // The library returns nonzero when the connection should not be kept alive, and -1 then closes
    // it.
    return lws_http_transaction_completed(wsi) ? -1 : 0;
}

int TApiServer::TService::WriteHead(lws* wsi, TConnection& connection)
{
    // Callers set Answer before writing the head.
    const TApiResponse& answer = *connection.Answer;
    unsigned char* start = head.data() + LWS_PRE;
    unsigned char* p = start;
    unsigned char* end = head.data() + head.size() - 1;
    // A stream sends no Content-Length, since its length is open.
    const lws_filepos_t length = answer.Stream ? LWS_ILLEGAL_HTTP_CONTENT_LEN : lws_filepos_t(answer.Body.size());
    if (lws_add_http_common_headers(wsi, unsigned(answer.Status), answer.ContentType.constData(), length, &p, end))
        return -1;
    QList<QPair<QByteArray, QByteArray>> headers = answer.Headers;
    headers.emplaceBack("Cache-Control", "no-store");
    headers.emplaceBack("X-Content-Type-Options", "nosniff");
    if (connection.CloseAfter)
        headers.emplaceBack("Connection", "close");
    for (const auto& [name, value] : headers) {
        // The name goes to the library in lowercase with its colon, as "cache-control:".
        const QByteArray field = name.toLower() + ':';
        if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(field.constData()),
                                        reinterpret_cast<const unsigned char*>(value.constData()), int(value.size()),
                                        &p, end))
            return -1;
    }
    return lws_finalize_write_http_header(wsi, start, &p, end) ? -1 : 0;
}

int TApiServer::TService::WriteStream(lws* wsi, TConnection& connection)
{
    // Reads at most one piece from the cursor; Lost says the ring no longer holds it.
    TEventRing::TSlice slice = ring.Read(connection.Cursor, PieceBytes);
    QByteArray text;
    if (!connection.Started) {
        text = StreamStart;
        // A resume point the ring has already dropped is reported once as a "lost" event, and the
        // stream then goes on from what the ring still holds.
        if (slice.Lost) {
            text += "event: lost\ndata: "
                  + QJsonDocument(QJsonObject{{QStringLiteral("error"),
                                               QStringLiteral("the event buffer no longer reaches back to event %1")
                                                   .arg(*connection.AskedAfter)},
                                              {QStringLiteral("lastEventId"), *connection.AskedAfter}})
                        .toJson(QJsonDocument::Compact)
                  + "\n\n";
        }
        connection.Started = true;
    } else if (slice.Lost) {
        Drop(wsi, connection);
        return 0;
    }
    text += slice.Text;
    // A keep-alive comment is sent only when there are no events to send.
    if (text.isEmpty() && connection.KeepAliveDue)
        text = ": keep-alive\n\n";
    connection.KeepAliveDue = false;
    if (text.isEmpty())
        return 0;
    if (Write(wsi, text, LWS_WRITE_HTTP) != 0)
        return -1;
    // The cursor moves on only after a successful write, so a failed write loses nothing for the
    // cursor.
    connection.Cursor = slice.Next;
    if (connection.Cursor < ring.NextId())
        lws_callback_on_writable(wsi);
    return 0;
}

TApiServer::TApiServer(Handler handler, const TEventRing& ring, QObject* parent)
    : QObject(parent), handler(std::move(handler)), service(std::make_unique<TService>(*this, ring))
{
}

TApiServer::~TApiServer()
{
    Stop();
}

bool TApiServer::event(QEvent* event)
{
    // Pairs with the release in PostToMainThread for the thread sanitizer; it is done before the
    // type check and so runs for every event.
    TCallEvent::order.load(std::memory_order_acquire);
    if (event->type() != TCallEvent::CallType)
        return QObject::event(event);
    static_cast<const TCallEvent*>(event)->Run();
    return true;
}

bool TApiServer::Start(const TApiSettings& settings, QString& error)
{
    return service->Start(settings, error);
}

void TApiServer::Stop()
{
    service->Stop();
}

quint16 TApiServer::Port() const
{
    return service->Port();
}

void TApiServer::Wake()
{
    service->Wake();
}

void TApiServer::Answer(quint64 connection, const TApiRequest& request)
{
    // Runs on the main thread; the handler's answer goes back to the network thread through
    // Deliver.
    service->Deliver(connection, handler(request));
}
