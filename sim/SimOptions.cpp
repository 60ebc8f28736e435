/*
 * Turns the simulator's command line into a SimCommand that refuses with a reason, shows help, or
 * runs with filled-in SimOptions. The first port and the fault may each be given only once, while
 * --mfc and --pump may repeat and become SimInstruments in the order they were written. With no
 * instrument given, the prototype set is served instead. A last check makes sure one port per
 * instrument, counted up from the first port, stays within the highest port number.
 */
#include "sim/SimOptions.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

// COM1 to COM256, the names Windows hands out for serial ports.
constexpr int HighestPortNumber = 256;
// The largest range mass flow controllers of this family are built for; the
// status line's 7-character numbers stay aligned up to it.
constexpr double LargestFullScale_slpm = 5000;

// The serial ends at the first ':', since the serial's class has no colon: "A-1:0.5" gives serial
// "A-1" at 0.5 slpm, while "A:1:2" leaves "1:2" as the full scale and fails as a number.
std::optional<SimInstrument> ParseMFC(const QString& text, QString& error)
{
    static const QRegularExpression form(QStringLiteral("^([A-Za-z0-9-]+):(.+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        error = QStringLiteral("--mfc %1: expected SERIAL:FULLSCALE_SLPM, the serial of letters, digits and '-'")
                    .arg(text);
        return std::nullopt;
    }
    bool numeric = false;
    const double fullScale = match.captured(2).toDouble(&numeric);
    // The isfinite test refuses any infinite or NaN value the text conversion yields; 0 is
    // refused, 5000 is accepted and 5000.1 is refused.
    if (!numeric || !std::isfinite(fullScale) || fullScale <= 0 || fullScale > LargestFullScale_slpm) {
        error = QStringLiteral("--mfc %1: the full scale must be a number of slpm above 0 and at most %2")
                    .arg(text)
                    .arg(LargestFullScale_slpm);
        return std::nullopt;
    }
    return SimInstrument{SimInstrument::Kind::MFC, match.captured(1), fullScale};
}

// The pump keeps its number as two plunger positions, the first four digits
// and the rest, and the program reads them back as numbers: each part must
// start with a non-zero digit to survive the round trip. What follows a '-'
// (as in the known-device table's 2020465-PS019015362) is not kept.
std::optional<SimInstrument> ParsePump(const QString& text, QString& error)
{
    // "2020465" matches as the parts 2020 and 465; "20200465" fails because its fifth digit is 0,
    // which the second part would lose when read back as a number.
    static const QRegularExpression form(QStringLiteral("^([1-9]\\d{3}[1-9]\\d{0,3})(-.*)?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        error = QStringLiteral("--pump %1: the serial must start with 5 to 8 digits, the first and the fifth not 0,"
                               " optionally followed by '-' and anything")
                    .arg(text);
        return std::nullopt;
    }
    // Only the digits are kept as the serial, and a pump has no full scale, so it is 0.
    return SimInstrument{SimInstrument::Kind::Pump, match.captured(1), 0};
}

// Names are matched exactly and case-sensitively; LineFault::None has no name here, so it comes
// only from the options' default.
std::optional<LineFault> ParseFault(const QString& name)
{
    if (name == QLatin1String("silent"))
        return LineFault::Silent;
    if (name == QLatin1String("garbled"))
        return LineFault::Garbled;
    if (name == QLatin1String("slow"))
        return LineFault::Slow;
    if (name == QLatin1String("split"))
        return LineFault::Split;
    return std::nullopt;
}

// A refusal carries empty options and the reason as its text.
SimCommand Refuse(const QString& reason)
{
    return SimCommand{SimCommand::Action::Refuse, {}, reason};
}

} // namespace

QList<SimInstrument> PrototypeInstruments()
{
    // The pump's 0 follows ParsePump's convention of no full scale.
    return {
        {SimInstrument::Kind::MFC, QStringLiteral("432389"), 0.05},
        {SimInstrument::Kind::MFC, QStringLiteral("432390"), 0.5},
        {SimInstrument::Kind::Pump, QStringLiteral("2020465"), 0},
    };
}

