#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// What the broker holds about every rig: its status, the retained state of
// each of its devices and its alarms, as a table for the fleet view.
class TMqttFleet {
public:
    // Topics to subscribe to.
    static QStringList Filters();

    // Takes one message; false when its topic is none the view reads.
    bool Take(const QString& topic, const QByteArray& payload);

    // One line per device (a rig without devices gets one of its own), rigs
    // by name, a rig that is not online marked OFFLINE.
    QString Table() const;
    int RigCount() const { return int(rigs.size()); }
    bool AnyOffline() const;

private:
    struct TRig {
        QString Status;
        QMap<QString, QJsonObject> Devices; // by serial
        QStringList Alarms;                 // rig-wide ones, by their text
    };
    QMap<QString, TRig> rigs;
};
