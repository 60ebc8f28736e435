/*
 * Delivers the client's entries and retained topics to an MQTT broker through libmosquitto on two
 * threads that share a TMqttLink with the client. A writer thread moves entries handed over by
 * Send into the on-disk queue and saves sequence numbers. A network thread connects, signs in,
 * checks for another instance of the same rig, then sends retained payloads and queued entries and
 * records acknowledgements. Results return to the client's thread as signals through its mailbox.
 * Start must succeed before either thread runs, and Close stops the writer first, then the network
 * thread, then cuts the link to the client.
 */
#include "net/MqttClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Debug lines from Say show only when this category is enabled, since it defaults to warnings.
Q_LOGGING_CATEGORY(lcMqtt, "MQTT", QtWarningMsg)

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The broker is asked for a sign of life after this much quiet; a broker
// that stays silent for one and a half times it is given up.
constexpr int KeepAliveSeconds = 10;
// A broker that takes the connection but does not answer the sign-in.
constexpr auto ConnackTimeout = 10s;
// How long a try to reach the broker's port may take.
constexpr auto ReachTimeout = 3s;
// Waits between tries, doubling up to the last.
constexpr auto FirstRetryDelay = 500ms;
constexpr auto LastRetryDelay = 2s;
// One turn of the network loop at most: also how soon a queued entry is sent.
constexpr int LoopTimeoutMS = 20;
// Entries sent and not yet acknowledged, at most.
constexpr int SendWindow = 64;
// How long a reconnection waits for the retained instance mark.
constexpr auto InstanceCheckTimeout = 3s;
// On a clean close, how long "offline" may wait for its acknowledgement.
constexpr auto OfflineTimeout = 2s;
// The retained status payloads: Announce publishes Online, and the last will set at each connect
// publishes Offline when the broker loses the connection uncleanly.
const QByteArray Online = "online";
const QByteArray Offline = "offline";
const QString SequenceFile = QStringLiteral("sequence.json");

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// Whether a TCP connection to host:port opens within ReachTimeout, so that
// the library's own blocking connect is not left to the system's minutes
// when the network is cut. Returns an empty string when it opens; `stop`
// ends the wait early.
QString Reach(const QString& host, quint16 port, const std::atomic<bool>& stop)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(Utf8(host).c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0)
        return QString::fromLocal8Bit(gai_strerror(lookup));
    QString problem = QStringLiteral("no address");
    // Tries each address the lookup gives in turn until one connects or `stop` is set; the last
    // failure's text is returned.
    for (addrinfo* address = found; address && !problem.isEmpty() && !stop; address = address->ai_next) {
        // The socket is non-blocking so that connect returns at once and the wait below can be
        // bounded and interrupted.
        const int sock = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (sock < 0)
            continue;
        int result = connect(sock, address->ai_addr, address->ai_addrlen);
        if (result < 0 && errno == EINPROGRESS) {
            const auto deadline = Clock::now() + ReachTimeout;
            pollfd wait{sock, POLLOUT, 0};
            // Polls in 50 ms steps so that a set `stop` ends the wait within about that long. A
            // zero or failed poll result counts as ETIMEDOUT.
            while (!stop && (result = poll(&wait, 1, 50)) == 0 && Clock::now() < deadline) {
            }
            int soError = result > 0 ? 0 : ETIMEDOUT;
            socklen_t length = sizeof soError;
            // Writability only says the attempt finished; SO_ERROR says whether it succeeded.
            if (result > 0)
                getsockopt(sock, SOL_SOCKET, SO_ERROR, &soError, &length);
            result = soError == 0 ? 0 : -1;
            errno = soError;
        }
        problem = result == 0 ? QString() : qt_error_string(errno);
        close(sock);
    }
    freeaddrinfo(found);
    return problem;
}

} // namespace

