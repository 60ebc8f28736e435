#pragma once

#include <QByteArray>
#include <QString>

class QJsonObject;

enum class TRemoteCommandKind : quint8 { Direct, Start, Stop, StopAll, Program };

// A command from another program, checked for form: every text has lost its
// control characters; a direct setpoint is a number from 0 to 100.
struct TRemoteCommand {
    QString Id; // the client's, given back with the answer
    TRemoteCommandKind Kind = TRemoteCommandKind::StopAll;
    QString Device; // serial number or port; empty for stop-all
    double Setpoint_pct = 0; // Direct
    QString Program;         // Program: the text as sent
    QString Log;             // Start: the data log's name if none is chosen yet
};

// "direct", "start", "stop", "stop-all", "program".
QString RemoteCommandName(TRemoteCommandKind kind);
bool NeedsDevice(TRemoteCommandKind kind);

// A command in its JSON form: {"id": "...", "command": "direct", "device":
// "432389", "setpoint": 50, "program": "...", "log": "..."}. False with
// `error` naming the first problem; `command.Id` is read first, so an answer
// can carry it even then.
bool ParseRemoteCommand(const QByteArray& json, TRemoteCommand& command, QString& error);

// The body of a command whose kind and device a path names: a JSON object
// with the fields of that kind ("setpoint" for Direct, "log" for Start); an
// empty body is an empty object.
bool ParseRemoteCommandBody(const QByteArray& body, TRemoteCommand& command, QString& error);

// A JSON object from a request body; false with `error` when it is none.
bool ParseJsonObject(const QByteArray& body, QJsonObject& object, QString& error);

// Text a client sent, fit for the message log and a screen: without control
// characters, line or paragraph separators and direction overrides.
QString CleanClientText(const QString& text);

// The refusal while the rig is not open to remote commands.
inline constexpr char RemoteCommandsOff[] = "remote commands are off";
