/*
 * Turns the designer's slider positions, typed values and time fields into flows and program
 * times, and writes designed flows into devices' segment programs. DesignerFullScale is the scale
 * all of these share: slider positions map linearly onto it, designed flows become percents of it
 * for program lines, and the mixture text turns them into mass flows through it.
 * DesignedMixtureText reads each device's record and gas to build one normalised mixture.
 * ApplyDesign inserts a Step line into a copy of each device's program, checks the copy, and
 * stores the device only when the check raised no message.
 */
#include "engine/FlowDesigner.h"

#include "base/Errors.h"
#include "base/Prompts.h"
#include "base/TextHelpers.h"
#include "devices/DeviceRegistry.h"
#include "engine/MixtureRecipe.h"
#include "engine/PumpDispense.h"
#include "gas/GasList.h"
#include "gas/MixtureCalculations.h"
#include "gas/MixtureReports.h"
#include "segments/SegmentRows.h"

#include <cmath>

namespace {

// Ten slider steps per minute: 2.7 minutes give a maximum of 10 * 2 + 10 = 30 and a position of
// 27.
constexpr double TenthsPerMinute = 10;
// The smallest designed flow, as a fraction of full scale: 0.01 %.
constexpr double SmallestFlowFraction = 1.0 / 10000;
// Programs write their times to the microminute.
constexpr double ProgramTimeSteps = 1000000;

// The mass flow a device delivers at its designed flow.
double DesignedMassFlow_gmin(const TDeviceInfo& device, double flow)
{
    const double fullScale = DesignerFullScale(device);
    // A device without a full scale has no share of it to deliver.
    if (fullScale <= 0)
        return 0;
    // A pump's flow first becomes a percent of its full scale (50 µl/min of 200 is 25 %), and its
    // dispense at that percent gives the mass. A gas device scales its unit's maximum mass flow by
    // the same fraction.
    if (!DosesGas(device.DevType))
        return PumpMassFlow_gmin(PumpDispenseAt(device, flow / fullScale * 100));
    return MaxFlowGramsPerMinute(device.FlowUnitDevice) * (flow / fullScale);
}

} // namespace

int DesignerTimeSliderMaximum(double minutes)
{
    // Flooring and then adding a whole minute keeps the maximum above the time: 2.0 and 2.95
    // minutes both give 30.
    return int(TenthsPerMinute * std::floor(minutes) + TenthsPerMinute);
}

int DesignerTimeSliderPosition(double minutes)
{
    // Halves go to the even step: 0.25 minutes is 2.5 tenths, giving 2, and 0.75 minutes gives 8.
    return int(RoundHalfEven(minutes * TenthsPerMinute));
}

double DesignerMinutes(double shown, double timeUnitFactor)
{
    // Rounds to six decimals of a minute: 1.5 shown in a 60-minute unit gives 90, and 0.1234567
    // minutes gives 0.123457.
    return std::round(shown * timeUnitFactor * ProgramTimeSteps) / ProgramTimeSteps;
}

double DesignerFullScale(const TDeviceInfo& device)
{
    // The pump's flow unit has no full scale of its own: its maximum dispense
    // rate, in µl/min, is the scale of its flow.
    const double fullScale = !DosesGas(device.DevType) ? device.MaxFlow_ulpm : MaxFlowInUnit(device.FlowUnitUser);
    // Infinite, NaN, zero and negative scales all come back as 0, which callers read as no full
    // scale.
    return std::isfinite(fullScale) && fullScale > 0 ? fullScale : 0;
}

double DesignerProgrammedPercent(const TDeviceInfo& device, double minutes)
{
    return SetpointAtTime(device.SegmentProgram, minutes).Setpoint;
}

double DesignedFlowFromSlider(double fullScale, int position, int maximum)
{
    // A maximum of 0 gives a flow of 0 instead of dividing by zero. Full scale 200 at position 50
    // of 100 gives 100.
    return maximum > 0 ? fullScale * position / maximum : 0;
}

int DesignerSliderFromFlow(double flow, double fullScale, int maximum)
{
    // A flow of 100 on full scale 200 with a 1000-step slider gives position 500. A half step goes
    // to the even position.
    return int(RoundHalfEven(flow / fullScale * maximum));
}

double SnappedDesignedFlow(double flow, double fullScale)
{
    const double smallest = fullScale * SmallestFlowFraction;
    // With full scale 1000 the smallest flow is 0.1. Then 0.2, 0 and negative flows pass through
    // unchanged, 0.04 snaps to 0 and 0.05 snaps to 0.1.
    if (flow <= 0 || flow >= smallest)
        return flow;
    return flow < smallest / 2 ? 0 : smallest;
}

