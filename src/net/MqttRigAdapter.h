#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QByteArray;
class TMqttClient;
class TRemoteRig;
struct TRemoteAlarm;

// Publishes a rig on the lab's broker and runs the commands users send it
// there: every device's state (retained, on every change), every reading
// with its sequence number, data rows, message lines and the alarms that are
// on (retained). A command on tarvo/<rig>/cmd/<user> is answered on
// .../cmd/<user>/result with its id; it goes through the same checks and
// run-control path as the HTTP API's, and leaves one line in the message
// log ("Remote MQTT <user>: ..."). The client's own lines go to the message
// log too.
class TMqttRigAdapter : public QObject {
public:
    // Neither is owned; both outlive the adapter. Publishes what the rig
    // holds now.
    TMqttRigAdapter(TRemoteRig& rig, TMqttClient& client, bool commandsAllowed, QObject* parent = nullptr);

    // Runs one command from `user` and returns the JSON answer that is
    // published; `size` is the command's size in bytes when it was too large
    // to be read (then `payload` is empty).
    QByteArray Command(const QString& user, const QByteArray& payload, qint64 size);

private:
    void PublishDevices();
    void PublishAlarms(const QList<TRemoteAlarm>& alarms);

    TRemoteRig& rig;
    TMqttClient& client;
    bool commandsAllowed;
};
