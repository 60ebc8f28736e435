/*
 * Parses the remote-access options and owns the pieces that serve a rig remotely. Start first
 * closes whatever is running and fills in a default rig name. When the HTTP API or a broker is
 * wanted, it builds the shared rig wrapper, then the API, then the MQTT client and its adapter.
 * Any failure closes everything built so far. Close takes the pieces down in the reverse order and
 * emits Changed only if something was on. The rig's Closing signal also leads to Close.
 */
#include "net/RemoteAccess.h"

#include "base/CommandLineOptions.h"
#include "engine/DataLog.h"
#include "net/MqttClient.h"
#include "net/MqttRigAdapter.h"
#include "net/RemoteApi.h"
#include "net/RigRemote.h"
#include "rig/Rig.h"

#include <QDir>
#include <QSysInfo>

// Falls back to "tarvo" when the machine reports no host name.
QString DefaultRigName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("tarvo") : host;
}

// The broker options are taken first, with --mqtt-commands allowed. --rig-name is stored in the
// MQTT settings but also names the rig for the API.
bool TakeRemoteAccessOptions(QStringList& arguments, TRemoteAccessSettings& settings, QString& error)
{
    if (!TakeMqttOptions(arguments, true, settings.Mqtt, error))
        return false;
    QString listen;
    if (!TakeCommandLineOptions(arguments,
                                {{QStringLiteral("--api"), &listen},
                                 {QStringLiteral("--api-token-file"), &settings.Api.TokenFile},
                                 {QStringLiteral("--tls-cert"), &settings.Api.TlsCert},
                                 {QStringLiteral("--tls-key"), &settings.Api.TlsKey},
                                 {QStringLiteral("--rig-name"), &settings.Mqtt.RigName}},
                                {{QStringLiteral("--api-commands"), &settings.Api.CommandsAllowed}}, error))
        return false;
    // Without --api, its companion options are errors, and the call succeeds with the API off.
    if (listen.isEmpty()) {
        if (settings.Api.CommandsAllowed || !settings.Api.TokenFile.isEmpty() || !settings.Api.TlsCert.isEmpty()
            || !settings.Api.TlsKey.isEmpty()) {
            error = QStringLiteral("the API options need --api [ADDRESS:]PORT");
            return false;
        }
        return true;
    }
    // A TLS certificate and key must be given together or not at all.
    if (settings.Api.TlsCert.isEmpty() != settings.Api.TlsKey.isEmpty()) {
        error = QStringLiteral("--tls-cert and --tls-key go together");
        return false;
    }
    settings.ApiOn = true;
    return ParseApiListen(listen, settings.Api, error);
}

TRemoteAccess::TRemoteAccess(TRig& rig, QObject* parent)
    : QObject(parent)
    , rig(rig)
{
    // Watchers see the instruments at rest before the rig leaves the broker.
    connect(&rig, &TRig::Closing, this, &TRemoteAccess::Close);
}

TRemoteAccess::~TRemoteAccess()
{
    Close();
}

bool TRemoteAccess::Start(const TRemoteAccessSettings& wanted, QString& error, const QString& queueFolder)
{
    // Closing first makes Start safe to call again with new settings.
    Close();
    settings = wanted;
    if (settings.Mqtt.RigName.isEmpty())
        settings.Mqtt.RigName = DefaultRigName();
    // When neither the API nor MQTT is wanted, nothing is built, IsOn stays false and Changed is
    // not emitted.
    if (!settings.ApiOn && settings.Mqtt.Host.isEmpty())
        return true;

    remote = std::make_unique<TRigRemote>(rig, settings.Mqtt.RigName);
    // Reapplies a busy source set before Start, since the wrapper is new.
    remote->SetBusySource(busySource);
    if (settings.ApiOn) {
        api = std::make_unique<TRemoteApi>(*remote);
        connect(api.get(), &TRemoteApi::Changed, this, &TRemoteAccess::Changed);
        if (!api->Start(settings.Api, error)) {
            error = QStringLiteral("HTTP API: ") + error;
            // Close emits Changed here, because the wrapper already exists.
            Close();
            return false;
        }
    }
    if (!settings.Mqtt.Host.isEmpty()) {
        InitMqttLibrary();
        // Without a given folder, the queue lives in "mqtt-queue" under the data log folder.
        const QString folder =
            queueFolder.isEmpty() ? QDir(DataLogFolder()).filePath(QStringLiteral("mqtt-queue")) : queueFolder;
        mqtt = std::make_unique<TMqttClient>(settings.Mqtt, folder);
        if (!mqtt->Start(error)) {
            error = QStringLiteral("MQTT: ") + error;
            Close();
            return false;
        }
        // The adapter is built only after the client has started, and it publishes the rig's
        // current state as soon as it is made.
        adapter = std::make_unique<TMqttRigAdapter>(*remote, *mqtt, settings.Mqtt.CommandsAllowed);
    }
    emit Changed();
    return true;
}

void TRemoteAccess::Close()
{
    const bool wasOn = IsOn();
    // The adapter goes first so that its signal connections to the client end before the client is
    // closed and freed.
    adapter.reset();
    if (mqtt)
        mqtt->Close();
    mqtt.reset();
    if (api)
        api->Stop();
    api.reset();
    remote.reset();
    if (wasOn)
        emit Changed();
}

bool TRemoteAccess::IsOn() const
{
    // The wrapper exists exactly while the API, MQTT, or both are running.
    return remote != nullptr;
}

void TRemoteAccess::SetBusySource(std::function<QString()> source)
{
    busySource = std::move(source);
    // Forwarded to a live wrapper and kept for later Starts.
    if (remote)
        remote->SetBusySource(busySource);
}

// For example "Remote access: API <url>, commands off; MQTT host:1883, commands allowed". The
// result is empty when nothing runs.
QString TRemoteAccess::StatusText() const
{
    const auto commands = [](bool allowed) {
        return allowed ? QStringLiteral("commands allowed") : QStringLiteral("commands off");
    };
    QStringList parts;
    if (api)
        parts << QStringLiteral("API %1, %2").arg(api->Url(), commands(api->CommandsAllowed()));
    if (mqtt)
        parts << QStringLiteral("MQTT %1:%2, %3")
                     .arg(settings.Mqtt.Host)
                     .arg(settings.Mqtt.Port)
                     .arg(commands(settings.Mqtt.CommandsAllowed));
    return parts.isEmpty() ? QString() : QStringLiteral("Remote access: ") + parts.join(QStringLiteral("; "));
}
