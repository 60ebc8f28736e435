#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

enum tDeviceControlMode : quint8;
struct TRemoteAlarm;
struct TRemoteDevice;
struct TRemoteMessage;
struct TRemoteReading;
struct TRemoteRow;

// The JSON forms of the rig's records, shared by every remote access: UTF-8,
// numbers as numbers, times in ISO 8601 with their UTC offset, a value that
// is not there as null.

// {"serial", "port", "kind", "type", "name", "state", "controlMode",
//  "setpoint", "flow", "unit", "statusCodes", "alarms", "programStart", "programEnd"}
QJsonObject DeviceJson(const TRemoteDevice& device);
// {"serial", "port", "time", "setpoint", "flow", "unit", "statusCodes", "flowPercent"}
QJsonObject ReadingJson(const TRemoteReading& reading);
// {"row", "time", "values": [{"serial", "port", "name", "column", "value"}]}
QJsonObject RowJson(const TRemoteRow& row);
// {"number", "time", "text"}
QJsonObject MessageJson(const TRemoteMessage& message);
// [{"kind", "serial", "port", "text"}]
QJsonArray AlarmsJson(const QList<TRemoteAlarm>& alarms);

// "segment", "direct", "idle".
QString ControlModeName(tDeviceControlMode mode);
