#pragma once

#include "net/RemotePreferences.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

// The operator's remote access preferences: the HTTP API (address and port,
// commands allowed) and the lab's broker (host, user, password file,
// certificate authority, commands allowed).
class TRemoteAccessDialog : public QDialog {
public:
    TRemoteAccessDialog(const TRemotePreferences& preferences, QWidget* parent);

    TRemotePreferences Preferences() const;

private:
    QCheckBox* apiOn;
    QLineEdit* apiListen;
    QCheckBox* apiCommands;
    QLineEdit* mqttBroker;
    QLineEdit* mqttUser;
    QLineEdit* mqttPasswordFile;
    QLineEdit* mqttCA;
    QCheckBox* mqttCommands;
};