void InitMqttLibrary()
{
    // mosquitto_lib_init runs once per process, however many clients are made.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QHash<QString, quint64> ReadMqttSequences(const QString& queueFolder)
{
    QHash<QString, quint64> sequences;
    QFile file(queueFolder + QLatin1Char('/') + SequenceFile);
    // A missing or unreadable file gives no numbers, so each serial starts again from 1 in
    // NextSequence.
    if (!file.open(QIODevice::ReadOnly))
        return sequences;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        sequences.insert(it.key(), quint64(std::max(0.0, it.value().toDouble())));
    return sequences;
}

bool WriteMqttSequences(const QString& queueFolder, const QHash<QString, quint64>& sequences, QString& error)
{
    QJsonObject object;
    for (auto it = sequences.begin(); it != sequences.end(); ++it)
        object.insert(it.key(), double(it.value()));
    QSaveFile file(queueFolder + QLatin1Char('/') + SequenceFile);
    // QSaveFile writes a temporary file and only commit replaces the real one, so a failed write
    // leaves the previous numbers in place.
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) > 0
        && file.commit())
        return true;
    error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    return false;
}

// What the two threads share with the client. Shared ownership, so that a
// thread never outlives what it touches.
struct TMqttLink {
    // The settings and topics are held as the link's own constants, so the threads do not read the
    // client's members.
    TMqttLink(TMqttClient& client, const TMqttQueueBounds& bounds)
        : client(&client)
        , settings(client.settings)
        , topics(client.topics)
        , queue(bounds.LimitBytes, bounds.DiskFloorBytes, bounds.FreeSpace)
    {
    }

    // Runs `call` on the client's thread, unless the client has gone.
    void Post(std::function<void(TMqttClient&)> call)
    {
        // Close clears `client` under this mutex, so a call posted after Close is dropped and not
        // sent to a destroyed client.
        std::lock_guard lock(clientMutex);
        if (client)
            client->Post(std::move(call));
    }
    void Say(const QString& line)
    {
        qCDebug(lcMqtt).noquote() << line;
        // The line reaches the client's thread and is emitted there as Said.
        Post([line](TMqttClient& c) { emit c.Said(line); });
    }

    void RunWriter();
    void RunNetwork();

    // Network thread.
    bool Connect();
    void Disconnect();
    void SendRetained(bool all);
    void SendQueued();
    void Acknowledged(int mid, int reason);
    void CloseCleanly();
    void Announce();
    void TakenOver();
    void WaitBeforeRetry();
    QString BrokerName() const { return QStringLiteral("%1:%2").arg(settings.Host).arg(settings.Port); }

    static void OnConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property*);
    static void OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*);
    static void OnPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*);

    std::mutex clientMutex;
    TMqttClient* client;
    const TMqttSettings settings;
    const TMqttTopics topics;

    // Hand-over from the client to the writer.
    std::mutex handOverMutex;
    std::condition_variable handOverWake;
    std::vector<TMqttEntry> handOver;
    // Numbers given since the writer last took them, by serial: deep copies,
    // so that no implicitly shared data crosses between the threads.
    QHash<QString, quint64> sequenceChanges;
    QHash<QString, quint64> sequencesSaved; // the writer's
    bool stopWriter = false;

    std::mutex queueMutex;
    TMqttQueue queue;
    QString queueFolder;

    std::mutex retainedMutex;
    std::map<QString, QByteArray> retained;
    std::vector<QString> retainedChanged;

    std::atomic<bool> stopNetwork{false};
    std::thread writer;
    std::thread network;

    // Network thread only.
    mosquitto* mosq = nullptr;
    bool useV5 = true;
    bool v5Answered = false; // a v5 sign-in got an answer from this broker
    bool signedIn = false;
    bool announced = false;     // this connection has said "online"
    bool everAnnounced = false;
    // The deadline for a foreign instance mark after a reconnection; once it passes without one,
    // RunNetwork calls Announce.
    Clock::time_point verifyUntil;
    bool lost = false; // the connection ended (set by the library's callbacks)
    bool takenOver = false;
    // This run's mark, retained under the rig's prefix: another mark found
    // there on reconnecting means another rig of the same name.
    QByteArray instance;
    bool outageSaid = false;
    QString refusalSaid;
    Clock::time_point connectStarted;
    std::chrono::milliseconds retryDelay = FirstRetryDelay;
    // The highest queue id handed to the library on this connection. Announce resets it to the
    // acknowledged id.
    quint64 sentId = 0;
    struct TSent {
        quint64 Id;
        QString Topic;
    };
    std::map<int, TSent> inFlight; // by message id
    bool answered = false; // the broker answered this try's sign-in
    int lostReason = 0;    // why the connection ended, as the library's callback said
    // The message id of the "offline" publish in CloseCleanly, or -1 when there is none.
    int offlineMid = -1;
    bool offlineAcknowledged = false;
    QString refusedTopicSaid;
};

