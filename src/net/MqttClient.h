#pragma once

#include "net/CallMailbox.h"
#include "net/MqttQueue.h"
#include "net/MqttTopics.h"

#include <QHash>
#include <QObject>

#include <memory>

struct TMqttLink;

struct TMqttQueueBounds {
    qint64 LimitBytes = TMqttQueue::DefaultLimitBytes;
    qint64 DiskFloorBytes = TMqttQueue::DefaultDiskFloorBytes;
    TMqttQueue::TFreeSpace FreeSpace; // the disk's own when empty
};

// A rig's connection to the lab's broker. The network runs on a thread of
// its own and the queue is written on another: every call here returns at
// once, whatever the broker does (gone, refusing, accepting and then silent).
//
// Signs in with the rig's client id, MQTT 5 where the broker speaks it and
// 3.1.1 otherwise; "online" is the rig's retained status while connected,
// "offline" its last will and what it leaves on a clean close. Readings,
// rows, alarm changes, message lines and command results go out through a
// queue on disk, in order, each kept until the broker has acknowledged it,
// so what happens while the broker cannot be reached goes out when it is
// back (a message whose acknowledgement was lost goes out twice). Retained
// device states are sent as they stand, again on every new connection.
// When another client signs in with the same client id (a second rig of the
// same name) it stops reconnecting and says so.
class TMqttClient : public QObject {
    Q_OBJECT
public:
    // Commands larger than this are answered without being read.
    static constexpr qint64 MaxCommandBytes = 1024 * 1024;

    // `queueFolder` holds the queue and the readings' sequence numbers; it
    // lies on the disk of the data log, whose free space the floor keeps.
    TMqttClient(const TMqttSettings& settings, const QString& queueFolder, const TMqttQueueBounds& bounds = {},
                QObject* parent = nullptr);
    ~TMqttClient() override;

    // Opens the queue and starts connecting; false with the reason when the
    // rig's name cannot be a topic level or the queue folder cannot be used.
    bool Start(QString& error);
    // Publishes "offline" (waiting for the broker at most a moment) and ends
    // the threads; what is still queued stays on disk for the next start.
    void Close();

    const TMqttTopics& Topics() const { return topics; }
    const TMqttSettings& Settings() const { return settings; }

    // Queued, QoS 1, in order.
    void Send(TMqttKind kind, const QString& topic, const QByteArray& payload, bool retain = false);
    // Retained, QoS 1: only the latest payload of each topic is sent, now if
    // connected and again after every reconnection. An empty payload removes
    // the retained message from the broker.
    void Retain(const QString& topic, const QByteArray& payload);
    // The next number of the device's readings: 1, 2, ... carried on from
    // the last run.
    quint64 NextSequence(const QString& serial);

    bool Connected() const { return connected; }

signals:
    // A line for the message log.
    void Said(const QString& line);
    // A command from `user` (the broker vouches for the name). `payload` is
    // empty when the command was larger than MaxCommandBytes (`size` bytes).
    void CommandArrived(const QString& user, const QByteArray& payload, qint64 size);
    void ConnectionChanged(bool connected);

private:
    friend struct TMqttLink;
    void Post(std::function<void(TMqttClient&)> call);

    TMqttSettings settings;
    TMqttTopics topics;
    QString queueFolder;
    std::shared_ptr<TMqttLink> link;
    TCallMailbox mailbox; // what the threads hand to this one
    QHash<QString, quint64> sequences;
    bool connected = false;
};

// Sequence numbers by serial, as kept in the queue folder.
QHash<QString, quint64> ReadMqttSequences(const QString& queueFolder);
bool WriteMqttSequences(const QString& queueFolder, const QHash<QString, quint64>& sequences, QString& error);

// Sets up the library once per process.
void InitMqttLibrary();
