/*
 * Turns a client's JSON into a TRemoteCommand, checking only its form. The object must parse,
 * `command` must be one of the table's names, a device must be named unless the kind is stop-all,
 * and each kind's own fields must have the right type and range. Every text kept from the client
 * passes through CleanClientText. ParseRemoteCommand reads everything from one object.
 * ParseRemoteCommandBody takes the kind and device as already set and reads only the kind's
 * fields.
 */
#include "net/RemoteCommand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <array>
#include <cmath>
#include <utility>

namespace {

// The one place that ties names to kinds. RemoteCommandName and ParseRemoteCommand both search it,
// so a new kind needs an entry here.
constexpr std::array<std::pair<TRemoteCommandKind, const char*>, 5> CommandNames{{
    {TRemoteCommandKind::Direct, "direct"},
    {TRemoteCommandKind::Start, "start"},
    {TRemoteCommandKind::Stop, "stop"},
    {TRemoteCommandKind::StopAll, "stop-all"},
    {TRemoteCommandKind::Program, "program"},
}};

// Other_Control covers the C0 and C1 controls, tab and newline included. U+2028 and U+2029 are the
// line and paragraph separators.
bool IsRemovedCharacter(char32_t c)
{
    // Direction overrides and isolates could make a logged line read
    // differently from what it holds.
    return QChar::category(c) == QChar::Other_Control || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

// An optional text field; false when present with another type.
bool ReadText(const QJsonObject& object, const char* field, QString& text, QString& error)
{
    const QJsonValue value = object.value(QLatin1String(field));
    // Absent and null both leave `text` as it was.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString()) {
        error = QStringLiteral("%1 is not a text").arg(QLatin1String(field));
        return false;
    }
    text = value.toString();
    return true;
}

bool ReadRequiredText(const QJsonObject& object, const char* field, QString& text, QString& error)
{
    // A field present but null passes here and leaves `text` unchanged; for the device, the empty
    // check after cleaning then refuses it.
    if (!object.contains(QLatin1String(field))) {
        error = QStringLiteral("%1 missing").arg(QLatin1String(field));
        return false;
    }
    return ReadText(object, field, text, error);
}

bool ReadSetpoint(const QJsonObject& object, double& setpoint, QString& error)
{
    const QJsonValue value = object.value(QLatin1String("setpoint"));
    // A null setpoint is not undefined, so it goes on to the next check and is refused as not a
    // number.
    if (value.isUndefined()) {
        error = QStringLiteral("setpoint missing");
        return false;
    }
    // A number in quotes is refused as well: a client that sends text where
    // a number belongs has likely mixed up its fields.
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        error = QStringLiteral("setpoint is not a number");
        return false;
    }
    setpoint = value.toDouble();
    // Both bounds are included: 0 and 100 pass, 100.5 is refused.
    if (setpoint < 0 || setpoint > 100) {
        error = QStringLiteral("setpoint outside 0 to 100");
        return false;
    }
    return true;
}

// The fields that go with `command.Kind`.
bool ReadKindFields(const QJsonObject& object, TRemoteCommand& command, QString& error)
{
    switch (command.Kind) {
    case TRemoteCommandKind::Direct: return ReadSetpoint(object, command.Setpoint_pct, error);
    case TRemoteCommandKind::Program: return ReadRequiredText(object, "program", command.Program, error);
    case TRemoteCommandKind::Start:
        if (!ReadText(object, "log", command.Log, error))
            return false;
        // An absent or null log stays empty.
        command.Log = CleanClientText(command.Log);
        return true;
    case TRemoteCommandKind::Stop:
    case TRemoteCommandKind::StopAll: return true;
    }
    return true;
}

} // namespace

QString RemoteCommandName(TRemoteCommandKind kind)
{
    // Gives an empty name for a kind missing from the table.
    for (const auto& [each, name] : CommandNames) {
        if (each == kind)
            return QLatin1String(name);
    }
    return QString();
}

bool NeedsDevice(TRemoteCommandKind kind)
{
    // Only stop-all acts without naming a device.
    return kind != TRemoteCommandKind::StopAll;
}

bool ParseJsonObject(const QByteArray& body, QJsonObject& object, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // The offset counts into `body` and points at where parsing failed.
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("malformed JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("the body is not a JSON object");
        return false;
    }
    object = document.object();
    return true;
}

bool ParseRemoteCommand(const QByteArray& json, TRemoteCommand& command, QString& error)
{
    QJsonObject object;
    if (!ParseJsonObject(json, object, error))
        return false;
    // The id is read before anything else can fail, so later refusals still carry it.
    if (!ReadText(object, "id", command.Id, error))
        return false;
    command.Id = CleanClientText(command.Id);

    QString name;
    if (!ReadRequiredText(object, "command", name, error))
        return false;
    bool known = false;
    // Names match exactly and with case: "Stop" is unknown.
    for (const auto& [kind, each] : CommandNames) {
        if (name == QLatin1String(each)) {
            command.Kind = kind;
            known = true;
        }
    }
    if (!known) {
        // The unknown name is cleaned too, because the error text may reach a log or a screen.
        error = QStringLiteral("unknown command: %1").arg(CleanClientText(name));
        return false;
    }
    if (NeedsDevice(command.Kind)) {
        if (!ReadRequiredText(object, "device", command.Device, error))
            return false;
        // Cleaning runs before trimming, so a device of "\t\n" or "  " ends empty and is refused.
        command.Device = CleanClientText(command.Device).trimmed();
        if (command.Device.isEmpty()) {
            error = QStringLiteral("device missing");
            return false;
        }
    }
    return ReadKindFields(object, command, error);
}

bool ParseRemoteCommandBody(const QByteArray& body, TRemoteCommand& command, QString& error)
{
    QJsonObject object;
    // A body of only whitespace counts as empty, and an empty object goes on. Direct then fails on
    // its missing setpoint, while Stop passes.
    if (!body.trimmed().isEmpty() && !ParseJsonObject(body, object, error))
        return false;
    return ReadKindFields(object, command, error);
}

QString CleanClientText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    // The loop works on code points, so a character outside the BMP is kept or dropped whole
    // rather than split.
    for (const char32_t c : text.toUcs4()) {
        if (!IsRemovedCharacter(c))
            clean += QString::fromUcs4(&c, 1);
    }
    return clean;
}