void TMqttLink::RunWriter()
{
    bool dropSaid = false;
    QString errorSaid;
    for (;;) {
        std::vector<TMqttEntry> batch;
        QHash<QString, quint64> changes;
        bool stop = false;
        {
            std::unique_lock lock(handOverMutex);
            // Wakes when entries arrive or a stop is asked for. Sequence changes alone do not wake
            // it; they are saved with the next batch.
            handOverWake.wait(lock, [this] { return !handOver.empty() || stopWriter; });
            batch.swap(handOver);
            changes.swap(sequenceChanges);
            // `stop` is read under the same lock as the swap, so the final pass takes every entry
            // handed over before Close set the flag.
            stop = stopWriter;
        }
        // The numbers are on disk before the readings that carry them, so a
        // crash can leave a gap in them but never a number used twice.
        QString error;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            sequencesSaved.insert(it.key(), it.value());
        if (!changes.isEmpty() && !WriteMqttSequences(queueFolder, sequencesSaved, error) && error != errorSaid)
            Say(QStringLiteral("MQTT: the readings' sequence numbers cannot be saved: %1").arg(errorSaid = error));
        qint64 dropped = 0;
        bool empty = false;
        {
            std::lock_guard lock(queueMutex);
            for (TMqttEntry& entry : batch)
                queue.Append(entry);
            dropped = queue.TakeDropped();
            error = queue.TakeError();
            queue.SaveAcknowledged(stop);
            empty = queue.LastId() == queue.AcknowledgedId();
        }
        // The full-queue message is said once, and again only after the queue has emptied, that
        // is, once its last id has been acknowledged.
        if (dropped > 0 && !dropSaid) {
            dropSaid = true;
            Say(QStringLiteral("MQTT: the queue for the broker is full; the oldest readings are dropped"));
        }
        if (empty)
            dropSaid = false;
        // A repeated error is said only once. errorSaid is shared with the sequence-file message,
        // so two alternating errors are each said again.
        if (!error.isEmpty() && error != errorSaid)
            Say(QStringLiteral("MQTT: the queue for the broker cannot be written: %1").arg(errorSaid = error));
        if (stop)
            return;
    }
}

