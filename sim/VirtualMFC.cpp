/*
 * Simulates a mass flow controller that answers text commands on a shared serial line. OnRequest
 * keeps only lines addressed to the unit letter; then, under the mutex, Answer parses the command
 * and hands it to a handler, most of which reply with a fresh status line. Flow is not ticked by a
 * timer. AdvanceFlow integrates the lag and the totaliser over the time since its previous call,
 * so every change to setpoint or hold calls it first. The setters inject settings and faults,
 * which the command handlers and StatusLine consume under the same mutex.
 */
#include "VirtualMFC.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr qint32 AlicatBaudRate = 19200;
constexpr char UnitLetter = 'A';
// Litres per mole at the instrument's standard conditions, 25 °C and 1 atm.
constexpr double StandardMolarVolume_l = 24.4654;
// Shown in the status line as psia, or after DCU 2 7 divided by PsiPerBar: 14.62 / 14.5038 ≈
// 1.008, printed +001.01.
constexpr double AmbientPressure_psia = 14.62;
constexpr double PsiPerBar = 14.5038;
// Only printed by FPF 2 7, with a minimum of one integer digit: +10.340.
constexpr double FullScalePressure_bar = 10.34;
// Centre of the temperature column, which StatusLine prints with ±0.02 of noise.
constexpr double GasTemperatureC = 21.89;
// Noise of the flow reading, fraction of full scale.
constexpr double FlowNoise = 0.0005;

// number is what a client sends with G and is the lookup key; label is what the status line
// prints.
struct Gas {
    int number;
    const char* label;
    double molarMass; // g/mol
};

constexpr std::array<Gas, 13> Gases{{
    {0, "Air", 28.96},   {1, "Ar", 39.95},    {2, "CH4", 16.043}, {3, "CO", 28.01},  {4, "CO2", 44.009},
    {5, "C2H6", 30.07},  {6, "H2", 2.016},    {7, "He", 4.0026},  {8, "N2", 28.014}, {9, "N2O", 44.013},
    {10, "Ne", 20.18},   {11, "O2", 31.998},  {12, "C3H8", 44.097},
}};

// Searches by gas number, not by position in the table, and returns nullptr for unknown numbers.
// The selected gas is only ever set to a number found here or to 8, so FullScaleOf and StatusLine
// dereference it without a check.
const Gas* FindGas(int number)
{
    const auto found = std::find_if(Gases.begin(), Gases.end(), [number](const Gas& g) { return g.number == number; });
    return found == Gases.end() ? nullptr : &*found;
}

// A signed number 7 characters wide with at least `minIntegerDigits`
// integer digits and as many decimals as fit: +014.62, -000.30, +064000,
// +1.1452.
QString Signed7(double value, int minIntegerDigits)
{
    const double magnitude = std::abs(value);
    // Integer digits come from the truncated magnitude, raised to the minimum; one character goes
    // to the sign and one to the point, and the rest are decimals. For 1.145045 with a minimum of
    // 3 this gives 3 integer digits and 7-1-3-1 = 2 decimals, so "1.15" is padded to "001.15". For
    // 64000 with a minimum of 1 it gives 5 digits and no decimals.
    const int integerDigits = std::max(minIntegerDigits, int(QString::number(qint64(magnitude)).size()));
    const int decimals = std::max(0, 7 - 1 - integerDigits - 1);
    const QString digits = QString::number(magnitude, 'f', decimals);
    // Zero-padding to six characters supplies the leading integer zeros; rightJustified does not
    // truncate, so a longer digit string widens the field instead.
    return (value < 0 ? QLatin1Char('-') : QLatin1Char('+')) + digits.rightJustified(6, QLatin1Char('0'));
}

QString Noisy(double value, double amplitude)
{
    // generateDouble lies in [0, 1), so the noise is uniform in [-amplitude, amplitude); the
    // result always has at least three integer digits.
    return Signed7(value + (QRandomGenerator::global()->generateDouble() * 2 - 1) * amplitude, 3);
}

