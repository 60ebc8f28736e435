// A message arriving on the rig's command topics: the topic level read as
// the user's name, the payload checked and run as a command. The first line
// of the input is the topic, the rest the payload. Whatever arrives, the
// answer is a JSON object with "ok", a refused command reaches no
// instrument, and each command leaves exactly one message-log line.

#include "net/MqttClient.h"
#include "net/MqttRigAdapter.h"
#include "net/RemoteCommand.h"
#include "net/RemoteRig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

// Two controllers and a pump that take every command.
class Rig final : public TRemoteRig {
public:
    QString RigName() const override { return QStringLiteral("lab-rig-1"); }
    QList<TRemoteDevice> Devices() const override
    {
        QList<TRemoteDevice> devices;
        for (const char* serial : {"432389", "432390", "2020465"}) {
            TRemoteDevice device;
            device.Serial = QString::fromLatin1(serial);
            device.Port = QStringLiteral("COM%1").arg(6 + devices.size());
            device.Kind = devices.size() < 2 ? QStringLiteral("controller") : QStringLiteral("pump");
            devices.append(device);
        }
        return devices;
    }
    QList<TRemoteAlarm> Alarms() const override { return {}; }
    QList<TRemoteRow> RowsSince(qint64, int) const override { return {}; }
    QList<TRemoteMessage> MessagesSince(qint64, int) const override { return {}; }
    qint64 NewestMessageNumber() const override { return 0; }
    QString Busy() const override { return {}; }
    TRemoteResult Run(const TRemoteCommand&) override
    {
        ++commands;
        return {};
    }
    void Log(const QString&) override { ++lines; }

    int commands = 0;
    int lines = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_mqtt_command";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Rig rig;
    static TMqttSettings settings = [] {
        TMqttSettings s;
        s.RigName = QStringLiteral("lab-rig-1");
        return s;
    }();
    static TMqttClient client(settings, QString());
    static TMqttRigAdapter adapter(rig, client, true);

    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QString topic = QString::fromUtf8(input.left(lineEnd < 0 ? input.size() : lineEnd));
    const QByteArray payload = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    const QString user = client.Topics().CommandUser(topic);
    if (user.isEmpty())
        return 0;
    if (user.contains(QLatin1Char('/')))
        std::abort();

    const int commandsBefore = rig.commands;
    const int linesBefore = rig.lines;
    const QJsonObject answer = QJsonDocument::fromJson(adapter.Command(user, payload, payload.size())).object();
    if (!answer.value(QStringLiteral("ok")).isBool())
        std::abort();
    const bool ok = answer.value(QStringLiteral("ok")).toBool();
    if (!ok && rig.commands != commandsBefore)
        std::abort(); // refused, yet it reached the rig
    if (ok != answer.value(QStringLiteral("error")).isUndefined())
        std::abort();
    if (rig.lines != linesBefore + 1)
        std::abort();
    return 0;
}