void TMqttLink::RunNetwork()
{
    while (!stopNetwork) {
        // After another rig has taken the name, the thread idles until it is stopped and does not
        // reconnect, since takenOver is not reset.
        if (takenOver) {
            std::this_thread::sleep_for(50ms);
            continue;
        }
        if (!mosq && !Connect()) {
            WaitBeforeRetry();
            continue;
        }
        // One library turn of at most LoopTimeoutMS. It runs the static callbacks on this thread,
        // which is why they may touch the network-thread fields.
        const int rc = mosquitto_loop(mosq, LoopTimeoutMS, 1);
        if (rc != MOSQ_ERR_SUCCESS || lost) {
            const bool wasSignedIn = signedIn;
            if (!takenOver && !outageSaid) {
                const int reason = lost ? lostReason : rc;
                Say(QStringLiteral("MQTT: the connection to the broker %1 ended (%2); readings, rows and alarms wait on disk")
                        .arg(BrokerName(), QString::fromUtf8(reason >= 0x80 ? mosquitto_reason_string(reason)
                                                                            : mosquitto_strerror(reason))));
                outageSaid = true;
            }
            // A broker that closes the connection without answering the
            // sign-in may not know MQTT 5 (or, after 3.1.1, may want it).
            if (!wasSignedIn && !answered && !v5Answered)
                useV5 = !useV5;
            Disconnect();
            // A connection that had signed in is retried at once; only failed sign-ins wait the
            // growing delay.
            if (!wasSignedIn)
                WaitBeforeRetry();
            continue;
        }
        if (!signedIn) {
            // A TCP connection that gets no sign-in answer within ConnackTimeout is dropped and
            // retried after the delay.
            if (Clock::now() - connectStarted > ConnackTimeout) {
                if (!outageSaid)
                    Say(QStringLiteral("MQTT: the broker %1 does not answer; readings, rows and alarms wait on disk")
                            .arg(BrokerName()));
                outageSaid = true;
                Disconnect();
                WaitBeforeRetry();
            }
            continue;
        }
        if (!announced) {
            if (Clock::now() > verifyUntil)
                Announce(); // no other instance's mark arrived
            continue;
        }
        // Each signed-in turn sends the changed retained topics, then queued entries within the
        // send window, and then saves the acknowledged position.
        SendRetained(false);
        SendQueued();
        std::lock_guard lock(queueMutex);
        queue.SaveAcknowledged(false);
    }
    // Reached only once stopNetwork is set.
    CloseCleanly();
}

bool TMqttLink::Connect()
{
    // Each outage is reported once: outageSaid stays set until Announce clears it.
    const QString unreachable = Reach(settings.Host, settings.Port, stopNetwork);
    if (!unreachable.isEmpty()) {
        if (!outageSaid)
            Say(QStringLiteral("MQTT: the broker %1 cannot be reached (%2); readings, rows and alarms wait on disk")
                    .arg(BrokerName(), unreachable));
        outageSaid = true;
        return false;
    }
    // Asks for a clean session and passes `this` as userdata, which each static callback casts
    // back to the link.
    mosq = mosquitto_new(Utf8(topics.ClientId()).c_str(), true, this);
    if (!mosq)
        return false;
    // The protocol follows useV5, which RunNetwork and OnConnect switch after a failed sign-in.
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, useV5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_connect_v5_callback_set(mosq, OnConnect);
    mosquitto_disconnect_v5_callback_set(mosq, OnDisconnect);
    mosquitto_publish_v5_callback_set(mosq, OnPublish);
    mosquitto_message_v5_callback_set(mosq, OnMessage);
    if (!settings.User.isEmpty())
        mosquitto_username_pw_set(mosq, Utf8(settings.User).c_str(),
                                  settings.Password.isEmpty() ? nullptr : Utf8(settings.Password).c_str());
    if (!settings.CAFile.isEmpty()) {
        const int tls = mosquitto_tls_set(mosq, Utf8(settings.CAFile).c_str(), nullptr, nullptr, nullptr, nullptr);
        if (tls != MOSQ_ERR_SUCCESS) {
            // refusalSaid keeps the same problem from being said again on every retry.
            if (refusalSaid != QStringLiteral("tls"))
                Say(QStringLiteral("MQTT: the certificate authority file %1 cannot be used (%2)")
                        .arg(settings.CAFile, QString::fromUtf8(mosquitto_strerror(tls))));
            refusalSaid = QStringLiteral("tls");
            Disconnect();
            return false;
        }
    }
    const std::string status = Utf8(topics.Status());
    mosquitto_will_set_v5(mosq, status.c_str(), Offline.size(), Offline.constData(), 1, true, nullptr);
    // The per-try flags are reset before connecting, because the callbacks set them during
    // mosquitto_loop.
    signedIn = false;
    lost = false;
    answered = false;
    lostReason = 0;
    connectStarted = Clock::now();
    const int rc = mosquitto_connect_bind_v5(mosq, Utf8(settings.Host).c_str(), settings.Port, KeepAliveSeconds,
                                             nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        if (!outageSaid)
            Say(QStringLiteral("MQTT: the broker %1 cannot be reached (%2); readings, rows and alarms wait on disk")
                    .arg(BrokerName(), QString::fromUtf8(mosquitto_strerror(rc))));
        outageSaid = true;
        Disconnect();
        return false;
    }
    return true;
}

