/*
 * Parses the broker command-line options and builds the rig's topic names. TakeMqttOptions removes
 * the options from the argument list and refuses the companion options without --mqtt. It then
 * parses the address with ParseMqttBroker, picking the TLS default port when a CA file was given,
 * and reads the password file last. TMqttTopics joins topic strings under the fixed "tarvo/<rig>/"
 * prefix. MqttRigNameProblem and MqttTopicLevel keep rig names and serials free of the characters
 * MQTT treats as level separators or wildcards.
 */
#include "net/MqttTopics.h"

#include "base/CommandLineOptions.h"

#include <QFile>

namespace {

// '/' separates topic levels and '+' and '#' are the MQTT wildcards. Control characters are
// refused as well.
bool IsTopicSpecial(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.category() == QChar::Other_Control;
}

} // namespace

bool ParseMqttBroker(const QString& text, bool tls, QString& host, quint16& port, QString& error)
{
    QString portText;
    bool hasPort = false;
    // After ']' there must be nothing or a ':'. For example "[::1]:1884" gives host "::1" and port
    // 1884, "[::1]" gives the default port, and "[::1]x" is refused.
    if (text.startsWith(QLatin1Char('['))) { // [IPv6]:PORT
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        const QString rest = close < 0 ? QString() : text.mid(close + 1);
        if (close < 0 || (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))) {
            error = QStringLiteral("broker address \"%1\": not [address]:port").arg(text);
            return false;
        }
        host = text.mid(1, close - 1);
        hasPort = !rest.isEmpty();
        portText = rest.mid(1);
    } else if (text.count(QLatin1Char(':')) == 1) {
        host = text.section(QLatin1Char(':'), 0, 0);
        hasPort = true;
        portText = text.section(QLatin1Char(':'), 1);
    } else {
        host = text; // a name, an IPv4 address or a bare IPv6 address
    }
    // Catches inputs such as ":1883" or "[]", which leave an empty host.
    if (host.isEmpty() || host.contains(QLatin1Char(' '))) {
        error = QStringLiteral("broker address \"%1\": no host").arg(text);
        return false;
    }
    // The default is set first and is overwritten only when a port was written.
    port = tls ? MqttTlsPort : MqttPort;
    if (hasPort) {
        bool ok = false;
        const uint number = portText.toUInt(&ok);
        // "host:" leaves an empty port text, which toUInt rejects. "0" parses but is refused, and
        // "70000" is over the range.
        if (!ok || number == 0 || number > 65535) {
            error = QStringLiteral("broker address \"%1\": the port must be a number from 1 to 65535").arg(text);
            return false;
        }
        port = quint16(number);
    }
    return true;
}

bool ReadMqttPasswordFile(const QString& path, QString& password, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("password file %1: %2").arg(path, file.errorString());
        return false;
    }
    // At most 4096 bytes are read, and only the first line is kept. A file without a newline is
    // taken whole, and an empty file gives an empty password and still succeeds.
    const QByteArray bytes = file.read(4096);
    password = QString::fromUtf8(bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n')));
    // Removes the carriage return of a CRLF line end.
    if (password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    return true;
}

bool TakeMqttOptions(QStringList& arguments, bool commands, TMqttSettings& settings, QString& error)
{
    QString broker;
    QString passwordFile;
    // --mqtt-commands is registered only when the caller allows it.
    QHash<QString, bool*> switches;
    if (commands)
        switches.insert(QStringLiteral("--mqtt-commands"), &settings.CommandsAllowed);
    if (!TakeCommandLineOptions(arguments,
                                {{QStringLiteral("--mqtt"), &broker},
                                 {QStringLiteral("--mqtt-user"), &settings.User},
                                 {QStringLiteral("--mqtt-password-file"), &passwordFile},
                                 {QStringLiteral("--mqtt-ca"), &settings.CAFile}},
                                switches, error))
        return false;
    // With no broker, any of the other broker options is an error. Without them the call succeeds
    // with Host left empty, meaning MQTT is off.
    if (broker.isEmpty()) {
        if (!settings.User.isEmpty() || !passwordFile.isEmpty() || !settings.CAFile.isEmpty() || settings.CommandsAllowed) {
            error = QStringLiteral("the broker options need --mqtt HOST[:PORT]");
            return false;
        }
        return true;
    }
    if (!passwordFile.isEmpty() && settings.User.isEmpty()) {
        error = QStringLiteral("--mqtt-password-file needs --mqtt-user");
        return false;
    }
    // TLS is inferred from the presence of a CA file, and that choice decides the default port.
    if (!ParseMqttBroker(broker, !settings.CAFile.isEmpty(), settings.Host, settings.Port, error))
        return false;
    return passwordFile.isEmpty() || ReadMqttPasswordFile(passwordFile, settings.Password, error);
}

QString MqttRigNameProblem(const QString& rig)
{
    if (rig.isEmpty())
        return QStringLiteral("the rig has no name");
    // The limit counts UTF-8 bytes, not characters.
    if (rig.toUtf8().size() > 200)
        return QStringLiteral("the rig name is longer than 200 bytes");
    for (const QChar c : rig)
        if (IsTopicSpecial(c))
            return QStringLiteral("the rig name \"%1\" holds / + # or a control character").arg(rig);
    return {};
}

TMqttTopics::TMqttTopics(const QString& rig)
    : rig(rig)
    , prefix(QStringLiteral("tarvo/") + rig + QLatin1Char('/'))
{
}

// With prefix "tarvo/r1/", "tarvo/r1/cmd/alice" gives "alice". "tarvo/r1/cmd/alice/result" gives
// an empty string because of the '/', and so does "tarvo/r1/cmd/".
QString TMqttTopics::CommandUser(const QString& topic) const
{
    const QString commands = prefix + QStringLiteral("cmd/");
    if (!topic.startsWith(commands))
        return {};
    const QString user = topic.mid(commands.size());
    return user.contains(QLatin1Char('/')) ? QString() : user;
}

// "a/b#1" becomes "a_b_1". An empty text becomes "_", so a topic never gets an empty level.
QString MqttTopicLevel(const QString& text)
{
    QString level = text;
    for (QChar& c : level)
        if (IsTopicSpecial(c))
            c = QLatin1Char('_');
    return level.isEmpty() ? QStringLiteral("_") : level;
}
