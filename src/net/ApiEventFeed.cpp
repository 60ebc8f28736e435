/*
 * Subscribes to the rig's signals and turns each reading, device change, data row, message line or
 * alarm list into one typed entry of compact JSON in the event ring, then calls the wake callback
 * so that waiting streams send it. The ring is held by reference and must outlive the feed; the
 * connections use the feed as context, so they end with it.
 */
#include "net/ApiEventFeed.h"

#include "net/EventRing.h"
#include "net/RemoteJson.h"
#include "net/RemoteRig.h"

#include <QJsonDocument>

TApiEventFeed::TApiEventFeed(TRemoteRig& rig, TEventRing& ring, std::function<void()> wake, QObject* parent)
    : QObject(parent), ring(ring), wake(std::move(wake))
{
    connect(&rig, &TRemoteRig::ReadingTaken, this,
            [this](const TRemoteReading& reading) { Append("reading", ReadingJson(reading)); });
    connect(&rig, &TRemoteRig::DeviceChanged, this,
            [this](const TRemoteDevice& device) { Append("device", DeviceJson(device)); });
    connect(&rig, &TRemoteRig::RowAdded, this, [this](const TRemoteRow& row) { Append("row", RowJson(row)); });
    connect(&rig, &TRemoteRig::MessageAdded, this,
            [this](const TRemoteMessage& message) { Append("message", MessageJson(message)); });
    connect(&rig, &TRemoteRig::AlarmsChanged, this, [this](const QList<TRemoteAlarm>& alarms) {
        // An alarm list is wrapped in an object under "alarms" so that every event's data is a
        // JSON object.
        Append("alarms", QJsonObject{{QStringLiteral("alarms"), AlarmsJson(alarms)}});
    });
}

void TApiEventFeed::CommandsAllowedChanged(bool allowed)
{
    Append("commands", QJsonObject{{QStringLiteral("allowed"), allowed}});
}

void TApiEventFeed::Append(const char* type, const QJsonObject& data)
{
    // Compact JSON holds no line break, so each event is one "data:" line.
    ring.Append(type, QJsonDocument(data).toJson(QJsonDocument::Compact));
    wake();
}
