/*
 * Runs a subscribe-only client on the mosquitto library. Start sets the protocol, credentials, TLS
 * and reconnect delay, and installs callbacks that run on the library's thread. It then connects
 * asynchronously and starts that thread. Each callback copies what it needs and posts a closure
 * through the mailbox, so the signals are emitted from the mailbox's side rather than the
 * library's thread. The destructor disconnects, waits for the loop thread to stop, and only then
 * frees the client.
 */
#include "net/MqttWatcher.h"

#include "net/MqttClient.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <vector>

namespace {

constexpr int KeepAliveSeconds = 30;
constexpr unsigned ReconnectDelaySeconds = 1;
constexpr unsigned ReconnectDelayMaxSeconds = 10;

} // namespace

TMqttWatcher::TMqttWatcher(const TMqttSettings& settings, const QStringList& filters, QObject* parent)
    : QObject(parent)
    , settings(settings)
    , filters(filters)
{
    InitMqttLibrary();
}

TMqttWatcher::~TMqttWatcher()
{
    // Null when Start was never called or the library could not make a client. A Start that failed
    // later still leaves a client to free here.
    if (!mosq)
        return;
    // Disconnecting first lets the loop thread finish, so the non-forcing loop_stop can join it
    // before destroy.
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, false);
    mosquitto_destroy(mosq);
}

bool TMqttWatcher::Start(QString& error)
{
    // `this` is the user data through which the static callbacks find the watcher. The session is
    // clean.
    mosq = mosquitto_new(nullptr, true, this);
    if (!mosq) {
        error = QStringLiteral("the MQTT library cannot make a client");
        return false;
    }
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // An empty password is passed as null, so only the user name is sent.
    if (!settings.User.isEmpty())
        mosquitto_username_pw_set(mosq, settings.User.toUtf8().constData(),
                                  settings.Password.isEmpty() ? nullptr : settings.Password.toUtf8().constData());
    if (!settings.CAFile.isEmpty()) {
        // Only a CA file is given, so no client certificate is presented.
        const int rc = mosquitto_tls_set(mosq, settings.CAFile.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = QStringLiteral("certificate authority file %1: %2")
                        .arg(settings.CAFile, QString::fromUtf8(mosquitto_strerror(rc)));
            return false;
        }
    }
    // The delay starts at 1 second and grows exponentially up to 10 seconds between reconnection
    // attempts.
    mosquitto_reconnect_delay_set(mosq, ReconnectDelaySeconds, ReconnectDelayMaxSeconds, true);
    mosquitto_connect_v5_callback_set(mosq, [](mosquitto* m, void* self, int rc, int, const mosquitto_property*) {
        auto& watcher = *static_cast<TMqttWatcher*>(self);
        // A refusal for the protocol version switches to 3.1.1 and reports no problem, leaving the
        // retry to the library.
        if (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == CONNACK_REFUSED_PROTOCOL_VERSION) {
            // Asked again in 3.1.1 at the library's next reconnection.
            mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
            return;
        }
        if (rc != 0) {
            const QString reason = QString::fromUtf8(mosquitto_reason_string(rc));
            watcher.mailbox.Post([&watcher, reason] {
                emit watcher.Problem(QStringLiteral("the broker refused the connection: ") + reason);
            });
            return;
        }
        // One request for every filter, so one answer says they are all in place.
        std::vector<QByteArray> texts;
        std::vector<char*> filters;
        for (const QString& filter : watcher.filters)
            texts.push_back(filter.toUtf8());
        for (QByteArray& text : texts)
            filters.push_back(text.data());
        mosquitto_subscribe_multiple(m, nullptr, int(filters.size()), filters.data(), 1, 0, nullptr);
    });
    // The granted QoS values are not inspected. Any subscribe acknowledgement counts as
    // Subscribed.
    mosquitto_subscribe_v5_callback_set(mosq, [](mosquitto*, void* self, int, int, const int*, const mosquitto_property*) {
        auto& watcher = *static_cast<TMqttWatcher*>(self);
        watcher.mailbox.Post([&watcher] { emit watcher.Subscribed(); });
    });
    mosquitto_disconnect_v5_callback_set(mosq, [](mosquitto*, void* self, int rc, const mosquitto_property*) {
        auto& watcher = *static_cast<TMqttWatcher*>(self);
        // Code 0 is a disconnect this client asked for, as in the destructor, and is not reported.
        if (rc == 0)
            return;
        // Codes from 0x80 up are MQTT reason codes from the broker. Lower values are the library's
        // own error numbers.
        const QString reason = QString::fromUtf8(rc >= 0x80 ? mosquitto_reason_string(rc) : mosquitto_strerror(rc));
        watcher.mailbox.Post([&watcher, reason] {
            emit watcher.Problem(QStringLiteral("the connection to the broker ended: ") + reason);
        });
    });
    mosquitto_message_v5_callback_set(mosq, [](mosquitto*, void* self, const mosquitto_message* message,
                                               const mosquitto_property*) {
        auto& watcher = *static_cast<TMqttWatcher*>(self);
        const QString topic = QString::fromUtf8(message->topic);
        // Copied here because the library's message is only valid during the callback.
        const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
        watcher.mailbox.Post([&watcher, topic, payload] { emit watcher.Message(topic, payload); });
    });
    const int rc = mosquitto_connect_async(mosq, settings.Host.toUtf8().constData(), settings.Port, KeepAliveSeconds);
    // A system-level error on the first attempt is not fatal, because the loop thread started
    // below keeps reconnecting.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO) {
        error = QStringLiteral("the broker %1:%2 cannot be reached: %3")
                    .arg(settings.Host)
                    .arg(settings.Port)
                    .arg(QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    }
    mosquitto_loop_start(mosq);
    return true;
}
