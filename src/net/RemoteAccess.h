#pragma once

#include "net/ApiSettings.h"
#include "net/MqttTopics.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TMqttClient;
class TMqttRigAdapter;
class TRemoteApi;
class TRig;
class TRigRemote;

// What remote access a rig offers: the HTTP API when `ApiOn`, the broker
// when `Mqtt.Host` is set. Never part of the software state.
struct TRemoteAccessSettings {
    bool ApiOn = false;
    TApiSettings Api;
    TMqttSettings Mqtt; // Mqtt.RigName names the rig on the API as well
};

// The rig's name when none is given: the machine's host name.
QString DefaultRigName();

// Takes the remote-access options out of `arguments`: --api [ADDRESS:]PORT,
// --api-token-file FILE, --api-commands, --tls-cert FILE, --tls-key FILE and
// the broker's (--mqtt HOST[:PORT], --mqtt-user NAME, --mqtt-password-file
// FILE, --mqtt-ca FILE, --mqtt-commands), and --rig-name NAME (the machine's
// host name without it). The other arguments stay. False
// with the reason when an option is wrong, lacks its value, or needs one
// missing (--api-commands without --api, --tls-key without --tls-cert).
bool TakeRemoteAccessOptions(QStringList& arguments, TRemoteAccessSettings& settings, QString& error);

// Remote access to one rig, switched on from settings: the window's
// preferences and the service's options make one each.
class TRemoteAccess : public QObject {
    Q_OBJECT
public:
    explicit TRemoteAccess(TRig& rig, QObject* parent = nullptr);
    // Closes first.
    ~TRemoteAccess() override;

    // Switches on what `settings` asks for, after closing what was on. False
    // with the reason, and everything off, when any part cannot start.
    // `queueFolder` holds the broker's queue; empty: "mqtt-queue" beside the
    // data logs.
    bool Start(const TRemoteAccessSettings& settings, QString& error, const QString& queueFolder = QString());
    // Takes the rig off the broker cleanly ("offline") and stops listening;
    // before the rig goes.
    void Close();

    bool IsOn() const;
    TRemoteApi* Api() const { return api.get(); }
    bool MqttOn() const { return mqtt != nullptr; }
    const TRemoteAccessSettings& Settings() const { return settings; }
    // For the status bar: "Remote access: API http://127.0.0.1:8080, commands
    // allowed; MQTT broker:1883, commands off". Empty while off.
    QString StatusText() const;
    // What else keeps the rig from taking a command (see TRigRemote).
    void SetBusySource(std::function<QString()> source);

signals:
    // Switched on or off, or the API's commands allowed or not.
    void Changed();

private:
    TRig& rig;
    TRemoteAccessSettings settings;
    std::function<QString()> busySource;
    std::unique_ptr<TRigRemote> remote;
    std::unique_ptr<TRemoteApi> api;
    std::unique_ptr<TMqttClient> mqtt;
    std::unique_ptr<TMqttRigAdapter> adapter;
};