// Status codes in the order a unit prints them.
const QStringList DeclaredCodeOrder{
    QStringLiteral("ADC"), QStringLiteral("OPL"), QStringLiteral("POV"), QStringLiteral("TOV"),
    QStringLiteral("VOV"), QStringLiteral("MOV"), QStringLiteral("TMF"), QStringLiteral("OVR"),
    QStringLiteral("HLD"), QStringLiteral("EXH"), QStringLiteral("LCK"),
};

QByteArray Line(const QString& text)
{
    // Every reply is Latin-1 text ending in a carriage return.
    return text.toLatin1() + '\r';
}

// The reply to any command the unit does not accept.
const QByteArray Unknown = "?\r";

} // namespace

VirtualMFC::VirtualMFC()
    : VirtualLine(AlicatBaudRate)
{
    // AdvanceFlow measures from here, so the first interval runs from construction.
    sinceFlowUpdate.start();
}

VirtualMFC::~VirtualMFC()
{
    Stop();
}

void VirtualMFC::SetSerialNumber(const QString& serial)
{
    const std::lock_guard lock(mutex);
    serialNumber = serial;
}

void VirtualMFC::SetFullScale_slpm(double slpm)
{
    const std::lock_guard lock(mutex);
    fullScale_slpm = slpm;
}

void VirtualMFC::SetFlowTimeConstantMS(int ms)
{
    const std::lock_guard lock(mutex);
    timeConstantMS = ms;
}

void VirtualMFC::SetTotalizer(bool present)
{
    const std::lock_guard lock(mutex);
    totalizerShown = present;
}

void VirtualMFC::SetStatusCodes(const QStringList& codes)
{
    const std::lock_guard lock(mutex);
    // Integrates the flow up to now under the old hold state before changing it. HLD in the list
    // becomes the held flag rather than a printed code, and such a hold keeps the flow in place. A
    // list without HLD releases any hold.
    AdvanceFlow();
    statusCodes = codes;
    held = statusCodes.removeAll(QStringLiteral("HLD")) > 0;
    heldClosed = false;
}

void VirtualMFC::HoldValveClosed()
{
    const std::lock_guard lock(mutex);
    // AdvanceFlow comes first for the same reason; from now on the flow decays toward zero.
    AdvanceFlow();
    held = true;
    heldClosed = true;
}

void VirtualMFC::SelectGasAtPanel(int number)
{
    const std::lock_guard lock(mutex);
    // Numbers missing from the gas table are ignored and nothing changes.
    if (FindGas(number))
        gas = number;
}

void VirtualMFC::RefuseGas(int number, GasRefusal how)
{
    const std::lock_guard lock(mutex);
    // Only one gas can be refused at a time; a later call replaces both values.
    refusedGas = number;
    gasRefusal = how;
}

void VirtualMFC::ZeroNextFullScales(int count)
{
    const std::lock_guard lock(mutex);
    // Counted down only by FPF queries in grams per minute.
    zeroFullScales = count;
}

void VirtualMFC::CorruptNextStatusLines(int count)
{
    const std::lock_guard lock(mutex);
    // Counted down by each status line printed.
    corruptLines = count;
}

double VirtualMFC::Setpoint_counts() const
{
    const std::lock_guard lock(mutex);
    // A setpoint fraction of 0.5 reads as 32000 counts.
    return setpoint * CountsFullScale;
}

double VirtualMFC::Flow_counts()
{
    const std::lock_guard lock(mutex);
    AdvanceFlow();
    return flow * CountsFullScale;
}

double VirtualMFC::TakePeakFlow_counts()
{
    const std::lock_guard lock(mutex);
    AdvanceFlow();
    // Returns the peak so far and restarts it from the present flow, so the next window begins at
    // the flow now rather than at zero.
    return std::exchange(peakFlow, flow) * CountsFullScale;
}

bool VirtualMFC::Held() const
{
    const std::lock_guard lock(mutex);
    return held;
}

