#pragma once

#include <QString>

// The displayed time unit: minutes per unit and the letter of the captions.
struct TTimeUnit {
    double Factor = 1;
    QString Suffix = QStringLiteral("m");
};

inline const TTimeUnit TimeUnitMinute{1, QStringLiteral("m")};
inline const TTimeUnit TimeUnitHour{60, QStringLiteral("h")};
inline const TTimeUnit TimeUnitDay{1440, QStringLiteral("d")};

// "MINUTE", "HOUR" or "DAY"; false for any other name.
bool TimeUnitByName(const QString& name, TTimeUnit& unit);

// The time axis' end in the new unit, extended by ten minutes.
double RescaledTimeAxisStop(double stop, double oldFactor, double newFactor);
