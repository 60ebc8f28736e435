/*
 * Tests the gas-mixture arithmetic and the text reports built on it, using gases looked up by
 * short name in the gas list. PopulateComponentMasses spreads a mixture's mass flow over its
 * components from their partial pressures. PopulatePartialPressures goes the other way, from
 * component mass flows to mole fractions, and AppendElementalComponents flattens nested mixtures
 * into one list. The report tests compare whole strings, so column widths, digit grouping and CRLF
 * line ends are all fixed by them.
 */
#include "gas/GasList.h"
#include "gas/MixtureCalculations.h"
#include "gas/MixtureReports.h"


#include <gtest/gtest.h>

namespace {

// An unknown name fails the calling test but still returns an item, so the test runs on.
TGasItem Gas(const QString& nameShort, double massFlow = 0)
{
    TGasItem item;
    EXPECT_TRUE(GetGas_NameShort(nameShort, item)) << nameShort.toStdString();
    item.MassFlow_gmin = massFlow;
    return item;
}

// A mixture holding exactly the given components, with its own mass flow left at the default.
TGasItem Stream(const QList<TGasItem>& components)
{
    TGasItem stream;
    stream.NameShort = QStringLiteral("Stream");
    stream.Components = components;
    return stream;
}

TEST(MixtureCalculations, PopulateComponentMassesSplitsByMass)
{
    TGasItem nameless;
    nameless.NameShort = QStringLiteral("X"); // no molar mass
    // Air's split is mass fraction times flow: 0.21·31.998 = 6.71958 and 0.79·28.014 = 22.13106
    // sum to 28.85064, and 6.71958/28.85064 ≈ 0.2329092 for O2.
    struct Case {
        const char* name;
        TGasItem item;
        double massFlow;
        bool result;
        QList<double> componentFlows;
    } cases[] = {
        {"air", Gas("Air"), 1, true, {0.2329092, 0.7670908}},
        {"air without flow", Gas("Air"), 0, true, {0, 0}},
        {"component without molar mass", Stream({Gas("N2"), nameless}), 1, false, {0, 0}},
        {"fractions all zero", Gas("Air"), 1, false, {0, 0}},
    };
    // Gas("Air") comes with its own fractions, so they are zeroed here after the table is built.
    // With nothing to divide by, the call must fail and leave the flows at 0.
    cases[3].item.Components[0].PartialPressure = 0;
    cases[3].item.Components[1].PartialPressure = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.item.MassFlow_gmin = c.massFlow;
        // Kept so a failing call can be shown to leave each mass fraction as it was.
        const TGasItem before = c.item;
        EXPECT_EQ(PopulateComponentMasses(c.item), c.result);
        ASSERT_EQ(c.item.Components.size(), c.componentFlows.size());
        for (int i = 0; i < c.componentFlows.size(); ++i) {
            // A tolerance of 1e-7 matches the seven decimals given in the table.
            EXPECT_NEAR(c.item.Components.at(i).MassFlow_gmin, c.componentFlows.at(i), 1e-7);
            if (!c.result) {
                EXPECT_EQ(c.item.Components.at(i).MassFraction, before.Components.at(i).MassFraction);
            }
        }
    }

    // A lone gas becomes the whole: its partial pressure of 0.3 is replaced by 1, its mass
    // fraction is 1, and its 2 g/min flow is unchanged.
    TGasItem nitrogen = Gas("N2", 2);
    nitrogen.PartialPressure = 0.3;
    EXPECT_TRUE(PopulateComponentMasses(nitrogen));
    EXPECT_EQ(nitrogen.PartialPressure, 1);
    EXPECT_EQ(nitrogen.MassFraction, 1);
    EXPECT_EQ(nitrogen.MassFlow_gmin, 2);
}

