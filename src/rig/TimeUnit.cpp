/*
 * Looks up a displayed time unit by its upper-case name, and converts a time axis end from one
 * unit's factor to another's.
 */
#include "rig/TimeUnit.h"

bool TimeUnitByName(const QString& name, TTimeUnit& unit)
{
    if (name == QLatin1String("MINUTE"))
        unit = TimeUnitMinute;
    else if (name == QLatin1String("HOUR"))
        unit = TimeUnitHour;
    else if (name == QLatin1String("DAY"))
        unit = TimeUnitDay;
    else
        return false;
    return true;
}

double RescaledTimeAxisStop(double stop, double oldFactor, double newFactor)
{
    constexpr double ExtensionMinutes = 10;
    // Back to minutes, then into the new unit: a 120-minute stop shown in hours gives 120 * 1 / 60
    // + 10 / 60, about 2.17.
    return stop * oldFactor / newFactor + ExtensionMinutes / newFactor;
}
