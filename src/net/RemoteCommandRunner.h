#pragma once

#include "net/RemoteRig.h"

#include <QList>
#include <QString>

#include <optional>

struct TRemoteCommand;

enum class TRemoteOutcomeKind : quint8 {
    Done,
    Invalid,       // the command fails a check (a program that does not load)
    UnknownDevice, // no device has the serial number or port it names
    Busy,          // a modal box, a search or a tool is in progress
    Refused,       // the rig refused it, as it would the window's button
};

struct TRemoteOutcome {
    TRemoteOutcomeKind Kind = TRemoteOutcomeKind::Done;
    QString Error;
    bool Ok() const { return Kind == TRemoteOutcomeKind::Done; }
};

// Runs a command from `client` ("127.0.0.1", "MQTT alice") on the rig: finds
// its device by serial number or port, checks a new program as loading a
// file does, and refuses while the rig is busy; a command that fails one of
// these reaches no instrument. A command the rig was asked to run, or
// refused because it was busy, leaves one line in the message log naming
// the client and what it asked ("Remote 127.0.0.1: start segment program
// for 432389 (COM6)"), followed by the refusal if there was one.
TRemoteOutcome RunRemoteCommand(TRemoteRig& rig, TRemoteCommand command, const QString& client);

// The device a client names by its serial number or, failing that, by its
// port (in any case).
std::optional<TRemoteDevice> FindRemoteDevice(const QList<TRemoteDevice>& devices, const QString& id);

// A segment program sent by a client, checked as a program file is when
// loaded; `program` receives its normalized text. False with `error`.
bool CheckRemoteProgram(const QString& sent, QString& program, QString& error);
