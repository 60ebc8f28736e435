#pragma once

#include <QString>
#include <QStringList>

// Where a rig's broker is and how it signs in. Off unless a host is given.
struct TMqttSettings {
    QString Host;
    quint16 Port = 1883;
    QString User;
    QString Password;
    // Certificate authority of the broker's certificate: TLS when given.
    QString CAFile;
    QString RigName;
    bool CommandsAllowed = false;
};

inline constexpr quint16 MqttPort = 1883;
inline constexpr quint16 MqttTlsPort = 8883;

// "HOST" or "HOST:PORT" ("[::1]:1883" for an IPv6 address); without a port,
// 1883, or 8883 with TLS. False with the reason when it is not an address.
bool ParseMqttBroker(const QString& text, bool tls, QString& host, quint16& port, QString& error);
// The first line of a password file, without its line end.
bool ReadMqttPasswordFile(const QString& path, QString& password, QString& error);
// Takes the broker options out of `arguments`: --mqtt HOST[:PORT],
// --mqtt-user NAME, --mqtt-password-file FILE, --mqtt-ca FILE (and
// --mqtt-commands when `commands` may be given). Reads the password file.
// False with the reason when one is wrong or lacks its value; `settings.Host`
// stays empty without --mqtt.
bool TakeMqttOptions(QStringList& arguments, bool commands, TMqttSettings& settings, QString& error);
// Why `rig` cannot name a rig on the broker (it becomes a topic level and
// the client id); empty when it can.
QString MqttRigNameProblem(const QString& rig);

// The topics of one rig, all under "tarvo/<rig>/".
class TMqttTopics {
public:
    explicit TMqttTopics(const QString& rig);

    QString ClientId() const { return QStringLiteral("tarvo-") + rig; }
    QString Status() const { return prefix + QStringLiteral("status"); }
    // Retained mark of the program instance that holds the rig's name.
    QString Instance() const { return prefix + QStringLiteral("instance"); }
    QString State(const QString& serial) const { return prefix + serial + QStringLiteral("/state"); }
    QString Reading(const QString& serial) const { return prefix + serial + QStringLiteral("/reading"); }
    QString Rows() const { return prefix + QStringLiteral("rows"); }
    QString Messages() const { return prefix + QStringLiteral("messages"); }
    QString Alarms() const { return prefix + QStringLiteral("alarms"); }
    // Every user's command topic, to subscribe to.
    QString Commands() const { return prefix + QStringLiteral("cmd/+"); }
    QString Result(const QString& user) const { return prefix + QStringLiteral("cmd/") + user + QStringLiteral("/result"); }
    // The user whose command topic `topic` is; empty for any other topic.
    QString CommandUser(const QString& topic) const;

private:
    QString rig;
    QString prefix;
};

// A device's serial as one topic level: characters the broker would read as
// levels or wildcards become "_".
QString MqttTopicLevel(const QString& text);
