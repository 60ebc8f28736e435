/*
 * Dispatches tarvo-cli's command line to one handler per command; each handler writes results to
 * the output stream and problems to the error stream, and returns an exit code. RunCliCommand
 * checks each command's argument count before choosing a handler, and anything unmatched becomes a
 * bad-arguments exit. The commands that talk to one port (status, set) run inside OnPort, which
 * holds that port's lock for the whole exchange. PrepareCliCommands must run first, so that the
 * gas, unit and known-device tables exist and numbers use ".". Console classes take the place of
 * the window's message boxes and search view.
 */
#include "cli/CliCommands.h"

#include "cli/ControllerReading.h"
#include "cli/FleetCommand.h"

#include "base/Prompts.h"
#include "base/TextHelpers.h"
#include "devices/DeviceRegistry.h"
#include "devices/DeviceSearch.h"
#include "gas/FlowUnits.h"
#include "gas/GasList.h"
#include "mfc/AlicatMFC.h"
#include "pump/PSD4.h"
#include "segments/SegmentProgram.h"
#include "segments/SegmentProgramFile.h"
#include "serial/PortLock.h"
#include "serial/SerialPort.h"

#include <QLocale>
#include <QTextStream>

namespace {

// Printed as it stands by --help; keep it in step with the dispatch in RunCliCommand and with the
// exit codes returned below.
const char* const HelpText =
    "Usage: tarvo-cli COMMAND [ARGUMENTS]\n"
    "Talks to the rig's instruments without the window.\n"
    "\n"
    "Commands:\n"
    "  ports                 the serial ports, virtual ones included\n"
    "  search [--verbose]    searches every port for known instruments; one line\n"
    "                        per instrument: port, kind, serial, role, name\n"
    "                        (--verbose: the full search report); a pump found\n"
    "                        is initialised: its plunger moves\n"
    "  status PORT           one status read of the instrument on PORT\n"
    "  set PORT PERCENT      an MFC setpoint, in percent of full scale (0-100),\n"
    "                        checked in the status read back\n"
    "  check FILE            checks a segment program file as the window loads\n"
    "                        it, prints its end time\n"
    "  fleet --mqtt HOST[:PORT] [--mqtt-user NAME --mqtt-password-file FILE]\n"
    "        [--mqtt-ca FILE] [--once]\n"
    "                        every rig on the lab's broker and its devices, redrawn\n"
    "                        as they change; --once prints the table once and fails\n"
    "                        when a rig is offline\n"
    "  --help                this text\n"
    "\n"
    "Exit codes: 0 success, 1 instrument failure or setpoint not taken, port in\n"
    "use, invalid program, broker not reached or a rig offline, 2 bad arguments.\n";

// Message boxes become lines on the error stream; questions are declined.
class ConsolePrompts final : public Prompts {
public:
    // Registered for exactly its own lifetime: the destructor clears the registration, so any
    // prompt asked after it ends finds none set.
    explicit ConsolePrompts(QTextStream& err)
        : err(err)
    {
        SetPrompts(this);
    }
    ~ConsolePrompts() override { SetPrompts(nullptr); }

    void ShowMessage(const QString& text) override { err << text << Qt::endl; }
    // Declining sends every question the shared code asks down its "no" path, since nobody at a
    // console can answer it.
    bool AskYesNo(const QString&) override { return false; }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    bool SaveFileName(const FileDialogRequest&, QString&) override { return false; }
    bool OpenFileName(const FileDialogRequest&, QString&) override { return false; }

private:
    QTextStream& err;
};

// Always prints one line per instrument found; the search's progress messages are printed only
// with --verbose.
class ConsoleSearchView final : public TDeviceSearchView {
public:
    ConsoleSearchView(QTextStream& out, bool verbose)
        : out(out)
        , verbose(verbose)
    {
    }

    void MM(const QString& message) override
    {
        if (verbose)
            out << message << Qt::endl;
    }

