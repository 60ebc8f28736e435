/*
 * Turns a mixture recipe into a mixture of gas items, text reports, and segments added to each
 * device's program. Each recipe line gives a port, a setpoint in percent and an optional segment
 * type. ParseRecipe runs each non-blank line through ParseRecipeLine, which checks the line, finds
 * the device's configured gas and works out its mass flow by the MFC or the pump branch.
 * EvaluateRecipe flattens the parsed mixture to elemental components and builds the reports.
 * AddRecipeSegments reads the same lines again, relying on RecipeValid from an earlier parse, and
 * stores each device with its new segment.
 */
#include "engine/MixtureRecipe.h"

#include "base/Errors.h"
#include "base/Prompts.h"
#include "base/TextHelpers.h"
#include "devices/DeviceRegistry.h"
#include "engine/PumpDispense.h"
#include "gas/FlowUnits.h"
#include "gas/GasList.h"
#include "gas/MixtureReports.h"
#include "segments/SegmentRows.h"

namespace {

// Every summary and error line ends with this CR LF pair.
const QString LineEnd = QStringLiteral("\r\n");

bool IsRecipeCharacter(QChar ch)
{
    const char16_t c = ch.unicode();
    // Only blank, dot, ASCII digits and letters pass, so a minus sign, comma or tab anywhere on a
    // line ends the parse.
    return c == ' ' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Operators write ports as they like ("com6", "ttyusb0"): neither side's
// case counts.
bool GetRecipeDevice(const QString& port, TDeviceInfo& device)
{
    // The first match in registry order wins, so a later device sharing the same port is never
    // found.
    const QString wanted = TrimControl(port);
    for (const TDeviceInfo& candidate : std::as_const(DevicesLocal)) {
        if (TrimControl(candidate.COMPort).compare(wanted, Qt::CaseInsensitive) == 0) {
            device = candidate;
            return true;
        }
    }
    return false;
}

// A line's items: trimmed, then split at every single blank.
QStringList RecipeItems(const QString& line)
{
    // Because the split is at single blanks, two blanks in a row make an empty item: "COM6 50  R"
    // gives four items and is refused for having more than three.
    return TrimControl(line).split(QLatin1Char(' '));
}

void AddMFCLine(const TDeviceInfo& device, double setpoint, TGasItem& item, QString& summary, QString& errors)
{
    TGasFlowDetails deviceUnit = device.FlowUnitDevice;
    // The device's full scale in its own unit is the base of both conversions below, so each
    // result is a full scale until it is multiplied by setpoint/100. For example, a full scale of
    // 0.5 g/min at setpoint 40 gives 0.2 g/min.
    deviceUnit.GasFlowValue = MaxFlowInUnit(deviceUnit);
    deviceUnit.GasMolarMass = item.GetMolarMass();
    QString conversionErrors;
    QString report;
    TGasFlowDetails grams;
    SetGramsPerMinute(grams);
    // If the g/min conversion fails, only errors is set and MassFlow_gmin keeps the value Init
    // gave it; ParseRecipe then drops the line.
    if (ConvertGasFlow(deviceUnit, grams, conversionErrors, report))
        item.MassFlow_gmin = grams.GasFlowValue * setpoint / 100;
    else
        errors = QStringLiteral("Failed to convert gas flow to g/min");
    TGasFlowDetails userUnit = device.FlowUnitUser;
    // A failure here replaces any message from the g/min conversion, so only the later message is
    // kept.
    if (ConvertGasFlow(deviceUnit, userUnit, conversionErrors, report))
        userUnit.GasFlowValue = userUnit.GasFlowValue * setpoint / 100;
    else
        errors = QStringLiteral("Failed to convert gas flow to user unit: ") + userUnit.Name;
    summary = QStringLiteral("P:") + device.COMPort + QStringLiteral(", G:") + item.NameShort + QStringLiteral(", FU:")
            + FormatFloatDecimals(userUnit.GasFlowValue, 3, 3) + u' ' + userUnit.Name + QStringLiteral(", FD:")
            + FormatFloatDecimals(deviceUnit.GasFlowValue * setpoint / 100, 3, 3) + u' ' + deviceUnit.Name
            + QStringLiteral(", FM:") + FormatFloatDecimals(item.MassFlow_gmin, 6, 6) + QStringLiteral(" g/min")
            + LineEnd;
}

void AddPumpLine(const TDeviceInfo& device, double setpoint, TGasItem& item, QString& summary)
{
    // The mass flow is what the command for this percentage achieves. Dividing µg/min by 1000 and
    // by a density in g/ml gives the µl/min shown. The temperature is printed but enters no
    // calculation.
    const TPumpSpeedDetails pump = PumpDispenseAt(device, setpoint);
    item.MassFlow_gmin = PumpMassFlow_gmin(pump);
    summary = QStringLiteral("P:") + device.COMPort + QStringLiteral(", G:") + item.NameShort
            + QStringLiteral(", Flow(vol):") + FormatFloatDecimals(pump.AchievedDispense_ugpm / 1000 / pump.FluidDensity, 0, 6)
            + QStringLiteral(" µl/min, Flow(mass):") + FormatFloatDecimals(item.MassFlow_gmin, 0, 6)
            + QStringLiteral(" g/min, Temp(No effect):") + FloatToStr(device.FluidTemperatureC) + QStringLiteral("ºC")
            + LineEnd;
}

// One line of the recipe; false with Errors set on a problem that ends the parse.
bool ParseRecipeLine(const QString& line, int lineNumber, QString& summary, TGasItem& item, QString& errors)
{
    const QString number = QString::number(lineNumber);
    // The raw line is checked before any trimming, and the first offending character is named in
    // the message.
    for (QChar ch : line) {
        if (!IsRecipeCharacter(ch)) {
            errors = QStringLiteral("Illegal character '") + ch + QStringLiteral("' on line: ") + number + LineEnd;
            return false;
        }
    }
    const QStringList items = RecipeItems(line);
    // Two items give a step segment and three name its type; a port alone is refused.
    if (items.size() < 2 || items.size() > 3) {
        errors = QStringLiteral("Recipe has less than 2 or more than 3 items on line: ") + number + LineEnd
               + QStringLiteral(" => Unable to determine meaning") + LineEnd;
        return false;
    }
    TDeviceInfo device;
    if (!GetRecipeDevice(items.at(0), device)) {
        errors = QStringLiteral("No device on port: ") + items.at(0) + LineEnd;
        return false;
    }
    double setpoint = 0;
    // Text the conversion cannot read is turned into a message instead of escaping the parse.
    try {
        setpoint = StrToFloatLenient(items.at(1));
    } catch (const EConvertError&) {
        errors = QStringLiteral("Cannot convert '") + items.at(1) + QStringLiteral("' to a number") + LineEnd;
        return false;
    }
    // The bounds are inclusive: 0 and 100 pass, 100.5 does not.
    if (setpoint < 0 || setpoint > 100) {
        errors = QStringLiteral("Invalid setpoint on line ") + number + LineEnd;
        return false;
    }
    if (items.size() == 3) {
        // Only the first letter counts, in either case, so "r", "s" and "Ramp" all pass.
        const QChar type = items.at(2).isEmpty() ? QChar() : items.at(2).at(0).toUpper();
        if (type != u'S' && type != u'R') {
            errors = QStringLiteral("Invalid segment type on line ") + number + QStringLiteral(" (use S or R)") + LineEnd;
            return false;
        }
    }
    // The gas is the one configured on the device; the recipe cannot name another.
    if (!TryGetGas_ID(device.FluidID, item)) {
        errors = QStringLiteral("GasID on ") + device.COMPort + QStringLiteral(" matches no known gas, device not configured?")
               + LineEnd;
        return false;
    }
    // Devices that dose gas take the MFC path; every other device type is treated as a pump.
    if (DosesGas(device.DevType))
        AddMFCLine(device, setpoint, item, summary, errors);
    else
        AddPumpLine(device, setpoint, item, summary);
    return true;
}

} // namespace

TVecArr MixtureConditions()
{
    // Five pairs, each with normal pressure in bar absolute as its second value, doubled in the
    // fourth pair; the reports use them in this order.
    constexpr double NormalBarA = 1.01325;
    return {{0, NormalBarA}, {21, NormalBarA}, {25, NormalBarA}, {25, 2 * NormalBarA}, {150, NormalBarA}};
}

bool ParseRecipe(const QString& Recipe, QString& Summary, TGasItem& Mixture, QString& Errors)
{
    const QStringList lines = ProgramLines(Recipe);
    for (int index = 0; index < lines.size(); ++index) {
        const QString& line = lines.at(index);
        // Blank lines are skipped but still counted, so messages give line numbers as the operator
        // sees them.
        if (TrimControl(line).isEmpty())
            continue;
        TGasItem item;
        item.Init();
        QString lineSummary;
        // A refused line stops the loop with Errors already set.
        if (!ParseRecipeLine(line, index + 1, lineSummary, item, Errors))
            break;
        // A line can return true with Errors set when a flow conversion failed. It is then not
        // added, and since Errors stays set, no later line is added either, though the loop goes
        // on.
        if (Errors.isEmpty()) {
            Summary += lineSummary;
            // Component masses are filled in before the item joins the mixture.
            PopulateComponentMasses(item);
            Mixture.Components.append(item);
        }
    }
    return Errors.isEmpty();
}

QString EvaluateRecipe(const QString& Recipe, const QString& MixtureName, bool& Valid)
{
    TGasItem mixture;
    mixture.Init();
    mixture.NameShort = MixtureName;
    QString summary;
    QString errors;
    // Valid is false only for a parse problem; an empty recipe still leaves it true and returns
    // the hint below.
    Valid = ParseRecipe(Recipe, summary, mixture, errors);
    if (!Valid)
        return errors;
    // Said here rather than in a box: the recipe passes through these states
    // while it is typed.
    if (mixture.Components.isEmpty())
        return QStringLiteral("Empty recipe: one line per device, its port and its setpoint in %, e.g. COM6 50")
             + LineEnd;

    // The copy's components are cleared and refilled with the elemental breakdown. Partial
    // pressures and volumetric flows come from this flat copy, while the inputs and components
    // reports use the mixture as parsed.
    TGasItem flat = mixture.Clone(false);
    flat.Components.clear();
    AppendElementalComponents(mixture, flat);
    PopulatePartialPressures(flat);
    // Without any flow nothing marks the flattened mixture normalised.
    const bool flows = flat.ComponentsNormalized;
    QString text = QStringLiteral("Mixture: '") + MixtureName + u'\'' + LineEnd + LineEnd;
    if (!flows)
        text += QStringLiteral("  No flow at all: every setpoint is 0, so there is no mixture; the partial pressures "
                               "are those of each gas alone.")
              + LineEnd + LineEnd;
    text += MixtureInputsReport(mixture) + QStringLiteral("  Components:") + LineEnd + MixtureComponentsReport(mixture)
          + QStringLiteral("  Partial pressures:") + LineEnd + PartialPressuresReport(flat)
          + QStringLiteral("  Volumetric flows, ml/min:") + LineEnd + VolumetricFlowsReport(flat, MixtureConditions());
    // Humidity is reported only when something flows and the flat mixture holds a fluid.
    if (flows && flat.GetHasFluid())
        text += QStringLiteral("  Mixture has fluid:") + LineEnd + HumidityReport(flat, MixtureConditions());
    return text;
}

void AddRecipeSegments(const QString& Recipe, bool RecipeValid, double Minutes, const QString& Note,
                       TMixtureRecipeView& view)
{
    if (!RecipeValid) {
        ShowMessage(QStringLiteral("Cannot add invalid recipe"));
        return;
    }
    // The time text is formatted once and shared by every line's segment.
    const QString time = SegmentNumberText(Minutes);
    const QString note = SanitizeNote(Note);
    // Lines are read again here, so a line whose port has no device, or whose setpoint cannot be
    // read, is skipped without a message.
    for (const QString& line : ProgramLines(Recipe)) {
        // Trimmed as the parser trims it, so every line it accepted is added.
        const QStringList items = RecipeItems(line);
        TDeviceInfo device;
        double setpoint = 0;
        if (items.size() < 2 || !GetRecipeDevice(items.at(0), device)
            || !TryStrToFloatLenient(items.at(1), setpoint)) // read as the parser reads it
            continue;
        view.MM(QStringLiteral("Segment Program Modify for Device: ") + device.COMPort);
        // Only the exact "R" ramps: "Ramp" or "Rapid" pass the parser and step.
        const bool ramp = items.size() == 3 && items.at(2).toUpper() == QLatin1String("R");
        const QString segment = time + u' ' + SegmentNumberText(setpoint) + u' '
                              + (ramp ? QStringLiteral("Ramp") : QStringLiteral("Step")) + u' ' + note;
        view.MM(QStringLiteral("Try adding: ") + segment);
        // The segment goes into a copy of the program, which is validated before anything is
        // stored. An invalid result ends the adding, while devices from earlier lines keep their
        // new segments.
        QString program = device.SegmentProgram;
        InsertSegmentLine(program, TrimControl(segment));
        if (!ValidateSegmentProgram(program))
            return;
        view.MM(QStringLiteral("Resulting segment program: ") + LineEnd + program);
        // Only a validated program is written back. A failed store also ends the adding, after
        // earlier devices were already stored.
        device.SegmentProgram = program;
        if (!StoreDevice(device)) {
            ShowMessage(QStringLiteral("Saving device configuration failed"));
            return;
        }
        view.RefreshDevice(device);
    }
}
