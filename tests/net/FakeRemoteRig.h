#pragma once

#include "net/RemoteCommand.h"
#include "net/RemoteRig.h"

#include <QList>
#include <QStringList>

// A rig for remote-access tests: its devices, rows and messages are what the
// test puts in; it records every command it is asked to run and every line
// logged, and refuses a command when told to.
class FakeRemoteRig final : public TRemoteRig {
public:
    FakeRemoteRig();

    QString RigName() const override { return Name; }
    QList<TRemoteDevice> Devices() const override { return DeviceList; }
    QList<TRemoteAlarm> Alarms() const override { return AlarmList; }
    QList<TRemoteRow> RowsSince(qint64 number, int limit) const override;
    QList<TRemoteMessage> MessagesSince(qint64 number, int limit) const override;
    qint64 NewestMessageNumber() const override { return MessageList.isEmpty() ? 0 : MessageList.last().Number; }
    QString Busy() const override { return BusyWith; }
    TRemoteResult Run(const TRemoteCommand& command) override;
    void Log(const QString& line) override;

    // Adds a message line and emits it, as the rig does.
    void AddMessage(const QString& text);
    // Emits one reading of every device.
    void EmitReadings(double flow);

    QString Name = QStringLiteral("rig-1");
    QList<TRemoteDevice> DeviceList;
    QList<TRemoteAlarm> AlarmList;
    QList<TRemoteRow> RowList;
    QList<TRemoteMessage> MessageList;
    QString BusyWith;
    QString Refusal; // set: every command is refused with it
    // Set: a command it runs changes its devices as a rig would (stop and
    // stop-all leave them idle, start runs the program, direct holds the
    // setpoint), each change emitted, and a logged line is a message line.
    bool Obeys = false;

    QList<TRemoteCommand> Commands; // what reached the rig
    QStringList Logged;
};

// Two controllers and a pump, the first running a program.
QList<TRemoteDevice> ThreeDevices();
