#include "engine/PumpDispense.h"

#include "devices/DeviceInfo.h"

namespace {

// A dispense rate in µl/min dosed as µg/min: the pump's fluid is taken as
// 1 g/ml throughout the program.
constexpr double MicrogramsPerMicrolitre = 1000;
constexpr double MicrogramsPerGram = 1000 * 1000;

} // namespace

TPumpSpeedDetails PumpDispenseAt(const TDeviceInfo& pump, double percent)
{
    TPumpSpeedDetails details;
    details.Init();
    details.SyringeVolume_ul = pump.SyringeSizeuL;
    details.DesiredDispense_ugpm = percent / 100 * pump.MaxFlow_ulpm * MicrogramsPerMicrolitre;
    CalculatePumpCommand(details);
    return details;
}

double PumpMassFlow_gmin(const TPumpSpeedDetails& details)
{
    return details.AchievedDispense_ugpm / MicrogramsPerGram;
}
