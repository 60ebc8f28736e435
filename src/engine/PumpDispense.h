#pragma once

#include "pump/PumpSpeeds.h"

struct TDeviceInfo;

// The command the pump would be given for `percent` of its maximum dispense
// rate, with the rate that command achieves: what a mixture holds of the
// pump's fluid is what the pump delivers, not what was wished.
TPumpSpeedDetails PumpDispenseAt(const TDeviceInfo& pump, double percent);

// The mass flow, in g/min, of that command.
double PumpMassFlow_gmin(const TPumpSpeedDetails& details);
