#pragma once

#include <QJsonObject>
#include <QObject>

#include <functional>

class TEventRing;
class TRemoteRig;

// Puts everything the rig reports (readings, device changes, data rows,
// message lines, alarms) into the event ring as it happens, and wakes the
// streams. On the main thread: one JSON text and one append per event,
// whatever the number of clients.
class TApiEventFeed : public QObject {
    Q_OBJECT

public:
    TApiEventFeed(TRemoteRig& rig, TEventRing& ring, std::function<void()> wake, QObject* parent = nullptr);

    // Remote commands were switched on or off: pages show or hide theirs.
    void CommandsAllowedChanged(bool allowed);

private:
    void Append(const char* type, const QJsonObject& data);

    TEventRing& ring;
    std::function<void()> wake;
};