int VirtualMFC::GasNumber() const
{
    const std::lock_guard lock(mutex);
    return gas;
}

double VirtualMFC::FullScale_gpm() const
{
    const std::lock_guard lock(mutex);
    return FullScaleOf(gas);
}

double VirtualMFC::FullScaleOf(int gasNumber) const
{
    // Takes no lock because its callers already hold the mutex. Grams per minute = slpm / molar
    // volume × molar mass, so 1 slpm of N2 is 1 / 24.4654 × 28.014 ≈ 1.145 g/min.
    return fullScale_slpm / StandardMolarVolume_l * FindGas(gasNumber)->molarMass;
}

void VirtualMFC::OnRequest(const QByteArray& line)
{
    // Several units may share a line: only requests for this unit get an
    // answer, and an empty line gets none.
    if (line.isEmpty() || QChar::toUpper(uint(line.at(0))) != uint(UnitLetter))
        return;
    // The unit letter is matched in either case and dropped before parsing. The lock is scoped to
    // the lambda, so Reply is called with the mutex already released.
    const QByteArray reply = [&] {
        const std::lock_guard lock(mutex);
        return Answer(QString::fromLatin1(line.mid(1)).trimmed());
    }();
    Reply(reply);
}

QByteArray VirtualMFC::Answer(const QString& command)
{
    // A bare unit letter is a status poll.
    if (command.isEmpty())
        return StatusLine();
    // The one command that is case-sensitive.
    if (command == QLatin1String("FACTORY RESTORE ALL")) {
        FactoryRestore();
        return Line(QStringLiteral("A Factory values have been restored."));
    }

    // Checked before uppercasing and splitting. An optional sign followed by digits is a setpoint
    // in counts: A32000 sets 0.5 of full scale, and A-5 is clamped to 0 in SetSetpoint.
    static const QRegularExpression countsSetpoint(QStringLiteral("^[+-]?\\d+$"));
    if (countsSetpoint.match(command).hasMatch())
        return SetSetpoint(command.toDouble() / CountsFullScale);

    const QStringList words = command.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The command is trimmed and not empty, so there is always a first word.
    const QString keyword = words.first();
    const QStringList arguments = words.mid(1);
    bool numeric = false;
    const double value = arguments.value(0).toDouble(&numeric);
    numeric = numeric && std::isfinite(value);

    if (keyword == QLatin1String("S") && numeric && arguments.size() == 1)
        return SetSetpoint(flowInCounts ? value / CountsFullScale : value / fullScale_slpm);
    if (keyword == QLatin1String("G") && arguments.size() == 1)
        return SelectGas(arguments.first());
    if (keyword == QLatin1String("HP") && arguments.isEmpty())
        return Hold(false);
    if (keyword == QLatin1String("HC") && arguments.isEmpty())
        return Hold(true);
    if (keyword == QLatin1String("C") && arguments.isEmpty())
        return CancelHold();
    // FullScale and DisplayUnit check the number of arguments themselves.
    if (keyword == QLatin1String("FPF"))
        return FullScale(arguments);
    if (keyword == QLatin1String("DCU"))
        return DisplayUnit(arguments);
    if (keyword == QLatin1String("LSS") && arguments.size() == 1
        && QStringList({QStringLiteral("S"), QStringLiteral("U"), QStringLiteral("A")}).contains(arguments.first())) {
        // A source of A makes SetSetpoint ignore serial setpoints; the reply echoes the letter.
        setpointSource = arguments.first().at(0);
        return Line(QStringLiteral("A ") + setpointSource);
    }
    if (keyword == QLatin1String("SPUE") && numeric && arguments.size() == 1) {
        // Only a single numeric argument is accepted; it is kept as uppercased text and echoed
        // back.
        powerUpSetpoint = arguments.first();
        return Line(QStringLiteral("A ") + powerUpSetpoint);
    }
    if (keyword == QLatin1String("??M5") && arguments.isEmpty())
        return Line(QStringLiteral("A  M05 Serial Number ") + serialNumber);
    return Unknown;
}

