/*
 * Tests TStatusCodeWatch, which turns successive status readings of one device into log lines. A
 * code gets a line when it first appears, a "cleared" line when a reading no longer has it, and a
 * "no longer read" line if it is still held when End is called. Each table case feeds a sequence
 * of steps to one watch, and all returned lines must equal the expected list. A failed read
 * (nullopt) neither raises nor clears a code. A last test checks the per-code explanations.
 */
#include "engine/StatusCodeWatch.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The expected lines are spelled out in full, so any change of wording fails its case.
const QString Name = QStringLiteral("COM6 (MFC-A)");
const QString Held = QStringLiteral("COM6 (MFC-A): status code HLD: Valve drive hold enabled (bypass active loop control).");
const QString Overage = QStringLiteral("COM6 (MFC-A): status code MOV: Mass flow rate overage (flow is outside the "
                                       "measurable range, including the uncalibrated range).");
const QString HeldCleared = QStringLiteral("COM6 (MFC-A): status code HLD cleared");
const QString OverageCleared = QStringLiteral("COM6 (MFC-A): status code MOV cleared");
const QString HeldNoLongerRead = QStringLiteral("COM6 (MFC-A): status code HLD no longer read: the device stopped");

// One step: the codes of a status line read ("HLD MOV", "" for none), "?"
// for a status that could not be read, "stop" for the device no longer read.
struct CodeCase {
    const char* name;
    std::vector<const char*> steps;
    QStringList expected;
};

// Lets gtest print a failing case by its name instead of a dump of the struct's bytes.
void PrintTo(const CodeCase& row, std::ostream* os)
{
    *os << row.name;
}

// The cases cover repeats (said once), a code giving way to another (cleared before the new one),
// and unread polls keeping a code. They also check that after End the same code is reported
// afresh.
const CodeCase Cases[] = {
    {"NoneToHeld", {"", "HLD"}, {Held}},
    {"HeldPollAfterPollSaysItOnce", {"HLD", "HLD", "HLD"}, {Held}},
    {"SecondCodeJoinsTheFirst", {"HLD", "HLD MOV"}, {Held, Overage}},
    {"BothClear", {"HLD MOV", ""}, {Held, Overage, HeldCleared, OverageCleared}},
    {"OneCodeGivesWayToAnother", {"HLD", "MOV"}, {Held, HeldCleared, Overage}},
    {"UnreadStatusIsNoClearing", {"HLD", "?", "?", "HLD"}, {Held}},
    {"UnreadThenClearedByAReading", {"HLD", "?", ""}, {Held, HeldCleared}},
    {"NothingToSayWithoutCodes", {"?", "", "", "stop"}, {}},
    {"StoppedWhileHeld", {"HLD", "stop"}, {Held, HeldNoLongerRead}},
    {"HeldAgainAfterARestartIsToldAgain", {"HLD", "stop", "HLD"}, {Held, HeldNoLongerRead, Held}},
};

class StatusCodeWatchCases : public ::testing::TestWithParam<CodeCase> {};

// Turns a space-separated list of names into a code set by comparing each name with every code's
// name. A name that matches no code is dropped.
TAlicatErrors Parsed(const QString& names)
{
    TAlicatErrors codes;
    for (const QString& name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        for (int bit = 0; bit < AlicatErrorCount; ++bit) {
            if (AlicatErrorName(TAlicatError(bit)) == name)
                codes.Include(TAlicatError(bit));
        }
    }
    return codes;
}

} // namespace

TEST_P(StatusCodeWatchCases, Lines)
{
    TStatusCodeWatch watch;
    QStringList lines;
    // One watch serves every step, because it keeps the codes last seen between calls.
    for (const char* step : GetParam().steps) {
        const QString text = QString::fromLatin1(step);
        // Each step adds whatever lines its call returns. A step that changes nothing returns
        // none, as repeated HLD polls show.
        if (text == QLatin1String("stop"))
            lines << watch.End(Name);
        else if (text == QLatin1String("?"))
            lines << watch.Feed(Name, std::nullopt);
        else
            lines << watch.Feed(Name, Parsed(text));
    }
    EXPECT_EQ(lines, GetParam().expected);
}

// The fourth argument names each instance after its case, e.g.
// Codes/StatusCodeWatchCases.Lines/BothClear.
INSTANTIATE_TEST_SUITE_P(Codes, StatusCodeWatchCases, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(StatusCodeExplanations, OneCodeALineWithItsName)
{
    TAlicatErrors codes;
    codes.Include(TAlicatError::OPL);
    codes.Include(TAlicatError::LCK);
    // The codes are included as OPL then LCK but listed LCK then OPL, so inclusion order does not
    // set line order. Lines are joined with "\n" and have no trailing newline.
    EXPECT_EQ(StatusCodeExplanations(codes),
              QStringLiteral("LCK: Display buttons are disabled.\nOPL: The overpressure limit is enabled."));
    // An empty set gives an empty string, not a blank line.
    EXPECT_EQ(StatusCodeExplanations({}), QString());
}
