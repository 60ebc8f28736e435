/*
 * Keeps the window's remote-access preferences in an INI file and turns them into settings.
 * Reading falls back to the struct's defaults key by key. Writing makes the folder first and
 * checks the status after sync. RemoteAccessSettingsFrom builds the command-line options the
 * service would take and hands them to TakeRemoteAccessOptions, so the window and the service
 * share one parser and its errors.
 */
#include "net/RemotePreferences.h"

#include "net/RemoteAccess.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

QString DefaultRemotePreferencesFile()
{
    // On Linux GenericConfigLocation is usually ~/.config, which gives
    // ~/.config/tarvo/remote-access.ini.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("tarvo/remote-access.ini"));
}

TRemotePreferences ReadRemotePreferences(const QString& fileName)
{
    // A missing file leaves every key at its default.
    const QSettings stored(fileName, QSettings::IniFormat);
    TRemotePreferences preferences;
    preferences.ApiOn = stored.value(QStringLiteral("api/on"), preferences.ApiOn).toBool();
    preferences.ApiListen = stored.value(QStringLiteral("api/listen"), preferences.ApiListen).toString();
    preferences.ApiCommands = stored.value(QStringLiteral("api/commands"), preferences.ApiCommands).toBool();
    // The text keys default to empty, as in the struct.
    preferences.MqttBroker = stored.value(QStringLiteral("mqtt/broker")).toString();
    preferences.MqttUser = stored.value(QStringLiteral("mqtt/user")).toString();
    preferences.MqttPasswordFile = stored.value(QStringLiteral("mqtt/passwordFile")).toString();
    preferences.MqttCA = stored.value(QStringLiteral("mqtt/ca")).toString();
    preferences.MqttCommands = stored.value(QStringLiteral("mqtt/commands"), preferences.MqttCommands).toBool();
    return preferences;
}

bool WriteRemotePreferences(const TRemotePreferences& preferences, const QString& fileName, QString& error)
{
    // The folder is made first so that a first save into a fresh configuration folder can succeed.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSettings stored(fileName, QSettings::IniFormat);
    stored.setValue(QStringLiteral("api/on"), preferences.ApiOn);
    stored.setValue(QStringLiteral("api/listen"), preferences.ApiListen);
    stored.setValue(QStringLiteral("api/commands"), preferences.ApiCommands);
    stored.setValue(QStringLiteral("mqtt/broker"), preferences.MqttBroker);
    stored.setValue(QStringLiteral("mqtt/user"), preferences.MqttUser);
    stored.setValue(QStringLiteral("mqtt/passwordFile"), preferences.MqttPasswordFile);
    stored.setValue(QStringLiteral("mqtt/ca"), preferences.MqttCA);
    stored.setValue(QStringLiteral("mqtt/commands"), preferences.MqttCommands);
    // Sync writes the file now, so the status checked next reflects this write.
    stored.sync();
    if (stored.status() != QSettings::NoError) {
        error = QStringLiteral("The remote access preferences could not be written to %1.")
                    .arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    return true;
}

bool RemoteAccessSettingsFrom(const TRemotePreferences& preferences, TRemoteAccessSettings& settings, QString& error)
{
    QStringList options;
    if (preferences.ApiOn) {
        // The listen text goes in unchanged as --api's value, so a wrong one is reported by the
        // shared parser.
        options << QStringLiteral("--api") << preferences.ApiListen;
        // --api-commands is added only together with --api, which the parser requires.
        if (preferences.ApiCommands)
            options << QStringLiteral("--api-commands");
    }
    // A broker of only spaces counts as none, and the broker is trimmed before use.
    if (!preferences.MqttBroker.trimmed().isEmpty()) {
        options << QStringLiteral("--mqtt") << preferences.MqttBroker.trimmed();
        const auto add = [&options](const char* option, const QString& value) {
            // Empty values are left out, so the parser sees the option absent rather than given an
            // empty value.
            if (!value.isEmpty())
                options << QString::fromLatin1(option) << value;
        };
        add("--mqtt-user", preferences.MqttUser);
        add("--mqtt-password-file", preferences.MqttPasswordFile);
        add("--mqtt-ca", preferences.MqttCA);
        if (preferences.MqttCommands)
            options << QStringLiteral("--mqtt-commands");
    }
    // No --rig-name is passed, so the rig name falls back to the machine's host name.
    return TakeRemoteAccessOptions(options, settings, error);
}