void VirtualMFC::AdvanceFlow()
{
    // restart returns the elapsed time and resets the clock, so each call integrates only the
    // interval since the previous one.
    const double seconds = sinceFlowUpdate.restart() / 1000.0;
    // First-order lag, where after time t the gap to the target shrinks by exp(-t/τ). With τ = 300
    // ms and 300 ms elapsed, approach ≈ 0.632, so a step from 0 to 0.5 reaches about 0.316. A time
    // constant below 1 ms counts as 1 ms.
    const double approach = 1.0 - std::exp(-seconds * 1000.0 / std::max(1, timeConstantMS));
    const double previous = flow;
    // A valve held in place keeps its flow; one held closed lets it die away.
    const double target = !held ? setpoint : heldClosed ? 0.0 : flow;
    flow += (target - flow) * approach;
    peakFlow = std::max(peakFlow, flow);
    // Trapezoid integration into standard litres; in that example (0 + 0.316)/2 × 1 slpm × 0.3 s /
    // 60 ≈ 0.00079 sl.
    totalizer_sl += (previous + flow) / 2 * fullScale_slpm * seconds / 60.0;
}

QByteArray VirtualMFC::StatusLine()
{
    // Brings flow and totaliser up to now before anything is printed.
    AdvanceFlow();
    const double pressure = pressureInBar ? AmbientPressure_psia / PsiPerBar : AmbientPressure_psia;
    const double flowScale = flowInCounts ? CountsFullScale : fullScale_slpm;
    QString temperature = Noisy(GasTemperatureC, 0.02);
    // Each printed line uses up one count, and the last character of the temperature becomes '?'.
    if (corruptLines > 0) {
        --corruptLines;
        temperature.back() = QLatin1Char('?'); // a digit lost on the line
    }
    // Columns are unit letter, pressure, temperature, volumetric flow, then mass flow and setpoint
    // in counts or slpm. Each flow column gets its own noise of 0.05% of its scale.
    QStringList columns{
        QString(QLatin1Char(UnitLetter)),
        Signed7(pressure, 3),
        temperature,
        Noisy(flow * fullScale_slpm, FlowNoise * fullScale_slpm), // volumetric, litres per minute
        Noisy(flow * flowScale, FlowNoise * flowScale),
        Signed7(setpoint * flowScale, 3),
    };
    if (totalizerShown)
        columns.append(Signed7(totalizer_sl, 3));
    // Right-justified to six characters, so N2 prints as four spaces followed by N2.
    columns.append(QString::fromLatin1(FindGas(gas)->label).rightJustified(6));
    // HLD prints whenever the valve is held, whether the hold came from HP/HC, HoldValveClosed or
    // SetStatusCodes. Codes outside the declared order follow in the order they were given.
    for (const QString& code : DeclaredCodeOrder) {
        if (statusCodes.contains(code) || (code == QLatin1String("HLD") && held))
            columns.append(code);
    }
    for (const QString& code : statusCodes) {
        if (!DeclaredCodeOrder.contains(code))
            columns.append(code);
    }
    const QString text = columns.join(QLatin1Char(' '));
    return Line(text);
}

QByteArray VirtualMFC::SetSetpoint(double fraction)
{
    // A held valve, or setpoints taken from the analog input, leave serial
    // setpoints without effect; the unit still answers with its status.
    if (!held && setpointSource != QLatin1Char('A')) {
        // Integrating first closes the previous interval under the old setpoint. Out-of-range
        // fractions are clamped: A70000 gives 1.09, which becomes 1.
        AdvanceFlow();
        setpoint = std::clamp(fraction, 0.0, 1.0);
    }
    return StatusLine();
}