void TMqttLink::Disconnect()
{
    if (mosq)
        mosquitto_destroy(mosq);
    mosq = nullptr;
    // Only a connection that said "online" tells the client it went down, matching the true sent
    // by Announce.
    if (announced)
        Post([](TMqttClient& c) {
            c.connected = false;
            emit c.ConnectionChanged(false);
        });
    signedIn = false;
    announced = false;
    lost = false;
    // Messages in flight are forgotten; their entries stay unacknowledged in the queue, and
    // Announce restarts sending from the acknowledged id.
    inFlight.clear();
    offlineMid = -1;
}

void TMqttLink::WaitBeforeRetry()
{
    // Sleeps in 20 ms steps so that Close is not held up.
    const auto until = Clock::now() + retryDelay;
    while (!stopNetwork && Clock::now() < until)
        std::this_thread::sleep_for(20ms);
    // The delay then doubles within 500 ms to 2 s, for example 500, 1000, 2000, 2000 ms. A 0 ms
    // delay set by OnConnect gives an immediate retry and then clamps to 500 ms.
    retryDelay = std::clamp<std::chrono::milliseconds>(retryDelay * 2, FirstRetryDelay, LastRetryDelay);
}

void TMqttLink::OnConnect(mosquitto* mosq, void* self, int rc, int, const mosquitto_property*)
{
    auto& link = *static_cast<TMqttLink*>(self);
    const bool v5 = link.useV5;
    link.answered = true;
    // Records that this broker answered a v5 sign-in with something other than a version refusal,
    // which stops RunNetwork from switching protocols later.
    if (v5 && rc != MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION && rc != CONNACK_REFUSED_PROTOCOL_VERSION)
        link.v5Answered = true;
    if (rc != 0) {
        if (v5 && (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == CONNACK_REFUSED_PROTOCOL_VERSION)) {
            link.useV5 = false; // the broker speaks 3.1.1 only: ask it again at once
            link.retryDelay = 0ms;
        } else {
            // v5 codes have reason strings, and 3.1.1 CONNACK codes have their own strings.
            const QString reason = QString::fromUtf8(v5 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc));
            if (link.refusalSaid != reason)
                link.Say(QStringLiteral("MQTT: the broker %1 refused the connection: %2; readings, rows and alarms wait on disk")
                             .arg(link.BrokerName(), reason));
            link.refusalSaid = reason;
            link.outageSaid = true;
        }
        // Every refusal ends this connection; RunNetwork then disconnects it.
        link.lost = true;
        link.lostReason = rc;
        return;
    }
    link.signedIn = true;
    link.retryDelay = FirstRetryDelay;
    link.refusalSaid.clear();
    // Subscribes at QoS 1 to the commands and to this rig's instance mark; the retained mark
    // arrives through OnMessage.
    mosquitto_subscribe_v5(mosq, nullptr, Utf8(link.topics.Commands()).c_str(), 1, 0, nullptr);
    mosquitto_subscribe_v5(mosq, nullptr, Utf8(link.topics.Instance()).c_str(), 1, 0, nullptr);
    // The first connection claims the name. A later one may follow another
    // rig of the same name having taken the session over (mosquitto 2.0
    // closes the older connection without saying why): the instance mark
    // retained on the broker tells, before this one says anything.
    if (!link.everAnnounced)
        link.Announce();
    else
        link.verifyUntil = Clock::now() + InstanceCheckTimeout;
}

