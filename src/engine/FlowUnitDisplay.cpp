/*
 * Builds what a flow field shows for a device: its full scale and the flows that a program segment
 * percent and a direct setpoint percent stand for, in the operator's unit. For a pump it works out
 * the command each percent needs and shows the desired rate against the achievable one, with the
 * relative error. For a gas device it converts the ml/min full scale into the user unit and passes
 * each percent through the same conversion. FormatDigitGroups puts a space between each group of
 * three digits on both sides of the decimal point.
 */
#include "engine/FlowUnitDisplay.h"

#include "devices/DeviceInfo.h"
#include "gas/FlowUnits.h"
#include "pump/PumpSpeeds.h"
#include "base/TextHelpers.h"

namespace {

// With fromLeft the groups count from the first digit, so a fraction of "1234567" becomes "123 456
// 7". Otherwise they count from the end, so a whole part of "1234567" becomes "1 234 567".
QString Grouped(const QString& digits, bool fromLeft)
{
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const qsizetype position = fromLeft ? i : digits.size() - i;
        if (i > 0 && position % 3 == 0)
            text += QLatin1Char(' ');
        text += digits.at(i);
    }
    return text;
}

// "### ##0.### ### ###"
QString FormatFlow(double value)
{
    // Rounds to FlowShownDigits significant digits first, then allows up to 9 decimals, with the
    // whole part grouped.
    return FormatDigitGroups(RoundSignificant(value, FlowShownDigits), 9, true);
}

bool ConvertFlow(const TGasFlowDetails& from, TGasFlowDetails& to)
{
    // The conversion's error and report texts are dropped; only whether it succeeded is passed on.
    QString errors, report;
    return ConvertGasFlow(from, to, errors, report);
}

QString PumpResult(TPumpSpeedDetails& details, const TDeviceInfo& device, double flowPercent)
{
    // The percent of the maximum µl/min, times 1000, goes into the desired field: 25 % of 200
    // µl/min stores 50000. For display the achieved value is divided by 1000 and by the fluid
    // density.
    details.DesiredDispense_ugpm = flowPercent / 100 * device.MaxFlow_ulpm * 1000;
    CalculatePumpCommand(details);
    QString text = QStringLiteral("Desired/Achievable || ") + FormatDigitGroups(details.DesiredDispense_ugpm / 1000, 6, false)
                 + QStringLiteral(" / ")
                 + FormatDigitGroups(details.AchievedDispense_ugpm / 1000 / details.FluidDensity, 6, false)
                 + QStringLiteral(" || ") + device.FlowUnitUser.Name + QStringLiteral(" || Relative error:")
                 + FormatDigitGroups(details.Error_pct, 3, false) + QStringLiteral(" %");
    return text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

} // namespace

QString FormatDigitGroups(double value, int maxDecimals, bool groupInteger)
{
    const QString plain = FormatFloatDecimals(value, 0, maxDecimals);
    // The sign is split off before grouping so that "-" never counts as a digit: a plain
    // -1234567.891 becomes "-1 234 567.891" when the whole part is grouped.
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const QString digits = negative ? plain.mid(1) : plain;
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? digits : digits.left(point);
    QString text = groupInteger ? Grouped(whole, false) : whole;
    if (point >= 0)
        text += QLatin1Char('.') + Grouped(digits.mid(point + 1), true);
    return negative ? QLatin1Char('-') + text : text;
}

TFlowUnitDisplay FlowUnitDisplay(const TDeviceInfo& device, double segmentFlowPercent, double directFlowPercent)
{
    TFlowUnitDisplay display;
    if (!DosesGas(device.DevType)) {
        display.Valid = true;
        display.MaxFlow = device.MaxFlow_ulpm;
        display.UnitName = device.FlowUnitUser.Name;
        TPumpSpeedDetails details;
        details.Init();
        details.SyringeVolume_ul = device.SyringeSizeuL;
        // One details record serves both percents, so each command is copied out before the next
        // PumpResult call overwrites it.
        display.SegmentResult = PumpResult(details, device, segmentFlowPercent);
        display.SegmentCommand = details.Command;
        display.DirectResult = PumpResult(details, device, directFlowPercent);
        display.DirectCommand = details.Command;
        return display;
    }

    TGasFlowDetails fullScale = FlowUnitMillilitresPerMinute;
    const double fullScaleMlMin = MaxFlowInUnit(device.FlowUnitDevice);
    fullScale.GasFlowValue = fullScaleMlMin;
    // The full scale takes the user unit's molar mass, so both sides of each conversion use the
    // same gas.
    fullScale.GasMolarMass = device.FlowUnitUser.GasMolarMass;
    TGasFlowDetails user = device.FlowUnitUser;
    // A failed conversion returns before Valid is set.
    if (!ConvertFlow(fullScale, user))
        return display;
    display.Valid = true;
    display.MaxFlow = user.GasFlowValue;
    display.UnitName = user.Name;

    const auto result = [&](double percent) {
        TGasFlowDetails flow = fullScale;
        // Each percent scales the ml/min full scale before converting: 25 % of 1000 ml/min
        // converts 250 ml/min. A failed conversion shows an empty text.
        flow.GasFlowValue = fullScaleMlMin * percent / 100;
        TGasFlowDetails converted = device.FlowUnitUser;
        return ConvertFlow(flow, converted) ? FormatFlow(converted.GasFlowValue) + QLatin1Char(' ') + converted.Name
                                            : QString();
    };
    display.SegmentResult = result(segmentFlowPercent);
    display.DirectResult = result(directFlowPercent);
    return display;
}