QString DesignedMixtureText(const QList<TDesignedFlow>& flows)
{
    QString text;
    QString leftOut;
    TGasItem mixture;
    mixture.Init();
    for (const TDesignedFlow& flow : flows) {
        TDeviceInfo device;
        // A port with no registered device is skipped without a line.
        if (!GetDeviceByPort(flow.COMPort, device))
            continue;
        TGasItem component;
        // Without its gas a device has no molar mass: the mixture would be
        // all NaN.
        if (!TryGetGas_ID(device.FluidID, component)) {
            leftOut += QStringLiteral("%1: no gas configured, left out of the mixture\r\n").arg(flow.COMPort);
            continue;
        }
        component.MassFlow_gmin = DesignedMassFlow_gmin(device, flow.Flow);
        // The component still joins the mixture. The text is set rather than added to, so it shows
        // once however many components fail.
        if (!PopulateComponentMasses(component))
            text = QStringLiteral("Unable to PopulateComponentMasses (Element without molar mass, or sum of partial "
                                  "pressures is zero.");
        mixture.Components.append(component);
    }
    // With no component left, only the left-out lines come back, without any mixture details.
    if (mixture.Components.isEmpty())
        return leftOut;
    // The mixture is given as both source and target, and the partial pressures then follow from
    // the normalised composition.
    NormalizeMixture(mixture, mixture);
    PopulatePartialPressures(mixture);
    text = leftOut + text + QStringLiteral(" *************************** \r\n") + MixtureDetails(mixture);
    if (mixture.GetHasFluid())
        text += QStringLiteral("\r\n  Mixture has fluid:\r\n") + HumidityReport(mixture, MixtureConditions());
    return text;
}

TDesignApplied ApplyDesign(const QList<TDesignedFlow>& flows, double minutes, const QString& note)
{
    TDesignApplied applied;
    // Each refusal goes into both lists, so LogLines holds every handled device's outcome in loop
    // order.
    const auto refuse = [&applied](const QString& port, const QString& reason) {
        applied.Refusals << QStringLiteral("Design not applied to %1: %2").arg(port, reason);
        applied.LogLines << applied.Refusals.last();
    };
    const QString sanitizedNote = SanitizeNote(note);
    for (const TDesignedFlow& flow : flows) {
        TDeviceInfo device;
        if (!GetDeviceByPort(flow.COMPort, device))
            continue;
        const double fullScale = DesignerFullScale(device);
        // Written as a negation so that NaN is refused too, which a plain "minutes < 0" would let
        // through; the percent check below works the same way.
        if (!(minutes >= 0)) {
            refuse(flow.COMPort, QStringLiteral("the time is below 0"));
            continue;
        }
        if (fullScale <= 0) {
            refuse(flow.COMPort, QStringLiteral("no full scale configured"));
            continue;
        }
        // A flow of 50 on full scale 200 gives 25, written as the minutes, then 25, then Step.
        const double percent = flow.Flow / fullScale * 100;
        if (!(percent >= 0 && percent <= 100)) {
            refuse(flow.COMPort, QStringLiteral("the flow is outside 0 to full scale"));
            continue;
        }
        // Plain decimals, as every writer of programs writes them: an
        // exponent's "-" is no character a program may hold.
        QString line = SegmentNumberText(minutes) + u' ' + SegmentNumberText(percent) + QStringLiteral(" Step");
        if (!sanitizedNote.isEmpty())
            line += u' ' + sanitizedNote;
        // Both the insertion and the check work on a copy, so a refused device keeps its stored
        // program.
        QString program = device.SegmentProgram;
        try {
            InsertSegmentLine(program, line);
        } catch (const TarvoError& error) {
            refuse(flow.COMPort, error.Message());
            continue;
        }
        QString problem;
        {
            // While the redirect lives, a message the check would show is caught into problem
            // instead. A later message replaces an earlier one.
            const MessageRedirect toRefusal([&problem](const QString& message) { problem = message; });
            ValidateSegmentProgram(program);
        }
        if (!problem.isEmpty()) {
            refuse(flow.COMPort, problem);
            continue;
        }
        // The record is stored only after the check raised no message.
        device.SegmentProgram = program;
        StoreDevice(device);
        applied.LogLines << QStringLiteral("Design applied to %1: %2").arg(flow.COMPort, line);
        applied.AppliedPorts << flow.COMPort;
    }
    return applied;
}