void TMqttLink::Announce()
{

    announced = everAnnounced = true;
    outageSaid = false;
    const std::string status = Utf8(topics.Status());
    const std::string instanceTopic = Utf8(topics.Instance());
    // The instance mark is retained before "online", so a later sign-in by another instance under
    // the same name finds this run's mark.
    mosquitto_publish_v5(mosq, nullptr, instanceTopic.c_str(), instance.size(), instance.constData(), 1, true, nullptr);
    mosquitto_publish_v5(mosq, nullptr, status.c_str(), Online.size(), Online.constData(), 1, true, nullptr);
    {
        std::lock_guard lock(queueMutex);
        // Sending restarts after the last acknowledged entry, so entries in flight when the
        // previous connection ended go again.
        sentId = queue.AcknowledgedId();
    }
    // Every retained topic is sent again on each new connection, not only the changed ones.
    SendRetained(true);
    Say(QStringLiteral("MQTT: connected to the broker %1 as %2 (MQTT %3)")
            .arg(BrokerName(), topics.ClientId(), useV5 ? QStringLiteral("5") : QStringLiteral("3.1.1")));
    Post([](TMqttClient& c) {
        c.connected = true;
        emit c.ConnectionChanged(true);
    });
}

void TMqttLink::TakenOver()
{
    // Said once; from then on RunNetwork stops connecting.
    if (takenOver)
        return;
    takenOver = true;
    Say(QStringLiteral("another rig uses the name %1").arg(settings.RigName));
}

void TMqttLink::OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*)
{
    auto& link = *static_cast<TMqttLink*>(self);
    // A v5 broker names a takeover in its reason code; otherwise the foreign instance mark seen in
    // OnMessage reveals it.
    if (rc == MQTT_RC_SESSION_TAKEN_OVER)
        link.TakenOver();
    // The first reason recorded is kept, so a refusal noted by OnConnect is not overwritten by the
    // disconnect that follows.
    if (!link.lost)
        link.lostReason = rc;
    link.lost = true;
}

void TMqttLink::OnPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*)
{
    static_cast<TMqttLink*>(self)->Acknowledged(mid, reason);
}

void TMqttLink::Acknowledged(int mid, int reason)
{
    // The "offline" publish is not in inFlight; CloseCleanly waits on this flag.
    if (mid == offlineMid)
        offlineAcknowledged = true;
    const auto it = inFlight.find(mid);
    if (it == inFlight.end())
        return;
    if (reason >= 0x80) {
        // Refused by the broker (its access rules, its size limit): sending
        // it again would be refused again, so it counts as done, said once.
        const QString topic = it->second.Topic;
        if (refusedTopicSaid != topic)
            Say(QStringLiteral("MQTT: the broker refused a message on %1: %2")
                    .arg(topic, QString::fromUtf8(mosquitto_reason_string(reason))));
        refusedTopicSaid = topic;
    }
    inFlight.erase(it);
    // Acknowledges only up to the entry before the oldest one still in flight. For example, with
    // ids 5, 6 and 7 sent and 6 still waiting, confirming 7 acknowledges up to 5.
    quint64 upTo = sentId;
    for (const auto& [m, sent] : inFlight)
        upTo = std::min(upTo, sent.Id - 1);
    std::lock_guard lock(queueMutex);
    queue.Acknowledge(upTo);
}

void TMqttLink::SendRetained(bool all)
{
    std::vector<std::pair<QString, QByteArray>> toSend;
    {
        std::lock_guard lock(retainedMutex);
        // Deep copies: the client replaces the map's payloads meanwhile.
        const auto copy = [&](const QString& topic, const QByteArray& payload) {
            toSend.emplace_back(QString(topic.constData(), topic.size()), QByteArray(payload.constData(), payload.size()));
        };
        if (all) {
            for (const auto& [topic, payload] : retained)
                copy(topic, payload);
        } else {
            for (const QString& topic : retainedChanged)
                copy(topic, retained[topic]);
        }
        // The changed list is cleared even for `all`, since a full send covers it.
        retainedChanged.clear();
    }
    for (const auto& [topic, payload] : toSend)
        mosquitto_publish_v5(mosq, nullptr, Utf8(topic).c_str(), payload.size(), payload.constData(), 1, true, nullptr);
}