QByteArray VirtualMFC::SelectGas(const QString& argument)
{
    bool numeric = false;
    const int number = argument.toInt(&numeric);
    // Non-numbers and numbers missing from the table get "?".
    if (!numeric || !FindGas(number))
        return Unknown;
    // In Unknown mode the refused gas gets "?". In KeepsItsGas mode the status line comes back
    // still showing the previous gas. With None the refusal has no effect.
    if (number == refusedGas && gasRefusal == GasRefusal::Unknown)
        return Unknown;
    if (number != refusedGas || gasRefusal == GasRefusal::None)
        gas = number;
    return StatusLine();
}

QByteArray VirtualMFC::Hold(bool closed)
{
    // HP holds the flow where it is and HC lets it decay to zero; integrating first closes the
    // interval under the old target.
    AdvanceFlow();
    held = true;
    heldClosed = closed;
    return StatusLine();
}

QByteArray VirtualMFC::CancelHold()
{
    // After release the flow heads back toward the last accepted setpoint, which holds never
    // change.
    AdvanceFlow();
    held = false;
    heldClosed = false;
    return StatusLine();
}

QByteArray VirtualMFC::FullScale(const QStringList& arguments)
{
    if (arguments.size() != 2)
        return Unknown;
    const QString statistic = arguments[0];
    const QString unit = arguments[1];
    // 37 and 5 both name the flow statistic.
    const bool flowStatistic = statistic == QLatin1String("37") || statistic == QLatin1String("5");
    // Unit 67 asks for grams per minute of the selected gas.
    if (flowStatistic && unit == QLatin1String("67")) {
        // Three integer digits and two decimals, as a real unit prints it: a
        // small unit's full scale loses most of its digits (0.06 g/m).
        const double value = zeroFullScales > 0 ? 0.0 : FullScaleOf(gas);
        // Counts down toward zero and never goes below it.
        zeroFullScales = std::max(0, zeroFullScales - 1);
        return Line(QStringLiteral("A %1 67 g/m").arg(Signed7(value, 3)));
    }
    if (flowStatistic && unit == QLatin1String("62"))
        return Line(QStringLiteral("A %1 62 count").arg(Signed7(CountsFullScale, 1)));
    if (flowStatistic && unit == QLatin1String("7"))
        return Line(QStringLiteral("A %1 7 SLPM").arg(Signed7(fullScale_slpm, 3)));
    if (statistic == QLatin1String("2") && unit == QLatin1String("7"))
        return Line(QStringLiteral("A %1 7 bar").arg(Signed7(FullScalePressure_bar, 1)));
    return Unknown;
}

QByteArray VirtualMFC::DisplayUnit(const QStringList& arguments)
{
    const QString statistic = arguments.value(0);
    const bool flowStatistic = statistic == QLatin1String("37") || statistic == QLatin1String("5");
    // The statistic alone asks for the unit it reads in: standard litres a
    // minute until it is set to counts.
    if (arguments.size() == 1 && flowStatistic)
        return Line(flowInCounts ? QStringLiteral("A 62 count") : QStringLiteral("A 7 SLPM"));
    if (arguments.size() != 2)
        return Unknown;
    const QString unit = arguments[1];
    // Switching to counts changes how S is read and the flow and setpoint columns of the status
    // line; only FACTORY RESTORE ALL switches back.
    if (flowStatistic && unit == QLatin1String("62")) {
        flowInCounts = true;
        return Line(QStringLiteral("A 62 count"));
    }
    if (statistic == QLatin1String("2") && unit == QLatin1String("7")) {
        // Likewise undone only by FACTORY RESTORE ALL.
        pressureInBar = true;
        return Line(QStringLiteral("A 7 barA"));
    }
    return Unknown;
}

void VirtualMFC::FactoryRestore()
{
    // Returns to gas 8 (N2), a zero setpoint, default units and the default setpoint source. Hold
    // state, flow, totaliser and the test settings are left as they are.
    gas = 8;
    setpoint = 0;
    flowInCounts = false;
    pressureInBar = false;
    setpointSource = QLatin1Char('S');
    powerUpSetpoint = QStringLiteral("0");
}
