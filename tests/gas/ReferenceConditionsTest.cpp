/*
 * Tests the reference-condition table behind the flow-unit editors, the °F and psi read-outs, and
 * the check that rejects conditions no gas can have. Row 0 and row 22, past the 22 listed rows,
 * apply nothing. Row 1 picks g/min and shows no conditions, while rows such as 3, 7, 13 and 21 set
 * a temperature, a pressure and ml/min.
 */
#include "gas/ReferenceConditions.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ReferenceConditions, RowsSetTheUnitEditors)
{
    // Row 22 is one past the last index of the 22-entry list, so it must be rejected like the
    // header row 0.
    struct Case { int row; bool applies; bool sets; double temperatureC; double pressureBarA; const char* name; bool show; };
    const Case cases[] = {
        {0, false, false, 0, 0, "", false},
        {1, true, false, 0, 0, "g/min", false},
        {3, true, true, 20, 1.01325, "ml/min", true},
        {7, true, true, 15, 0.9999, "ml/min", true},
        {13, true, true, 15.56, 1.0133, "ml/min", true},
        {21, true, true, 22, 1.01325, "ml/min", true}, // the °F column (71.6) is not read
        {22, false, false, 0, 0, "", false},
    };
    for (const Case& c : cases) {
        const TReferenceChoice choice = ChooseReferenceRow(c.row);
        EXPECT_EQ(choice.Applies, c.applies) << c.row;
        EXPECT_EQ(choice.SetsConditions, c.sets) << c.row;
        EXPECT_EQ(choice.TemperatureC, c.temperatureC) << c.row;
        EXPECT_EQ(choice.PressureBarA, c.pressureBarA) << c.row;
        EXPECT_EQ(choice.UnitName, QString::fromLatin1(c.name)) << c.row;
        EXPECT_EQ(choice.ShowConditions, c.show) << c.row;
    }
    // The list holds only the selectable rows, and at(3) is the row ChooseReferenceRow(3) uses.
    EXPECT_EQ(ReferenceConditionRows().size(), 22);
    EXPECT_EQ(ReferenceConditionRows().at(3), QStringLiteral("20     68    1.01325  EPA, NIST"));
}

TEST(ReferenceConditions, ReadOuts)
{
    // 20 °C is 68 °F exactly, and 22 °C shows one decimal because it is not a whole number of °F.
    EXPECT_EQ(FahrenheitReadout(20), QStringLiteral("68ºF"));
    EXPECT_EQ(FahrenheitReadout(22), QStringLiteral("71.6ºF"));
    EXPECT_EQ(PsiReadout(1.01325), QStringLiteral("14.696 psi"));
    // Pressures are shown with three decimals: 1 bar reads 14.504 psi.
    EXPECT_EQ(PsiReadout(1), QStringLiteral("14.504 psi"));
}

TEST(ReferenceConditions, OnlyConditionsAGasCanHaveAreTaken)
{
    struct Case { double temperatureC; double pressureBarA; const char* problem; };
    // -273.14 passes while -273.15 fails, so absolute zero itself is excluded. 1000 °C and 1000
    // bar pass, so those upper bounds are inclusive. NaN fails the temperature test and prints as
    // NAN. When both values fail, both lines are given, temperature first, joined by "\n".
    const Case cases[] = {
        {20, 1.01325, ""},
        {-273.14, 0.001, ""},
        {1000, 1000, ""},
        {-273.15, 1, "A reference temperature of -273.15 ºC is at or below absolute zero (-273.15 ºC)."},
        {-300, 1, "A reference temperature of -300 ºC is at or below absolute zero (-273.15 ºC)."},
        {900000, 1, "A reference temperature of 900000 ºC is above 1000 ºC."},
        {std::nan(""), 1, "A reference temperature of NAN ºC is at or below absolute zero (-273.15 ºC)."},
        {20, 1E-300, "A reference pressure of 1E-300 bar is outside 0.001 to 1000 bar."},
        {20, 0, "A reference pressure of 0 bar is outside 0.001 to 1000 bar."},
        {20, -1, "A reference pressure of -1 bar is outside 0.001 to 1000 bar."},
        {20, 1000.5, "A reference pressure of 1000.5 bar is outside 0.001 to 1000 bar."},
        {-300, 0, "A reference temperature of -300 ºC is at or below absolute zero (-273.15 ºC).\n"
                  "A reference pressure of 0 bar is outside 0.001 to 1000 bar."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReferenceConditionsProblem(c.temperatureC, c.pressureBarA), QString::fromUtf8(c.problem))
            << c.temperatureC << " ºC, " << c.pressureBarA << " bar";
}