void TMqttLink::SendQueued()
{
    // At most SendWindow entries are unacknowledged at once, and Next is asked only for the free
    // room.
    if (int(inFlight.size()) >= SendWindow)
        return;
    QList<TMqttEntry> entries;
    {
        std::lock_guard lock(queueMutex);
        if (queue.LastId() <= sentId)
            return;
        entries = queue.Next(sentId, SendWindow - int(inFlight.size()));
    }
    for (const TMqttEntry& entry : entries) {
        int mid = 0;
        const int rc = mosquitto_publish_v5(mosq, &mid, Utf8(entry.Topic).c_str(), entry.Payload.size(),
                                            entry.Payload.constData(), 1, entry.Retain, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            // A lost connection stops the batch without advancing sentId.
            if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST)
                break;
            // Never publishable (a topic the protocol forbids, too large for
            // the broker): skipped so that the rest can go.
            Say(QStringLiteral("MQTT: a message on %1 cannot be sent (%2)")
                    .arg(entry.Topic, QString::fromUtf8(mosquitto_strerror(rc))));
            sentId = entry.Id;
            // A skipped entry is acknowledged directly only when nothing is in flight; otherwise a
            // later acknowledgement covers it through sentId.
            if (inFlight.empty()) {
                std::lock_guard lock(queueMutex);
                queue.Acknowledge(sentId);
            }
            continue;
        }
        inFlight[mid] = {entry.Id, entry.Topic};
        sentId = entry.Id;
    }
}

void TMqttLink::CloseCleanly()
{
    if (mosq && announced) {
        const std::string status = Utf8(topics.Status());
        offlineAcknowledged = false;
        // Publishes the retained "offline" and drives the loop until it is acknowledged, the
        // connection is lost or OfflineTimeout passes. The normal disconnect that follows keeps
        // the broker from sending the last will.
        mosquitto_publish_v5(mosq, &offlineMid, status.c_str(), Offline.size(), Offline.constData(), 1, true, nullptr);
        const auto deadline = Clock::now() + OfflineTimeout;
        while (!offlineAcknowledged && !lost && Clock::now() < deadline
               && mosquitto_loop(mosq, LoopTimeoutMS, 1) == MOSQ_ERR_SUCCESS) {
        }
        mosquitto_disconnect_v5(mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
        mosquitto_loop(mosq, LoopTimeoutMS, 1);
    }
    {
        std::lock_guard lock(queueMutex);
        // The acknowledged position is saved in any case, even when there was no connection.
        queue.SaveAcknowledged(true);
    }
    Disconnect();
}

void TMqttLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*)
{
    auto& link = *static_cast<TMqttLink*>(self);
    const QString topic = QString::fromUtf8(message->topic);
    if (topic == link.topics.Instance()) {
        const QByteArray mark(static_cast<const char*>(message->payload), message->payloadlen);
        // A non-empty mark from another run, seen before announcing, means another rig holds the
        // name. An empty mark or this run's own mark lets Announce go ahead at once, without
        // waiting for verifyUntil.
        if (!link.announced && !mark.isEmpty() && mark != link.instance) {
            link.TakenOver();
            mosquitto_disconnect_v5(link.mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr); // no last will: the other rig is online
        } else if (!link.announced) {
            link.Announce();
        }
        return;
    }
    // Only topics that CommandUser maps to a user are treated as commands; any other message is
    // ignored.
    const QString user = link.topics.CommandUser(topic);
    if (user.isEmpty())
        return;
    const qint64 size = message->payloadlen;
    // A payload over MaxCommandBytes is not copied: the signal carries an empty payload together
    // with the real size.
    const QByteArray payload = size > TMqttClient::MaxCommandBytes
        ? QByteArray()
        : QByteArray(static_cast<const char*>(message->payload), message->payloadlen);
    link.Post([user, payload, size](TMqttClient& c) { emit c.CommandArrived(user, payload, size); });
}

