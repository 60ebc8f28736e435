#pragma once

#include "devices/DeviceInfo.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

struct TRemoteCommand;

// One device as other programs see it. Devices are named by serial number;
// the port is part of the record because a port name can change when an
// adapter is plugged in again.
struct TRemoteDevice {
    QString Serial;
    QString Port;
    QString Kind; // "controller", "pump" or "demonstration controller"
    QString Type; // the device type's name, "MFC-A", "Pump", ...
    QString Name;
    QString State; // the device list's "State" text
    tDeviceControlMode ControlMode = dcmIdle;
    double Setpoint_pct = 0;
    std::optional<double> Flow; // in the operator's unit; none without a reading
    QString FlowUnit;
    QStringList StatusCodes; // "HLD", "MOV", ...
    QStringList Alarms;      // the kinds of TRemoteAlarm that name this device
    QDateTime ProgramStart;  // when its running program began, its time 0 on the chart; invalid otherwise
    QDateTime ProgramEnd;    // when its running program ends; invalid otherwise
    QString Program;         // the segment program's text
};

// One reading of a device, as the engine tick took it.
struct TRemoteReading {
    QString Serial;
    QString Port;
    QDateTime Time;
    double Setpoint_pct = 0;
    std::optional<double> Flow; // in the operator's unit; none when the reading did not arrive
    QString FlowUnit;
    QStringList StatusCodes;
    // In % of full scale, the point the window's chart plots for this
    // reading; none when it plots none (the device idle, or no reading).
    std::optional<double> Flow_pct = std::nullopt;
};

// One device column of a data row.
struct TRemoteRowValue {
    QString Serial;
    QString Port;
    QString Name;
    QString Column; // as the CSV export names it: "MFC-A (ml/min, N2)"
    std::optional<double> Value; // none where the table says "?"
};

struct TRemoteRow {
    qint64 Number = 0; // counted from 1 over the data log
    QDateTime Time;
    QList<TRemoteRowValue> Values;
};

struct TRemoteMessage {
    qint64 Number = 0; // counted from 1 since the rig started
    QDateTime Time;
    QString Text;
};

// An alarm that is on: a controller's flow away from its setpoint
// ("deviation", with the device), or files that are not being written
// ("write").
struct TRemoteAlarm {
    QString Kind;
    QString Serial;
    QString Port;
    QString Text;
};

// How the rig answers a command it was given.
struct TRemoteResult {
    bool Ok = true;
    QString Error; // the refusal, in the words the window would use
};

// What remote access (the HTTP API, the broker adapter) needs of a rig: its
// devices and data to read, one command at a time to run, and a signal for
// everything that happens. Every call comes on the main thread; the rig
// emits on the main thread too.
class TRemoteRig : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString RigName() const = 0;
    // In the order of the device list.
    virtual QList<TRemoteDevice> Devices() const = 0;
    virtual QList<TRemoteAlarm> Alarms() const = 0;
    // At most `limit` data rows numbered above `number`, oldest first.
    virtual QList<TRemoteRow> RowsSince(qint64 number, int limit) const = 0;
    // At most `limit` message lines numbered above `number`, oldest first,
    // from the lines the rig still keeps.
    virtual QList<TRemoteMessage> MessagesSince(qint64 number, int limit) const = 0;
    // The number of the newest message line; 0 before the first.
    virtual qint64 NewestMessageNumber() const = 0;
    // While a modal box, a device search or a tool is in progress, what it
    // is ("a device search"); empty while the rig can take a command.
    virtual QString Busy() const = 0;
    // Runs a checked command through the path the window's buttons take,
    // with their refusals, and never opens a dialog: a start that would ask
    // for a data log name takes `command.Log` or is refused ("no data log
    // chosen"). `command.Device` holds the device's port.
    virtual TRemoteResult Run(const TRemoteCommand& command) = 0;
    // One line in the message log.
    virtual void Log(const QString& line) = 0;

signals:
    void ReadingTaken(const TRemoteReading& reading);
    void DeviceChanged(const TRemoteDevice& device);
    void RowAdded(const TRemoteRow& row);
    void MessageAdded(const TRemoteMessage& message);
    // Every alarm that is on now; empty once all are off.
    void AlarmsChanged(const QList<TRemoteAlarm>& alarms);
};