TEST(MixtureCalculations, PopulatePartialPressuresFromMassFlows)
{
    // Each flow is one molar mass in grams, i.e. one mole of each. That gives mole fractions of
    // 0.5 each, mass fractions 28.014/60.012 ≈ 0.4668 and 31.998/60.012 ≈ 0.5332, and a stream
    // flow of 60.012 g/min.
    TGasItem stream = Stream({Gas("N2", 28.014), Gas("O2", 31.998)});
    PopulatePartialPressures(stream);
    EXPECT_DOUBLE_EQ(stream.Components.at(0).PartialPressure, 0.5);
    EXPECT_DOUBLE_EQ(stream.Components.at(1).PartialPressure, 0.5);
    EXPECT_NEAR(stream.Components.at(0).MassFraction, 0.4668, 1e-4);
    EXPECT_NEAR(stream.Components.at(1).MassFraction, 0.5332, 1e-4);
    EXPECT_DOUBLE_EQ(stream.MassFlow_gmin, 60.012);
    EXPECT_TRUE(stream.ComponentsNormalized);
    // The stream holds no water, so its fluid partial pressure stays 0.
    EXPECT_EQ(stream.FluidPartialPressure, 0);

    // One mole of nitrogen twice and one of water: the water's share is the
    // stream's fluid fraction, and the two nitrogen entries stay apart.
    TGasItem humid = Stream({Gas("N2", 28.014), Gas("H2O", 18.01488), Gas("N2", 28.014)});
    PopulatePartialPressures(humid);
    ASSERT_EQ(humid.Components.size(), 3);
    EXPECT_DOUBLE_EQ(humid.FluidPartialPressure, 1.0 / 3);
    EXPECT_DOUBLE_EQ(humid.Components.at(2).PartialPressure, 1.0 / 3);

    // A default item with no molar mass, which blocks the calculation for the whole stream.
    TGasItem nameless;
    const struct {
        const char* name;
        TGasItem item;
    } untouched[] = {
        {"nothing flows", Stream({Gas("N2"), Gas("O2")})},
        {"component without molar mass", Stream({Gas("N2", 1), nameless})},
    };
    // Both cases leave the stream as given: not normalised, fractions unchanged, and no summed
    // mass flow.
    for (const auto& c : untouched) {
        SCOPED_TRACE(c.name);
        TGasItem item = c.item;
        PopulatePartialPressures(item);
        EXPECT_FALSE(item.ComponentsNormalized);
        EXPECT_EQ(item.Components.at(0).PartialPressure, c.item.Components.at(0).PartialPressure);
        EXPECT_EQ(item.MassFlow_gmin, 0);
    }
}

TEST(MixtureCalculations, AppendElementalComponentsGoesTwoLevelsDeep)
{
    // Air's component flows are filled first, so flattening has flows to copy.
    TGasItem air = Gas("Air");
    air.MassFlow_gmin = 1;
    PopulateComponentMasses(air);
    // Ar 0.5 and a sub-mixture: the sub-mixture is the third level, so only
    // the argon beside it is taken.
    const TGasItem nested = Gas("XTMC_DesignTime");
    TGasItem target;
    AppendElementalComponents(Stream({Gas("N2", 5), air, nested}), target);
    QStringList names;
    for (const TGasItem& component : std::as_const(target.Components))
        names << component.NameShort;
    // The order follows the stream's components, each mixture expanded in place: N2 itself, then
    // air's O2 and N2, then the argon.
    EXPECT_EQ(names, QStringList({"N2", "O2", "N2", "Ar"}));
    EXPECT_EQ(target.Components.at(0).MassFlow_gmin, 5);
    // O2's flow is air's 1 g/min times its mass fraction, the same 0.2329092 as in the first test.
    EXPECT_NEAR(target.Components.at(1).MassFlow_gmin, 0.2329092, 1e-7);
}

TEST(MixtureCalculations, VolumesAndSaturationPressures)
{
    // Values are computed when the table is built. One mol/min at 1.01325 bar and 0 °C is the
    // molar volume, about 22414 ml/min. A pressure of zero or below gives the sentinel -1.
    const struct {
        const char* name;
        double value;
        double expected;
        double tolerance;
    } cases[] = {
        {"one mole at 0 °C", VolumetricFlow_mlmin(1.01325, 0, 1), 22413.97, 0.01},
        {"no pressure", VolumetricFlow_mlmin(0, 0, 1), -1, 0},
        {"negative pressure", VolumetricFlow_mlmin(-1, 25, 1), -1, 0},
        {"water at 20 °C", SaturationVapourPressure(20), 23.39, 0.01},
        {"ice at 0 °C", SaturationVapourPressure(0), 6.11, 0.01},
        {"ice at -10 °C", SaturationVapourPressure(-10), 2.60, 0.01},
        {"boiling water", SaturationVapourPressure(100), 1014.17, 0.01},
    };
    // A tolerance of 0 makes the sentinel cases exact.
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, c.expected, c.tolerance) << c.name;
}

TEST(MixtureReports, HumidityRowsAgainstSaturation)
{
    TGasItem humid;
    // A mole fraction of 0.01, i.e. 10 000 ppm, which appears as Current ppm in every row.
    humid.FluidPartialPressure = 0.01;
    // Below freezing the stream is supersaturated: those rows say the water
    // would condense, and a relative humidity above 999.999 % keeps its
    // leading digits.
    const TVecArr conditions = {{25, 1.01325}, {25, 0}, {25, 2.0265}, {-10, 1.01325}, {-30, 1.01325}};
    // The 0 bar condition produces no row. Doubling the pressure halves the maximum ppm (31 285 to
    // 15 642) and doubles the relative humidity, since RH = 10 000/31 285·100 ≈ 31.964.
    EXPECT_EQ(HumidityReport(humid, conditions),
              QStringLiteral("    ºC      BarA  Max ppm/100%RH  Current ppm     RH %\r\n"
                             "    25   1.01325          31 285       10 000   31.964  \r\n"
                             "    25    2.0265          15 642       10 000   63.928  \r\n"
                             "   -10   1.01325           2 565       10 000  389.913  water would condense\r\n"
                             "   -30   1.01325             375       10 000  2666.387  water would condense\r\n"));
}

