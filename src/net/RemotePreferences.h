#pragma once

#include <QString>

struct TRemoteAccessSettings;

// Remote access as the operator set it in the window: a preference of the
// user's, kept in the user's configuration folder and never in the software
// state, so loading a colleague's state opens no listener. Off by default.
struct TRemotePreferences {
    bool ApiOn = false;
    QString ApiListen = QStringLiteral("127.0.0.1:8080"); // [ADDRESS:]PORT
    bool ApiCommands = false;
    QString MqttBroker; // HOST[:PORT]; empty: not on the broker
    QString MqttUser;
    QString MqttPasswordFile;
    QString MqttCA;
    bool MqttCommands = false;
};

// "tarvo/remote-access.ini" in the user's configuration folder.
QString DefaultRemotePreferencesFile();
// What `fileName` holds; the defaults for what it lacks.
TRemotePreferences ReadRemotePreferences(const QString& fileName);
bool WriteRemotePreferences(const TRemotePreferences& preferences, const QString& fileName, QString& error);

// The settings the preferences stand for, read as the service reads its
// options; false with the reason when one is wrong.
bool RemoteAccessSettingsFrom(const TRemotePreferences& preferences, TRemoteAccessSettings& settings, QString& error);
