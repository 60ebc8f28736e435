/*
 * Builds the fleet view from retained broker messages: Take files each message by topic into one
 * record per rig (status text, rig-wide alarm kinds, device objects keyed by the topic's third
 * level), and Table lays those records out as aligned text columns. Filters returns exactly the
 * three topic patterns that Take accepts. The records sit in QMaps, so rigs and devices come out
 * sorted by name.
 */
#include "net/MqttFleet.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Only JSON numbers are formatted; a missing or non-numeric value shows as "-" rather than as 0.
QString Number(const QJsonValue& value, int decimals)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'f', decimals) : QStringLiteral("-");
}

QString Text(const QJsonValue& value)
{
    const QString text = value.toString();
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Objects contribute their "kind" and plain strings contribute themselves; empty results are then
// dropped, so [{"kind":"low"},"high",3] gives "low high".
QString Joined(const QJsonValue& value)
{
    QStringList items;
    for (const QJsonValue& item : value.toArray())
        items.append(item.isObject() ? item[QStringLiteral("kind")].toString() : item.toString());
    items.removeAll(QString());
    return items.join(QLatin1Char(' '));
}

} // namespace

QStringList TMqttFleet::Filters()
{
    return {QStringLiteral("tarvo/+/status"), QStringLiteral("tarvo/+/+/state"), QStringLiteral("tarvo/+/alarms")};
}

// A recognised topic creates the rig's record through rigs[rig] even before any status arrives.
// Status is then empty, so the rig counts as not online.
bool TMqttFleet::Take(const QString& topic, const QByteArray& payload)
{
    const QStringList levels = topic.split(QLatin1Char('/'));
    if (levels.size() < 3 || levels[0] != QStringLiteral("tarvo") || levels[1].isEmpty())
        return false;
    const QString& rig = levels[1];
    if (levels.size() == 3 && levels[2] == QStringLiteral("status")) {
        rigs[rig].Status = QString::fromUtf8(payload);
        return true;
    }
    if (levels.size() == 3 && levels[2] == QStringLiteral("alarms")) {
        QStringList alarms;
        // Only alarms without a serial are rig-wide. Invalid JSON yields an empty array, which
        // clears the rig's alarms.
        for (const QJsonValue& alarm : QJsonDocument::fromJson(payload).array())
            if (alarm[QStringLiteral("serial")].toString().isEmpty())
                alarms.append(alarm[QStringLiteral("kind")].toString());
        rigs[rig].Alarms = alarms;
        return true;
    }
    if (levels.size() == 4 && levels[3] == QStringLiteral("state")) {
        if (payload.isEmpty()) // the retained state was removed
            rigs[rig].Devices.remove(levels[2]);
        else
            rigs[rig].Devices.insert(levels[2], QJsonDocument::fromJson(payload).object());
        return true;
    }
    return false;
}

bool TMqttFleet::AnyOffline() const
{
    return std::any_of(rigs.begin(), rigs.end(), [](const TRig& rig) { return rig.Status != QStringLiteral("online"); });
}

// A rig with no devices, or with rig-wide alarms, gets a row of dashes carrying those alarms ahead
// of its device rows. Column widths come from the widest cell, the header included. Setpoint and
// flow cells of data rows are right-justified and all other cells are left-justified.
QString TMqttFleet::Table() const
{
    QList<QStringList> lines{{QStringLiteral("RIG"), QStringLiteral("STATUS"), QStringLiteral("DEVICE"),
                              QStringLiteral("PORT"), QStringLiteral("NAME"), QStringLiteral("STATE"),
                              QStringLiteral("SETPOINT %"), QStringLiteral("FLOW"), QStringLiteral("UNIT"),
                              QStringLiteral("ALARMS")}};
    const QString dash = QStringLiteral("-");
    for (auto rig = rigs.begin(); rig != rigs.end(); ++rig) {
        const QString status = rig->Status == QStringLiteral("online") ? rig->Status : QStringLiteral("OFFLINE");
        if (rig->Devices.isEmpty() || !rig->Alarms.isEmpty())
            lines.append({rig.key(), status, dash, dash, dash, dash, dash, dash, dash, rig->Alarms.join(QLatin1Char(' '))});
        for (auto device = rig->Devices.begin(); device != rig->Devices.end(); ++device) {
            const QJsonObject& d = device.value();
            lines.append({rig.key(), status, device.key(), Text(d[QStringLiteral("port")]),
                          Text(d[QStringLiteral("name")]), Text(d[QStringLiteral("state")]),
                          Number(d[QStringLiteral("setpoint")], 1), Number(d[QStringLiteral("flow")], 3),
                          Text(d[QStringLiteral("unit")]), Joined(d[QStringLiteral("alarms")])});
        }
    }
    QList<qsizetype> widths(lines.first().size(), 0);
    for (const QStringList& line : lines)
        for (int i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], line[i].size());
    QString table;
    for (const QStringList& line : lines) {
        QString text;
        for (int i = 0; i < line.size(); ++i) {
            // Indices 6 and 7 are the SETPOINT % and FLOW columns of the header.
            const bool number = i == 6 || i == 7;
            const QString cell = number && &line != &lines.first() ? line[i].rightJustified(widths[i])
                                                                     : line[i].leftJustified(widths[i]);
            text += (i ? QStringLiteral("  ") : QString()) + cell;
        }
        // Trimming drops the last column's padding, so no line ends in spaces.
        table += text.trimmed() + QLatin1Char('\n');
    }
    return table;
}
