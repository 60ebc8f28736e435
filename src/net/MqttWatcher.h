#pragma once

#include "net/CallMailbox.h"
#include "net/MqttTopics.h"

#include <QObject>
#include <QStringList>

struct mosquitto;

// A client that only watches: subscribes to `filters` at QoS 1 on every
// connection (the library's thread reconnects it) and hands each message to
// the main thread. MQTT 5, or 3.1.1 with a broker that refuses 5.
class TMqttWatcher : public QObject {
    Q_OBJECT
public:
    TMqttWatcher(const TMqttSettings& settings, const QStringList& filters, QObject* parent = nullptr);
    ~TMqttWatcher() override;

    // Starts connecting; false with the reason when the library refuses.
    bool Start(QString& error);

signals:
    void Message(const QString& topic, const QByteArray& payload);
    // The subscriptions are in place: retained messages follow at once.
    void Subscribed();
    // The broker refused the sign-in (with its reason), or the connection was lost.
    void Problem(const QString& text);

private:

    TMqttSettings settings;
    QStringList filters;
    TCallMailbox mailbox; // what the library's thread hands to this one
    mosquitto* mosq = nullptr;
};