TEST(MixtureReports, PartialPressuresInPpm)
{
    TGasItem stream = Stream({Gas("N2"), Gas("O2"), Gas("Ar"), Gas("He"), Gas("CO2")});
    // The fractions range from the whole gas down to below a millionth, to show how tiny values
    // are grouped. 0 prints as 0.0.
    const double fractions[] = {1, 0.2095, 0.0000005, 0.0000001234567, 0};
    for (int i = 0; i < 5; ++i)
        stream.Components[i].PartialPressure = fractions[i];
    // Six decimals are one wider than their column: the row grows rather
    // than lose a digit.
    EXPECT_EQ(PartialPressuresReport(stream), QStringLiteral("    N2              1 000 000 ppm\r\n"
                                                             "    O2                209 500 ppm\r\n"
                                                             "    Ar                    0.5 ppm\r\n"
                                                             "    He               0.123 457 ppm\r\n"
                                                             "    CO2                   0.0 ppm\r\n"));
}

TEST(MixtureReports, VolumetricFlowsPerConditionRow)
{
    TGasItem nameless;
    nameless.NameShort = QStringLiteral("X");
    nameless.MassFlow_gmin = 1;
    // 28.014 g/min of N2 is one mol/min, 22414.0 ml/min at 0 °C, and 3.1998 g/min of O2 is a tenth
    // of that. At 0 bar the total of -2.0 is the two -1 cells added together.
    const TGasItem stream = Stream({Gas("N2", 28.014), nameless, Gas("O2", 3.1998)});
    // The cell without molar mass reads "Err" and stays out of the total;
    // no pressure gives -1 per cell.
    EXPECT_EQ(VolumetricFlowsReport(stream, {{0, 1.01325}, {150, 0}}),
              QStringLiteral("   ºC     BarA         N2         X        O2       Tot\r\n"
                             "    0  1.01325    22414.0       Err    2241.4   24655.4\r\n"
                             "  150        0       -1.0       Err      -1.0      -2.0\r\n"));
}

TEST(MixtureReports, InputsAndElementalComponents)
{
    TGasItem air = Gas("Air", 1);
    PopulateComponentMasses(air);
    const TGasItem recipe = Stream({Gas("N2", 12.5), air});
    // The inputs report lists each input as given, with air as one line.
    EXPECT_EQ(MixtureInputsReport(recipe), QStringLiteral("  Inputs:\r\n"
                                                          "    N2            12.500 000 g/min\r\n"
                                                          "    Air           1.000 000 g/min\r\n"));
    // The components report expands air into its elements, using the flows filled in above.
    EXPECT_EQ(MixtureComponentsReport(recipe), QStringLiteral("    N2            12.500 000 g/min\r\n"
                                                              "    O2            0.232 909 g/min\r\n"
                                                              "    N2            0.767 091 g/min\r\n"));
    // A pure gas gives a single line with its own flow.
    EXPECT_EQ(MixtureComponentsReport(Gas("Ar", 2)), QStringLiteral("    Ar            2.000 000 g/min\r\n"));
}

TEST(MixtureReports, DetailsOfANormalisedMixture)
{
    TGasItem air;
    // NormalizeMixture writes the normalised copy into `air`. 28.85064 g/min of air is one
    // mol/min, as the last row of the details shows.
    NormalizeMixture(Gas("Air", 28.85064), air);
    EXPECT_TRUE(PopulateComponentMasses(air));
    EXPECT_EQ(MixtureDetails(air), QStringLiteral("             Molar mass        Mass     Partial\r\n"
                                                  "Components   g/mol         fraction    pressure\r\n"
                                                  "        O2   31.998 000   0.232 909   0.210 000  \r\n"
                                                  "        N2   28.014 000   0.767 091   0.790 000  \r\n"
                                                  "\r\n"
                                                  "      Flow   Unit      Temperature     Pressure\r\n"
                                                  "   22419.5   mln/min           0ºC    1.013 bar\r\n"
                                                  "   24471.4   ml/min           25ºC    1.013 bar\r\n"
                                                  "   34731.1   ml/min          150ºC    1.013 bar\r\n"
                                                  "28.850 640   g/min\r\n"
                                                  " 1.000 000   mol/min\r\n"));
    // A nested mixture gives no details at all, only an empty string.
    EXPECT_EQ(MixtureDetails(Gas("XTMC_DesignTime", 1)), QString());
}

} // namespace