SimCommand ParseSimCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves virtual mass flow controllers and syringe pumps on pseudo-terminals, registered as "
                       "COM ports in the virtual port folder, until interrupted. Without --mfc or --pump it serves "
                       "the prototype installation: MFC 432389 (0.05 slpm), MFC 432390 (0.5 slpm) and pump 2020465."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption firstPort(QStringLiteral("first-port"),
                                       QStringLiteral("Number of the first COM port (default 6)."),
                                       QStringLiteral("N"));
    const QCommandLineOption mfc(QStringLiteral("mfc"),
                                 QStringLiteral("Adds a mass flow controller with this serial and full scale in slpm."),
                                 QStringLiteral("SERIAL:FULLSCALE_SLPM"));
    const QCommandLineOption pump(QStringLiteral("pump"), QStringLiteral("Adds a syringe pump with this serial."),
                                  QStringLiteral("SERIAL"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Every instrument shows this fault: silent, garbled, slow or split"
                                                  " (each reply in two pieces with a pause between them)."),
                                   QStringLiteral("NAME"));
    parser.addOptions({help, firstPort, mfc, pump, fault});

    // Parse errors are checked before help, and help before stray arguments, so "--help extra"
    // still shows the help text.
    if (!parser.parse(arguments))
        return Refuse(parser.errorText());
    if (parser.isSet(help))
        return SimCommand{SimCommand::Action::ShowHelp, {}, parser.helpText()};
    if (!parser.positionalArguments().isEmpty())
        return Refuse(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));

    SimOptions options;
    if (parser.isSet(firstPort)) {
        const QStringList values = parser.values(firstPort);
        bool numeric = false;
        // The last value is converted first, but the check below refuses both a repeated option
        // and a bad number, so "--first-port 6 --first-port 7" is refused.
        options.firstPort = values.last().toInt(&numeric);
        if (values.size() > 1 || !numeric || options.firstPort < 1 || options.firstPort > HighestPortNumber)
            return Refuse(
                QStringLiteral("--first-port takes one whole number from 1 to %1, given once").arg(HighestPortNumber));
    }
    if (parser.isSet(fault)) {
        const QStringList values = parser.values(fault);
        // A repeated --fault is refused even when every value names a valid fault.
        const std::optional<LineFault> mode = ParseFault(values.last());
        if (values.size() > 1 || !mode)
            return Refuse(QStringLiteral("--fault takes one name, given once: silent, garbled, slow or split"));
        options.fault = *mode;
    }

    // The instruments in the order given, MFCs and pumps mixed: the parser
    // keeps each option's values in order and the names of all in order.
    const QStringList mfcValues = parser.values(mfc);
    const QStringList pumpValues = parser.values(pump);
    qsizetype nextMFC = 0;
    qsizetype nextPump = 0;
    // Each occurrence of an option appears in the names, so "--pump 2020465 --mfc A:1 --pump
    // 30301" yields pump, mfc, pump; each counter steps through its own option's values.
    for (const QString& name : parser.optionNames()) {
        QString error;
        std::optional<SimInstrument> instrument;
        // Only the first name of each option is compared; the help, first-port and fault names
        // fall through to continue.
        if (name == mfc.names().first())
            instrument = ParseMFC(mfcValues.at(nextMFC++), error);
        else if (name == pump.names().first())
            instrument = ParsePump(pumpValues.at(nextPump++), error);
        else
            continue;
        // The first bad instrument refuses the whole command, with that instrument's message.
        if (!instrument)
            return Refuse(error);
        options.instruments.append(*instrument);
    }
    if (options.instruments.isEmpty())
        options.instruments = PrototypeInstruments();
    // With --first-port 250, seven instruments reach 256 and pass, but eight would need 257 and
    // are refused.
    if (options.firstPort + options.instruments.size() - 1 > HighestPortNumber)
        return Refuse(QStringLiteral("--first-port %1 leaves no room for %2 instruments below COM%3")
                          .arg(options.firstPort)
                          .arg(options.instruments.size())
                          .arg(HighestPortNumber + 1));
    // A run carries the options and an empty text.
    return SimCommand{SimCommand::Action::Run, options, {}};
}
