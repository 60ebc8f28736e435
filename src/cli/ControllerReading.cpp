/*
 * Turns a controller's status read and unit queries into one line of text for tarvo-cli, and
 * judges after a setpoint write whether the controller's setpoint column shows that setpoint.
 * ReadController gathers the status and both units, and ControllerStatusText formats them through
 * ValueText and CodesText. SetpointNotTaken rereads the status and the setpoint unit itself, then
 * compares against a tolerance that depends on whether the unit is counts or an engineering unit.
 */
#include "cli/ControllerReading.h"

#include "base/TextHelpers.h"

#include <cmath>

namespace {

QString ValueText(double value, const TAlicatUnit& unit)
{
    const QString number = FloatToStr(value);
    // Counts also show their share of full scale with one decimal, so half of
    // AlicatCountsFullScale prints as 50.0 %.
    if (unit.IsCounts())
        return number + QStringLiteral(" counts (") + FormatFloatDecimals(value * 100 / AlicatCountsFullScale, 1, 1)
             + QStringLiteral(" %)");
    // Code 0 means the controller did not report a unit, so no label is shown.
    if (unit.Code == 0)
        return number + QStringLiteral(" (unit not reported)");
    return number + u' ' + unit.Label;
}

QString CodesText(TAlicatErrors codes)
{
    QStringList names;
    // Bits are walked in index order, so names appear in enum order; when no bit is set the text
    // reads "none".
    for (int bit = 0; bit < AlicatErrorCount; ++bit) {
        if (codes.Contains(TAlicatError(bit)))
            names.append(AlicatErrorName(TAlicatError(bit)));
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(u' ');
}

} // namespace

bool ReadController(TAlicatMFC& mfc, TControllerReading& reading)
{
    if (!mfc.ReadStatus(reading.Status))
        return false;
    // A failed unit query does not fail the read; that unit then keeps Code 0 and prints as "unit
    // not reported".
    mfc.ReadUnit(AlicatMassFlowStatistic, reading.FlowUnit);
    mfc.ReadUnit(AlicatSetpointStatistic, reading.SetpointUnit);
    return true;
}

QString ControllerStatusText(const TControllerReading& reading)
{
    const TAlicatData& status = reading.Status;
    return QStringLiteral("flow ") + ValueText(status.FlowRate_mass, reading.FlowUnit) + QStringLiteral(", setpoint ")
         + ValueText(status.SetpointFromDevice, reading.SetpointUnit) + QStringLiteral(", gas ") + status.GasSN
         + QStringLiteral(", codes ") + CodesText(status.ErrorFlags);
}

QString SetpointNotTaken(TAlicatMFC& mfc, double percent)
{
    const QString setpoint = QStringLiteral("setpoint ") + FloatToStr(percent) + QStringLiteral(" %");
    TAlicatData status;
    // Fresh status is read here rather than relying on the write's answer, which looks the same
    // for a setpoint the controller ignores.
    if (!mfc.ReadStatus(status))
        return setpoint + QStringLiteral(" sent, but the MFC did not answer after it");
    TAlicatUnit unit;
    if (!mfc.ReadUnit(AlicatSetpointStatistic, unit))
        return setpoint + QStringLiteral(" sent but not confirmed: the controller does not say which unit its "
                                         "setpoint reads in");
    double expected = 0;
    double tolerance = 0;
    if (unit.IsCounts()) {
        // Written as whole counts, read back as the same count.
        expected = RoundHalfEven(percent * AlicatCountsFullScale / 100);
        tolerance = 0.5;
    } else {
        double fullScale = 0;
        double step = 0;
        if (!mfc.ReadFullScaleIn(AlicatSetpointStatistic, unit.Code, fullScale, step) || fullScale <= 0)
            return setpoint + QStringLiteral(" sent but not confirmed: the controller does not give its full scale in ")
                 + unit.Label;
        // Both the setpoint column and the full scale are rounded to the
        // last digit the instrument prints, each by up to half of it.
        expected = percent / 100 * fullScale;
        // One printed step covers the two half-step roundings together: that of the setpoint
        // column and that of the full scale.
        tolerance = step;
    }
    const double shown = status.SetpointFromDevice;
    if (std::abs(shown - expected) <= tolerance)
        return {};
    const QString reads = QStringLiteral("; its setpoint reads ") + ValueText(shown, unit);
    // HLD is the only cause the status flags can name; any other mismatch is attributed to
    // setpoints taken from another source.
    if (status.ErrorFlags.Contains(TAlicatError::HLD))
        return setpoint + QStringLiteral(" not taken: the valve is held (HLD), so the controller ignores setpoints")
             + reads;
    return setpoint + QStringLiteral(" not taken: the controller ignores setpoints from the serial line (it takes "
                                     "them from another source)")
         + reads;
}
