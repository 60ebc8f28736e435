/*
 * Builds the JSON objects that the remote accesses send for the rig's records. Each function maps
 * one record's fields to fixed keys. A missing number or an invalid time becomes null rather than
 * a dropped key, so every object of a kind has the same keys. Control modes become lower-case
 * names, times go through IsoLocalTime, and lists of text become arrays of strings.
 */
#include "net/RemoteJson.h"

#include "base/TextHelpers.h"
#include "net/RemoteRig.h"

namespace {

QJsonValue OptionalNumber(const std::optional<double>& value)
{
    // A missing value becomes null, not 0, so a client can tell no reading from zero flow.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue Time(const QDateTime& time)
{
    // An invalid time becomes null instead of a text.
    return time.isValid() ? QJsonValue(IsoLocalTime(time, true)) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString ControlModeName(tDeviceControlMode mode)
{
    switch (mode) {
    case dcmSegment: return QStringLiteral("segment");
    case dcmDirect: return QStringLiteral("direct");
    case dcmIdle: return QStringLiteral("idle");
    }
    // A mode outside the three named ones gives an empty name.
    return QString();
}

QJsonObject DeviceJson(const TRemoteDevice& device)
{
    // The key order written here does not carry over: QJsonObject keeps its keys sorted.
    return QJsonObject{
        {QStringLiteral("serial"), device.Serial},
        {QStringLiteral("port"), device.Port},
        {QStringLiteral("kind"), device.Kind},
        {QStringLiteral("type"), device.Type},
        {QStringLiteral("name"), device.Name},
        {QStringLiteral("state"), device.State},
        {QStringLiteral("controlMode"), ControlModeName(device.ControlMode)},
        {QStringLiteral("setpoint"), device.Setpoint_pct},
        {QStringLiteral("flow"), OptionalNumber(device.Flow)},
        {QStringLiteral("unit"), device.FlowUnit},
        {QStringLiteral("statusCodes"), QJsonArray::fromStringList(device.StatusCodes)},
        {QStringLiteral("alarms"), QJsonArray::fromStringList(device.Alarms)},
        {QStringLiteral("programStart"), Time(device.ProgramStart)},
        {QStringLiteral("programEnd"), Time(device.ProgramEnd)},
    };
}

QJsonObject ReadingJson(const TRemoteReading& reading)
{
    return QJsonObject{
        {QStringLiteral("serial"), reading.Serial},
        {QStringLiteral("port"), reading.Port},
        {QStringLiteral("time"), Time(reading.Time)},
        {QStringLiteral("setpoint"), reading.Setpoint_pct},
        {QStringLiteral("flow"), OptionalNumber(reading.Flow)},
        {QStringLiteral("unit"), reading.FlowUnit},
        {QStringLiteral("statusCodes"), QJsonArray::fromStringList(reading.StatusCodes)},
        {QStringLiteral("flowPercent"), OptionalNumber(reading.Flow_pct)},
    };
}

QJsonObject RowJson(const TRemoteRow& row)
{
    // Each value carries its own serial, port and name, so a client can read a row without the
    // device list.
    QJsonArray values;
    for (const TRemoteRowValue& value : row.Values) {
        values.append(QJsonObject{
            {QStringLiteral("serial"), value.Serial},
            {QStringLiteral("port"), value.Port},
            {QStringLiteral("name"), value.Name},
            {QStringLiteral("column"), value.Column},
            {QStringLiteral("value"), OptionalNumber(value.Value)},
        });
    }
    // A row without values still has an empty values array, never null.
    return QJsonObject{
        {QStringLiteral("row"), row.Number},
        {QStringLiteral("time"), Time(row.Time)},
        {QStringLiteral("values"), values},
    };
}

QJsonObject MessageJson(const TRemoteMessage& message)
{
    return QJsonObject{
        {QStringLiteral("number"), message.Number},
        {QStringLiteral("time"), Time(message.Time)},
        {QStringLiteral("text"), message.Text},
    };
}

QJsonArray AlarmsJson(const QList<TRemoteAlarm>& alarms)
{
    QJsonArray array;
    // An empty list gives [].
    for (const TRemoteAlarm& alarm : alarms) {
        array.append(QJsonObject{
            {QStringLiteral("kind"), alarm.Kind},
            {QStringLiteral("serial"), alarm.Serial},
            {QStringLiteral("port"), alarm.Port},
            {QStringLiteral("text"), alarm.Text},
        });
    }
    return array;
}