TMqttClient::TMqttClient(const TMqttSettings& settings, const QString& queueFolder, const TMqttQueueBounds& bounds,
                         QObject* parent)
    : QObject(parent)
    , settings(settings)
    , topics(settings.RigName)
    , queueFolder(queueFolder)
{
    InitMqttLibrary();
    link = std::make_shared<TMqttLink>(*this, bounds);
    link->queueFolder = queueFolder;
    // The mark joins the host name, the process id and a fresh UUID, so each run's mark differs
    // from those of earlier runs.
    link->instance = QStringLiteral("%1 %2 %3")
                         .arg(QSysInfo::machineHostName())
                         .arg(QCoreApplication::applicationPid())
                         .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))
                         .toUtf8();
}

TMqttClient::~TMqttClient()
{
    Close();
}

bool TMqttClient::Start(QString& error)
{
    error = MqttRigNameProblem(settings.RigName);
    if (!error.isEmpty())
        return false;
    {
        std::lock_guard lock(link->queueMutex);
        // The queue is opened under its mutex before either thread starts.
        if (!link->queue.Open(queueFolder, error))
            return false;
    }
    // The two separate reads give the client and the writer each their own copy, so no implicitly
    // shared data spans the threads.
    sequences = ReadMqttSequences(queueFolder);
    link->sequencesSaved = ReadMqttSequences(queueFolder); // the writer's own copy
    auto shared = link;
    // Each thread holds a shared_ptr to the link, which keeps the link alive while the thread
    // runs.
    link->writer = std::thread([shared] { shared->RunWriter(); });
    link->network = std::thread([shared] { shared->RunNetwork(); });
    return true;
}

void TMqttClient::Close()
{
    // With no started writer (Start not run or failed, or Close already done) there is nothing to
    // stop.
    if (!link->writer.joinable())
        return;
    {
        std::lock_guard lock(link->handOverMutex);
        link->stopWriter = true;
    }
    link->handOverWake.notify_one();
    // The writer is joined before the network thread is stopped, so its last pass puts every
    // handed-over entry into the queue first.
    link->writer.join();
    link->stopNetwork = true;
    link->network.join();
    std::lock_guard lock(link->clientMutex);
    // From here on the link's Post drops calls, so its signals never reach a destroyed client.
    link->client = nullptr;
}

void TMqttClient::Post(std::function<void(TMqttClient&)> call)
{
    // The wrapped call runs later on the mailbox's thread.
    mailbox.Post([this, call = std::move(call)] { call(*this); });
}

void TMqttClient::Send(TMqttKind kind, const QString& topic, const QByteArray& payload, bool retain)
{
    TMqttEntry entry;
    entry.Kind = kind;
    entry.Topic = topic;
    entry.Payload = payload;
    entry.Retain = retain;
    {
        std::lock_guard lock(link->handOverMutex);
        link->handOver.push_back(std::move(entry));
    }
    link->handOverWake.notify_one();
}

void TMqttClient::Retain(const QString& topic, const QByteArray& payload)
{
    std::lock_guard lock(link->retainedMutex);
    const auto known = link->retained.find(topic);
    // An unchanged payload is ignored. A changed topic is listed once, however often it changes
    // before the network thread sends it.
    if (known != link->retained.end() && known->second == payload)
        return;
    link->retained[topic] = payload;
    if (std::find(link->retainedChanged.begin(), link->retainedChanged.end(), topic) == link->retainedChanged.end())
        link->retainedChanged.push_back(topic);
}

quint64 TMqttClient::NextSequence(const QString& serial)
{
    // Numbers per serial start at 1; for example, 41 stored gives 42. The new value goes to the
    // writer, which saves it before the next batch of readings.
    const quint64 next = ++sequences[serial];
    std::lock_guard lock(link->handOverMutex);
    link->sequenceChanges.insert(QString(serial.constData(), serial.size()), next);
    return next;
}
