#include "service/ServiceOptions.h"

#include <QSysInfo>

namespace {

QString* ValueOf(const QString& option, TServiceOptions& options)
{
    if (option == QLatin1String("--state"))
        return &options.StateFile;
    if (option == QLatin1String("--data-dir"))
        return &options.DataDir;
    if (option == QLatin1String("--log"))
        return &options.LogName;
    return nullptr;
}

} // namespace

bool ParseServiceArguments(const QStringList& arguments, TServiceOptions& options, QString& error)
{
    TServiceOptions parsed;
    // Remote access's own options, --rig-name among them (the broker's
    // topics carry the rig's name).
    QStringList rest = arguments;
    if (!TakeRemoteAccessOptions(rest, parsed.Remote, error))
        return false;
    parsed.RigName = parsed.Remote.Mqtt.RigName;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QString& argument = rest.at(i);
        if (argument == QLatin1String("--search")) {
            parsed.Search = true;
        } else if (argument == QLatin1String("--resume")) {
            parsed.Resume = true;
        } else if (argument == QLatin1String("--help")) {
            parsed.Help = true;
        } else if (QString* value = ValueOf(argument, parsed)) {
            // "--state --search" lacks the file rather than naming one "--search".
            if (i + 1 >= rest.size() || rest.at(i + 1).isEmpty() || rest.at(i + 1).startsWith(QLatin1String("--"))) {
                error = argument + QStringLiteral(" needs a value");
                return false;
            }
            *value = rest.at(++i);
        } else {
            error = QStringLiteral("Unknown argument: ") + argument;
            return false;
        }
    }
    if (parsed.RigName.isEmpty())
        parsed.RigName = QSysInfo::machineHostName();
    parsed.Remote.Mqtt.RigName = parsed.RigName;
    options = parsed;
    return true;
}

QString ServiceUsage()
{
    return QStringLiteral(
        "Usage: tarvo-service [--state FILE] [--search] [--data-dir DIR] [--log NAME] [--rig-name NAME] [--resume]\n"
        "                     [--api [ADDRESS:]PORT [--api-token-file FILE] [--api-commands]\n"
        "                      [--tls-cert FILE --tls-key FILE]]\n"
        "                     [--mqtt HOST[:PORT] [--mqtt-user NAME --mqtt-password-file FILE] [--mqtt-ca FILE]\n"
        "                      [--mqtt-commands]]\n"
        "A rig with no window: it starts the software state FILE (saved by the window's \"Save software state\")\n"
        "and serves it until SIGTERM, SIGINT or SIGHUP, which close it as the window's close does.\n"
        "  --state FILE     configure every device of FILE; only when all are found and configured, start\n"
        "                   the programs and direct setpoints it marks as running, all at once\n"
        "                   (without it: serve what was found, idle)\n"
        "  --search         search every serial port for instruments first (a pump found is initialised)\n"
        "  --data-dir DIR   where Logs, Segment Programs and the run records go\n"
        "                   (default: the folder the window uses for this user)\n"
        "  --log NAME       name of the data log (date and hour are added; default: log)\n"
        "  --rig-name NAME  this rig's name (default: the host name)\n"
        "  --resume         take up the run a crashed service left in the data folder\n"
        "  --api [ADDRESS:]PORT   serve the HTTP API (docs/API.md; address 127.0.0.1 unless given);\n"
        "                   --api-commands allows commands, which need the token (--api-token-file FILE,\n"
        "                   or the one kept in the user's configuration folder); TLS with --tls-cert/--tls-key\n"
        "  --mqtt HOST[:PORT]     publish the rig on the lab's broker (docs/MQTT.md); --mqtt-commands\n"
        "                   allows commands from users the broker vouches for\n"
        "  --help           this text\n"
        "Exit codes: 0 after a clean close; 1 when a device of the state could not be configured or an\n"
        "instrument could not be brought to rest; 2 for bad arguments or a state file that cannot be read.\n");
}
