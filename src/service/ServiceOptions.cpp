/*
 * Turns the command line into TServiceOptions and provides the help text. Flags set a boolean;
 * value options fill the string that ValueOf points to with the next argument. Parsing works on a
 * fresh record that is copied out only on success, so the caller's options are untouched after an
 * error. RigName falls back to the host name.
 */
#include "service/ServiceOptions.h"

#include <QSysInfo>

namespace {

// Points into the record being parsed; nullptr for anything that is not a value option, so the
// caller falls through to its other branches.
QString* ValueOf(const QString& option, TServiceOptions& options)
{
    if (option == QLatin1String("--state"))
        return &options.StateFile;
    if (option == QLatin1String("--data-dir"))
        return &options.DataDir;
    if (option == QLatin1String("--log"))
        return &options.LogName;
    if (option == QLatin1String("--rig-name"))
        return &options.RigName;
    return nullptr;
}

} // namespace

bool ParseServiceArguments(const QStringList& arguments, TServiceOptions& options, QString& error)
{
    // Starts from the defaults (LogName "log") and is copied to `options` only at the end, so an
    // error leaves the caller's record as it was.
    TServiceOptions parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--search")) {
            parsed.Search = true;
        } else if (argument == QLatin1String("--resume")) {
            parsed.Resume = true;
        } else if (argument == QLatin1String("--help")) {
            parsed.Help = true;
        } else if (QString* value = ValueOf(argument, parsed)) {
            // "--state --search" lacks the file rather than naming one "--search".
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()
                || arguments.at(i + 1).startsWith(QLatin1String("--"))) {
                error = argument + QStringLiteral(" needs a value");
                return false;
            }
            *value = arguments.at(++i);
        } else {
            error = QStringLiteral("Unknown argument: ") + argument;
            return false;
        }
    }
    // Empty only when --rig-name was not given, since an empty value is refused above.
    if (parsed.RigName.isEmpty())
        parsed.RigName = QSysInfo::machineHostName();
    options = parsed;
    return true;
}

QString ServiceUsage()
{
    return QStringLiteral(
        "Usage: tarvo-service [--state FILE] [--search] [--data-dir DIR] [--log NAME] [--rig-name NAME] [--resume]\n"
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
        "  --help           this text\n"
        "Exit codes: 0 after a clean close; 1 when a device of the state could not be configured or an\n"
        "instrument could not be brought to rest; 2 for bad arguments or a state file that cannot be read.\n");
}
