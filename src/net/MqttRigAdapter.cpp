/*
 * Connects a remote rig's signals to the MQTT client and turns command payloads from the broker
 * into JSON answers. The constructor hooks each rig signal to a publish. Readings get a per-serial
 * sequence number from the client before they are queued. Device states go out through Retain, and
 * the alarm list is sent with its flag set true. It then publishes the devices and alarms the rig
 * holds now. Command, reached through the client's CommandArrived, runs its checks in order and
 * returns the answer that goes back on the user's result topic.
 */
#include "net/MqttRigAdapter.h"

#include "net/MqttClient.h"
#include "net/RemoteCommand.h"
#include "net/RemoteCommandRunner.h"
#include "net/RemoteJson.h"
#include "net/RemoteRig.h"

#include <QJsonDocument>

namespace {

QByteArray Compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Every answer carries "id" and "ok". A null id, as from a refusal before any id could be read,
// becomes JSON null rather than an empty string. "error" is added only when ok is false, so a
// successful run's error text is dropped.
QByteArray Answer(const QString& id, bool ok, const QString& error)
{
    QJsonObject answer{{QStringLiteral("id"), id.isNull() ? QJsonValue() : QJsonValue(id)},
                       {QStringLiteral("ok"), ok}};
    if (!ok)
        answer.insert(QStringLiteral("error"), error);
    return Compact(answer);
}

} // namespace

TMqttRigAdapter::TMqttRigAdapter(TRemoteRig& rig, TMqttClient& client, bool commandsAllowed, QObject* parent)
    : QObject(parent)
    , rig(rig)
    , client(client)
    , commandsAllowed(commandsAllowed)
{
    // The lambdas capture this reference. They run only while the adapter exists, because each
    // connection uses `this` as its context and ends with it.
    const TMqttTopics& topics = client.Topics();
    connect(&rig, &TRemoteRig::ReadingTaken, this, [this, &topics](const TRemoteReading& reading) {
        QJsonObject json = ReadingJson(reading);
        // Converted to double, the type QJsonValue keeps numbers in.
        json.insert(QStringLiteral("sequence"), double(this->client.NextSequence(reading.Serial)));
        this->client.Send(TMqttKind::Reading, topics.Reading(MqttTopicLevel(reading.Serial)), Compact(json));
    });
    connect(&rig, &TRemoteRig::DeviceChanged, this, [this, &topics](const TRemoteDevice& device) {
        this->client.Retain(topics.State(MqttTopicLevel(device.Serial)), Compact(DeviceJson(device)));
    });
    connect(&rig, &TRemoteRig::RowAdded, this, [this, &topics](const TRemoteRow& row) {
        this->client.Send(TMqttKind::Row, topics.Rows(), Compact(RowJson(row)));
    });
    connect(&rig, &TRemoteRig::MessageAdded, this, [this, &topics](const TRemoteMessage& message) {
        this->client.Send(TMqttKind::Message, topics.Messages(), Compact(MessageJson(message)));
    });
    connect(&rig, &TRemoteRig::AlarmsChanged, this, &TMqttRigAdapter::PublishAlarms);
    connect(&client, &TMqttClient::Said, this, [this](const QString& line) { this->rig.Log(line); });
    // `size` passes through so that an oversized command, which arrives with an empty payload, can
    // still be refused with a reason.
    connect(&client, &TMqttClient::CommandArrived, this,
            [this, &topics](const QString& user, const QByteArray& payload, qint64 size) {
                this->client.Send(TMqttKind::Result, topics.Result(user), Command(user, payload, size));
            });
    // Publishing at construction lets subscribers see the present devices and alarms without
    // waiting for a change.
    PublishDevices();
    PublishAlarms(rig.Alarms());
}

void TMqttRigAdapter::PublishDevices()
{
    for (const TRemoteDevice& device : rig.Devices())
        client.Retain(client.Topics().State(MqttTopicLevel(device.Serial)), Compact(DeviceJson(device)));
}

void TMqttRigAdapter::PublishAlarms(const QList<TRemoteAlarm>& alarms)
{
    client.Send(TMqttKind::Alarms, client.Topics().Alarms(),
                QJsonDocument(AlarmsJson(alarms)).toJson(QJsonDocument::Compact), true);
}

QByteArray TMqttRigAdapter::Command(const QString& user, const QByteArray& payload, qint64 size)
{
    // This label shadows the member `client` for the rest of the method. It is the identity
    // written to the log and passed to the runner.
    const QString client = QStringLiteral("MQTT ") + user;
    // Each refusal writes exactly one log line, with the label passed through CleanClientText, and
    // then builds a failing answer.
    const auto refuse = [&](const QString& id, const QString& error) {
        rig.Log(QStringLiteral("Remote %1: command refused: %2").arg(CleanClientText(client), error));
        return Answer(id, false, error);
    };
    // An empty payload with a size over the limit means the body was not read, so no id exists and
    // the answer's id is null.
    if (payload.isEmpty() && size > TMqttClient::MaxCommandBytes)
        return refuse({}, QStringLiteral("the command is larger than 1 MB"));
    TRemoteCommand command;
    QString error;
    // On a parse failure the answer uses whatever id the parser left in `command`.
    if (!ParseRemoteCommand(payload, command, error))
        return refuse(command.Id, error);
    // Checked after parsing, so that even a refusal for disabled commands echoes the caller's id.
    if (!commandsAllowed)
        return refuse(command.Id, QString::fromLatin1(RemoteCommandsOff));
    const TRemoteOutcome outcome = RunRemoteCommand(rig, command, client);
    // The runner logs what it put to the rig; a command that failed its
    // checks before that gets its line here.
    if (outcome.Kind == TRemoteOutcomeKind::Invalid || outcome.Kind == TRemoteOutcomeKind::UnknownDevice)
        return refuse(command.Id, outcome.Error);
    // Any other outcome has already been logged by the runner. Only its success flag and error are
    // reported.
    return Answer(command.Id, outcome.Ok(), outcome.Error);
}
