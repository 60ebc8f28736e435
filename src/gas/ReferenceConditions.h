#pragma once

#include <QString>
#include <QStringList>

// Published reference conditions for volumetric flow units, as the rows of
// the "Some ref. conditions" list: a header, grams, then the standards.
QStringList ReferenceConditionRows();

// What choosing a row of that list does to the flow-unit editors.
struct TReferenceChoice {
    bool Applies = false;       // false for the header row (and rows not in the list)
    bool SetsConditions = false; // false for the grams row: the fields keep their values
    double TemperatureC = 0;
    double PressureBarA = 0;
    QString UnitName;            // "g/min" or "ml/min"
    bool ShowConditions = false; // temperature and pressure fields and read-outs
};
TReferenceChoice ChooseReferenceRow(int row);

inline constexpr int ReferenceGramsRow = 1;

// Reference conditions a gas can be at: above absolute zero and at most
// 1000 ºC, 0.001 to 1000 bar absolute. Outside them a volumetric unit gives
// nonsense flows (1E-300 bar makes a full scale of 5E301 ml/min).
inline constexpr double AbsoluteZeroC = -273.15;
inline constexpr double MaxReferenceTemperatureC = 1000;
inline constexpr double MinReferencePressureBarA = 0.001;
inline constexpr double MaxReferencePressureBarA = 1000;
// Empty when a volumetric unit may use these conditions; otherwise why not.
QString ReferenceConditionsProblem(double temperatureC, double pressureBarA);

// The read-outs beside the fields: "68ºF", "14.696 psi".
QString FahrenheitReadout(double temperatureC);
QString PsiReadout(double pressureBar);
