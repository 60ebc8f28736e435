/*
 * Wraps a libmosquitto client as an MQTT 5 test peer. The library's network thread runs the
 * callbacks, which record the connect reason code, the subscribe acknowledgement, each publish
 * acknowledgement by message id and every incoming message. Each callback does this in the shared
 * TState under its mutex and then notifies its condition variable. Connect, Subscribe and Publish
 * each clear or wait on their part of that state for up to ten seconds, while Messages copies the
 * log and WaitFor polls it. Connect must come first, since it starts the network loop whose
 * callbacks the other calls wait for.
 */
#include "TestPeer.h"

#include "TestBroker.h"
#include "net/MqttClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <condition_variable>
#include <map>
#include <mutex>

struct TestPeer::TState {
    // Mutable so that const readers such as Messages can lock it.
    mutable std::mutex mutex;
    std::condition_variable changed;
    QList<TMessage> messages;
    // -1 until a CONNACK arrives; Connect waits for a value of 0 or more.
    int connack = -1;
    // Any SUBACK sets it, and Subscribe clears it first, so only one subscription can be awaited
    // at a time.
    bool subscribed = false;
    std::map<int, int> acknowledged; // message id -> reason code
};

namespace {

constexpr auto AnswerTimeout = std::chrono::seconds(10);

// A wait on the system clock: the thread sanitizer sees the lock handed over
// in it (a wait on the steady clock goes through a call it does not know).
std::chrono::system_clock::time_point AnswerDeadline()
{
    return std::chrono::system_clock::now() + AnswerTimeout;
}

TestPeer::TState& StateOf(void* self)
{
    // self is the userdata given to mosquitto_new: the TState that state owns.
    return *static_cast<TestPeer::TState*>(self);
}

} // namespace

TestPeer::TestPeer(quint16 port, const QString& user, const QString& clientId, bool persistent)
    : state(std::make_shared<TState>())
    , port(port)
    , user(user)
    , persistent(persistent)
{
    InitMqttLibrary();
    // An empty clientId lets the library choose one, and the clean-session flag is the opposite of
    // persistent. The TState pointer goes in as userdata for the callbacks.
    mosq = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.toUtf8().constData(), !persistent, state.get());
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (!user.isEmpty())
        mosquitto_username_pw_set(mosq, user.toUtf8().constData(), TestBroker::Password(user).toUtf8().constData());
    mosquitto_connect_v5_callback_set(mosq, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
        auto& s = StateOf(self);
        std::lock_guard lock(s.mutex);
        s.connack = rc;
        s.changed.notify_all();
    });
    // The granted QoS list is not looked at; the acknowledgement alone sets subscribed.
    mosquitto_subscribe_v5_callback_set(mosq, [](mosquitto*, void* self, int, int, const int*, const mosquitto_property*) {
        auto& s = StateOf(self);
        std::lock_guard lock(s.mutex);
        s.subscribed = true;
        s.changed.notify_all();
    });
    mosquitto_publish_v5_callback_set(mosq, [](mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
        auto& s = StateOf(self);
        std::lock_guard lock(s.mutex);
        s.acknowledged[mid] = reason;
        s.changed.notify_all();
    });
    mosquitto_message_v5_callback_set(mosq, [](mosquitto*, void* self, const mosquitto_message* m, const mosquitto_property*) {
        auto& s = StateOf(self);
        std::lock_guard lock(s.mutex);
        // Each message keeps its topic, payload, retain flag and arrival time in milliseconds
        // since the epoch.
        s.messages.append({QString::fromUtf8(m->topic),
                           QByteArray(static_cast<const char*>(m->payload), m->payloadlen), m->retain,
                           QDateTime::currentMSecsSinceEpoch()});
        s.changed.notify_all();
    });
    // Retained messages (and a persistent session's backlog) are taken as
    // they come; a reconnection after the broker's restart is the library's.
    mosquitto_reconnect_delay_set(mosq, 1, 1, false);
}

TestPeer::~TestPeer()
{
    Disconnect();
    mosquitto_destroy(mosq);
}

int TestPeer::Connect()
{
    {
        std::lock_guard lock(state->mutex);
        // Cleared so that a code left from an earlier connection is not taken for this one.
        state->connack = -1;
    }
    // An MQTT 5 session outlives its connection only for its expiry interval.
    mosquitto_property* properties = nullptr;
    if (persistent)
        mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 3600);
    const int rc = mosquitto_connect_bind_v5(mosq, "127.0.0.1", port, 10, nullptr, properties);
    mosquitto_property_free_all(&properties);
    // -1 for a local failure; otherwise the broker's reason code is returned.
    if (rc != MOSQ_ERR_SUCCESS)
        return -1;
    mosquitto_loop_start(mosq);
    std::unique_lock lock(state->mutex);
    // With no CONNACK within ten seconds connack stays -1, and that is what is returned.
    state->changed.wait_until(lock, AnswerDeadline(), [this] { return state->connack >= 0; });
    return state->connack;
}

void TestPeer::Disconnect()
{
    mosquitto_disconnect(mosq);
    // false does not force the loop thread; the disconnect above lets it end.
    mosquitto_loop_stop(mosq, false);
}

bool TestPeer::Subscribe(const QString& filter)
{
    {
        std::lock_guard lock(state->mutex);
        state->subscribed = false;
    }
    if (mosquitto_subscribe_v5(mosq, nullptr, filter.toUtf8().constData(), 1, 0, nullptr) != MOSQ_ERR_SUCCESS)
        return false;
    std::unique_lock lock(state->mutex);
    return state->changed.wait_until(lock, AnswerDeadline(), [this] { return state->subscribed; });
}

int TestPeer::Publish(const QString& topic, const QByteArray& payload, bool retain)
{
    int mid = 0;
    // QoS 1, so the broker answers with a PUBACK, whose reason code the callback stores under mid.
    if (mosquitto_publish_v5(mosq, &mid, topic.toUtf8().constData(), payload.size(), payload.constData(), 1, retain,
                             nullptr)
        != MOSQ_ERR_SUCCESS)
        return -1;
    std::unique_lock lock(state->mutex);
    // -1 also when no PUBACK comes in time.
    if (!state->changed.wait_until(lock, AnswerDeadline(), [&] { return state->acknowledged.count(mid) > 0; }))
        return -1;
    return state->acknowledged[mid];
}

QList<TestPeer::TMessage> TestPeer::Messages() const
{
    std::lock_guard lock(state->mutex);
    // Returns a copy, so callers can read it without holding the lock.
    return state->messages;
}

QList<QByteArray> TestPeer::Payloads(const QString& topic) const
{
    QList<QByteArray> payloads;
    // Payloads come in arrival order; messages on other topics are skipped.
    for (const TMessage& message : Messages())
        if (message.Topic == topic)
            payloads.append(message.Payload);
    return payloads;
}

bool TestPeer::WaitFor(const std::function<bool(const QList<TMessage>&)>& done, int timeoutMS) const
{
    QElapsedTimer timer;
    timer.start();
    while (!done(Messages())) {
        if (timer.elapsed() > timeoutMS)
            return false;
        // Qt events are processed each round so that objects on the calling thread's event loop,
        // such as the rig, keep working during the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}