    void DeviceFound(const QString& port, const TDeviceInfo& known) override
    {
        // The one-line-per-instrument format that the help text describes for search.
        out << FoundDeviceLine(port, known) << Qt::endl;
    }

private:
    QTextStream& out;
    bool verbose;
};

// Exit code 2, with a hint line that points the user to the full usage.
TCliExit BadArguments(QTextStream& err, const QString& why)
{
    err << why << Qt::endl << "Try: tarvo-cli --help" << Qt::endl;
    return ceBadArguments;
}

TCliExit Ports(QTextStream& out)
{
    for (const QString& port : ListSerialPorts())
        out << port << Qt::endl;
    return ceSuccess;
}

// Succeeds when at least one instrument was found; otherwise it says so on the output stream and
// fails with exit code 1.
TCliExit Search(bool verbose, QTextStream& out)
{
    ConsoleSearchView view(out, verbose);
    if (SearchPorts(ListSerialPorts(), view) > 0)
        return ceSuccess;
    out << "No instruments found." << Qt::endl;
    return ceFailure;
}

// The controller is created inside `mfc`, which owns it, set to `port` at the Alicat baud rate;
// the returned pointer is valid only while `mfc` holds it.
TAlicatMFC* NewMFC(const QString& port, std::unique_ptr<TAlicatMFC>& mfc)
{
    mfc = std::make_unique<TAlicatMFC>();
    mfc->aPort.SetPort(port);
    mfc->aPort.SetBaudRate(AlicatBaudRate);
    return mfc.get();
}

// Tries the port as a mass flow controller first and then as a pump; the first one that answers
// decides the line printed.
TCliExit Status(const QString& port, QTextStream& out, QTextStream& err)
{
    std::unique_ptr<TAlicatMFC> mfc;
    TControllerReading reading;
    if (ReadController(*NewMFC(port, mfc), reading)) {
        out << port << " MFC: " << ControllerStatusText(reading) << Qt::endl;
        return ceSuccess;
    }
    TPSD4 pump;
    TSerialResponse reply;
    // The pump counts only when it connects, answers the query command and its reply carries an
    // empty status.
    if (pump.Connect(port) && pump.SendCommand(QStringLiteral("Q"), reply, true) && reply.Status.isEmpty()) {
        out << port << " pump: " << pump.StatusAsString() << Qt::endl;
        return ceSuccess;
    }
    // Neither kind answered, so the command fails with exit code 1.
    err << port << ": no instrument answered" << Qt::endl;
    return ceFailure;
}

// The setpoint is written and then read back, because an answer to the write alone does not show
// that the controller took it.
TCliExit Set(const QString& port, double percent, QTextStream& out, QTextStream& err)
{
    std::unique_ptr<TAlicatMFC> mfc;
    TAlicatData wish;
    wish.Setpoint_pct = percent;
    if (!NewMFC(port, mfc)->ApplySetpoint_pct(wish)) {
        err << port << ": the MFC did not answer" << Qt::endl;
        return ceFailure;
    }
    // Empty when the setpoint column matches; otherwise the text explains the mismatch.
    const QString notTaken = SetpointNotTaken(*mfc, percent);
    if (!notTaken.isEmpty()) {
        err << port << ": " << notTaken << Qt::endl;
        return ceFailure;
    }
    out << port << " setpoint " << FloatToStr(percent) << " %" << Qt::endl;
    return ceSuccess;
}

// No instrument is involved, so this command takes no port lock.
TCliExit Check(const QString& fileName, QTextStream& out, QTextStream& err)
{
    QString program;
    QString error;
    const ConsolePrompts prompts(err); // the validator's message goes to the error stream
    // The checks of the window's "Load Segment Program", with its messages.
    switch (LoadSegmentProgramFile(fileName, program, error)) {
    // These two outcomes leave their reason in `error`, which is printed here; sflInvalid has
    // already reported through the console prompts, so it only fails.
    case sflUnreadable:
    case sflDisordered:
        err << error << Qt::endl;
        return ceFailure;
    case sflInvalid:
        return ceFailure;
    // An empty program passes like a loaded one, and its end time is printed.
    case sflEmpty:
    case sflLoaded:
        break;
    }
    out << "End time: " << FloatToStr(ProgramEndTime(program)) << " min" << Qt::endl;
    return ceSuccess;
}

// Runs `command` while holding the port; refused when another user holds it.
template <typename Command>
TCliExit OnPort(const QString& port, QTextStream& err, Command command)
{
    // The lock is held until `command` returns, so no other user of the port can come between the
    // steps of the exchange; a refused lock prints the refusal text and exits with 1.
    TPortLock lock;
    QString refusal;
    if (!lock.Acquire(port, refusal)) {
        err << refusal << Qt::endl;
        return ceFailure;
    }
    return command();
}

} // namespace

// The C locale as default makes Qt's number formatting use "."; the device list is built only when
// empty, so repeated calls leave it as it is.
void PrepareCliCommands()
{
    QLocale::setDefault(QLocale::c());
    InitializeGasList();
    InitializeStandardFlowUnits();
    if (KnownDevices.isEmpty())
        BuildKnownDevices();
}

// Each command matches only with its exact argument count; a known command given the wrong
// arguments falls through to the final catch-all message.
TCliExit RunCliCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    if (arguments.isEmpty())
        return BadArguments(err, QStringLiteral("No command given."));
    const QString command = arguments.first();
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        out << HelpText;
        return ceSuccess;
    }
    if (command == QLatin1String("ports") && rest.isEmpty())
        return Ports(out);
    // search takes either nothing or exactly "--verbose"; any other extra argument is refused.
    if (command == QLatin1String("search") && (rest.isEmpty() || rest == QStringList{QStringLiteral("--verbose")}))
        return Search(!rest.isEmpty(), out);
    if (command == QLatin1String("status") && rest.size() == 1)
        return OnPort(rest[0], err, [&] { return Status(rest[0], out, err); });
    if (command == QLatin1String("set") && rest.size() == 2) {
        double percent = 0;
        // Parsing is dot-only, so "50,5" is a bad argument here rather than 50.5; both ends of the
        // range pass, so 0 and 100 are accepted.
        if (!TryStrToFloatDot(rest[1], percent) || percent < 0 || percent > 100)
            return BadArguments(err, QStringLiteral("The setpoint must be a number from 0 to 100: ") + rest[1]);
        return OnPort(rest[0], err, [&] { return Set(rest[0], percent, out, err); });
    }
    if (command == QLatin1String("check") && rest.size() == 1)
        return Check(rest[0], out, err);
    // fleet checks its own options, so the whole remaining list is passed on.
    if (command == QLatin1String("fleet"))
        return RunFleet(rest, out, err);
    return BadArguments(err, QStringLiteral("Unknown command or wrong arguments: ") + arguments.join(QLatin1Char(' ')));
}
