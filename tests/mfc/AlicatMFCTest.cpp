/*
 * Tests the Alicat driver at the protocol level. ScriptedDriver answers each command with a set
 * reply over a pseudo-terminal, which lets the tests check status, serial-number, full-scale and
 * unit parsing, count rounding, gas changes, late replies and the one-shot exchange. VirtualDriver
 * runs Initialize, a gas change and a setpoint against the virtual controller at the port's real
 * pace. Prefilled puts a known value in every field, so a test can see which fields a read
 * overwrote. ReceivedLines lists, in order, each command the instrument heard, without its
 * carriage return.
 */
#include "TraceRecorder.h"

#include "base/Errors.h"
#include "mfc/AlicatMFC.h"
#include "sim/ScriptedInstrument.h"
#include "sim/VirtualMFC.h"
#include "support/TempFolder.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A status reply whose setpoint column is 32000, used as the default answer where only acceptance
// matters.
const QByteArray StatusN2 = "A +001.01 +021.89 +000.50 +032000 +032000 +000.12     N2\r";

// Builds the expected list for a command that the driver retries.
QByteArrayList Repeated(const QByteArray& line, int count)
{
    QByteArrayList lines;
    for (int i = 0; i < count; ++i)
        lines.append(line);
    return lines;
}

// A driver talking to a scripted instrument over a pseudo-terminal.
class ScriptedDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.Start());
        mfc.aPort.SetPort(line.DevicePath());
        mfc.aPort.SetBaudRate(AlicatBaudRate);
        // Every command starts with this letter and every reply must start with it; tests below
        // reject replies from B.
        mfc.Role = QStringLiteral("A");
    }

    TempFolder folder;
    ScriptedInstrument line{AlicatBaudRate};
    TAlicatMFC mfc;
};

// A row of a table of replies.
struct NamedReply {
    const char* name;
    QByteArray reply;
};

// Every field holds a value that no reply here gives, and MOV is set, so a failed read can be told
// apart from one that wrote defaults.
TAlicatData Prefilled()
{
    TAlicatData data;
    data.DataTime = 1;
    data.Pressure = 2;
    data.Temp = 3;
    data.FlowRate_vol = 4;
    data.FlowRate_mass = 5;
    data.SetpointFromDevice = 6;
    data.Totalizer = 7;
    data.GasSN = QStringLiteral("old");
    data.ErrorFlags.Include(TAlicatError::MOV);
    data.Raw = QStringLiteral("old");
    return data;
}

TAlicatErrors Codes(std::initializer_list<TAlicatError> codes)
{
    TAlicatErrors set;
    for (const TAlicatError code : codes)
        set.Include(code);
    return set;
}

} // namespace

TEST_F(ScriptedDriver, StatusLineFillsEveryFieldAndTheKnownCodes)
{
    struct Case {
        const char* codes;
        TAlicatErrors expected;
    };
    // Codes compare exactly: lower case and unknown texts are not codes.
    const Case cases[] = {
        {"", {}},
        {" MOV HLD", Codes({TAlicatError::MOV, TAlicatError::HLD})},
        {" LCK mov XYZ OPL", Codes({TAlicatError::LCK, TAlicatError::OPL})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes);
        // The expectations below read the columns in order: pressure, temperature (negative, to
        // check the sign), volumetric flow, mass flow, setpoint, totalizer, then the gas label and
        // any codes.
        const QByteArray reply = "A +014.62 -021.89 +000.50 +012.50 +078.95 +000.12     N2" + QByteArray(c.codes);
        line.SetReply("A", reply + '\r');
        TAlicatData data = Prefilled();
        ASSERT_TRUE(mfc.ReadStatus(data));
        // Any successful read restamps DataTime.
        EXPECT_NE(data.DataTime, 1);
        EXPECT_DOUBLE_EQ(data.Pressure, 14.62);
        EXPECT_DOUBLE_EQ(data.Temp, -21.89);
        EXPECT_DOUBLE_EQ(data.FlowRate_vol, 0.5);
        EXPECT_DOUBLE_EQ(data.FlowRate_mass, 12.5);
        EXPECT_DOUBLE_EQ(data.SetpointFromDevice, 78.95);
        EXPECT_DOUBLE_EQ(data.Totalizer, 0.12);
        EXPECT_EQ(data.GasSN, "N2");
        EXPECT_EQ(data.ErrorFlags, c.expected);
        // Raw is the role, a colon, then the reply without its carriage return.
        EXPECT_EQ(data.Raw, "A:" + QString::fromLatin1(reply));
    }
}

TEST_F(ScriptedDriver, LineWithoutTotalizerIsAReading)
{
    // Five numbers before the label are also accepted; Totalizer then becomes 0 instead of the
    // prefilled 7.
    line.SetReply("A", "A +014.62 +021.89 +000.00 +012.50 +078.95     N2 HLD\r");
    TAlicatData data = Prefilled();
    ASSERT_TRUE(mfc.ReadStatus(data));
    EXPECT_NE(data.DataTime, 1);
    EXPECT_DOUBLE_EQ(data.Pressure, 14.62);
    EXPECT_DOUBLE_EQ(data.FlowRate_mass, 12.5);
    EXPECT_DOUBLE_EQ(data.SetpointFromDevice, 78.95);
    EXPECT_EQ(data.Totalizer, 0);
    EXPECT_EQ(data.GasSN, "N2");
    EXPECT_EQ(data.ErrorFlags, Codes({TAlicatError::HLD}));
}

// Whatever is not a status line is a failed read: no field may take a value
// from it, least of all a flow of zero.
TEST_F(ScriptedDriver, ReplyThatIsNotAStatusLineLeavesTheReadingAlone)
{
    // Each case fails on a different rule: every column numeric, the full column count, the label
    // last, the right unit letter, a single line, and readable text.
    const NamedReply cases[] = {
        {"non-numeric column", "A +014.62 +021.89 +0?0.50 +012.50 +078.95 +000.12     N2\r"},
        {"refused", "?\r"},
        {"cut short", "A +014.62 +021.89 +000.50 +012.50\r"},
        {"no gas label", "A +014.62 +021.89 +000.50 +012.50 +078.95 +000.12\r"},
        {"another unit", "B +014.62 +021.89 +000.50 +012.50 +078.95 +000.12     N2\r"},
        {"number after the label", "A +014.62 +021.89 +000.50 +012.50 +078.95     N2 +000.12\r"},
        {"another command's reply", "A 62 count\r"},
        {"two lines", "A +014.62 +021.89 +000.50 +012.50 +078.95     N2\rA +014.62 +021.89 +000.50 +012.50 +078.95     N2\r"},
        {"noise", "\xE3\x91\xA7\xF0\xBB\r"},
    };
    for (const NamedReply& c : cases) {
        SCOPED_TRACE(c.name);
        line.SetReply("A", c.reply);
        TAlicatData data = Prefilled();
        // Even DataTime and Raw keep their prefilled values.
        EXPECT_FALSE(mfc.ReadStatus(data));
        EXPECT_EQ(data.DataTime, 1);
        EXPECT_EQ(data.Pressure, 2);
        EXPECT_EQ(data.Temp, 3);
        EXPECT_EQ(data.FlowRate_mass, 5);
        EXPECT_EQ(data.SetpointFromDevice, 6);
        EXPECT_EQ(data.Raw, "old");
        EXPECT_TRUE(data.ErrorFlags.Contains(TAlicatError::MOV));
    }
}

// A reply that comes after the time-out belongs to the command that timed
// out: the next exchange waits for the line to fall quiet, drops it, and
// waits longer for replies from then on.
TEST_F(ScriptedDriver, LateReplyIsDroppedAndTheReplyTimeoutGrows)
{
    // Each reply comes 1.5 s after its command, later than the driver first waits. The setpoint's
    // reply therefore misses and ApplySetpoint_pct fails; 25 % is 16000 counts.
    line.SetReplyDelayMS(1500);
    line.SetReply("A16000", "A +001.01 +021.89 +000.50 +000000 +016000 +000.12     N2\r");
    line.SetReply("A", "A +001.01 +021.89 +000.50 +000000 +000000 +000.12     N2\r");
    TAlicatData data;
    data.Setpoint_pct = 25;
    EXPECT_FALSE(mfc.ApplySetpoint_pct(data));

    // The poll reads 0 as setpoint, and only the poll's own reply carries 0, so the late 16000
    // reply was dropped. The timeout has grown beyond the delay but stays within
    // LongestReplyTimeoutMS.
    ASSERT_TRUE(mfc.ReadStatus(data));
    EXPECT_EQ(data.SetpointFromDevice, 0) << "the poll's own reply, not the setpoint's";
    EXPECT_GT(mfc.aPort.ReadoutTimeoutMS(), 1500u);
    EXPECT_LE(mfc.aPort.ReadoutTimeoutMS(), LongestReplyTimeoutMS);
    // Nothing was sent again.
    EXPECT_EQ(line.ReceivedLines(), (QByteArrayList{"A16000", "A"}));
}

TEST_F(ScriptedDriver, SilentInstrumentLeavesTheReadingAlone)
{
    TAlicatData data = Prefilled();
    EXPECT_FALSE(mfc.ReadStatus(data));
    EXPECT_EQ(data.Pressure, 2);
    EXPECT_EQ(data.Raw, "old");
    EXPECT_TRUE(data.ErrorFlags.Contains(TAlicatError::MOV));
}

// Counts are the percent times 640. 0.5, 1.5 and 2.5 counts round to 0, 2 and 2, the even
// neighbour each time.
TEST_F(ScriptedDriver, SetpointGoesOutAsCountsRoundedHalfToEven)
{
    line.SetDefaultReply(StatusN2);
    struct Case {
        double percent;
        QByteArray command;
    };
    const Case cases[] = {
        {50, "A32000"},
        {0.5 / 640, "A0"},  // half a count
        {1.5 / 640, "A2"},
        {2.5 / 640, "A2"},
        {100, "A64000"},
        {-1, "A-640"},      // not clamped: the instrument decides
        {150, "A96000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        // Only the lines heard after this point are compared, so each case sees just its own
        // command.
        const qsizetype sent = line.ReceivedLines().size();
        TAlicatData data;
        data.Setpoint_pct = c.percent;
        EXPECT_TRUE(mfc.ApplySetpoint_pct(data));
        EXPECT_EQ(line.ReceivedLines().mid(sent), QByteArrayList{c.command});
    }
}

TEST_F(ScriptedDriver, SetpointToSilentInstrumentFails)
{
    TAlicatData data;
    data.Setpoint_pct = 50;
    EXPECT_FALSE(mfc.ApplySetpoint_pct(data));
}

TEST_F(ScriptedDriver, SerialNumberIsTheLastWordOfTheManufacturerLine)
{
    struct Case {
        const char* name;
        QByteArray reply; // empty: silent
        bool answered;
        QString serial;
    };
    // "?" counts as answered but clears the serial. A line from another unit, a status line and
    // silence count as unanswered, and they also clear the old value.
    const Case cases[] = {
        {"serial", "A  M05 Serial Number 521641\r", true, QStringLiteral("521641")},
        {"refused", "?\r", true, QString()},
        {"another unit's line", "B  M05 Serial Number 521641\r", false, QString()},
        {"a status line", StatusN2, false, QString()},
        {"silent", QByteArray(), false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line.SetReply("A??M5", c.reply);
        QString serial = QStringLiteral("old");
        EXPECT_EQ(mfc.ReadSerialNumber(serial), c.answered);
        EXPECT_EQ(serial, c.serial);
    }
}

TEST_F(ScriptedDriver, HoldIsCancelledWithTheSetpointInOneWrite)
{
    line.SetDefaultReply(StatusN2);
    TAlicatData data;
    data.Setpoint_pct = 0;
    EXPECT_TRUE(mfc.CancelHoldWithSetpoint_pct(data));
    // Both commands go out, and success needs both replies.
    EXPECT_EQ(line.ReceivedLines(), (QByteArrayList{"AC", "A0"}));

    // One of the two replies lost: the exchange is in doubt.
    line.SetReply("A0", QByteArray());
    EXPECT_FALSE(mfc.CancelHoldWithSetpoint_pct(data));
}

TEST_F(ScriptedDriver, GasOutsideTheInstrumentsNumbersOrAlreadySelectedSendsNothing)
{
    line.SetDefaultReply(StatusN2);
    mfc.GasID = 8;
    // 211 and -1 are outside the accepted numbers, and 8 is already selected; each call returns
    // true, sends nothing and leaves GasID unchanged.
    for (const qint32 gas : {211, -1, 8}) {
        SCOPED_TRACE(gas);
        TAlicatData data;
        data.GasID = gas;
        EXPECT_TRUE(mfc.ChangeGas(data));
    }
    EXPECT_TRUE(line.ReceivedLines().isEmpty());
    EXPECT_EQ(mfc.GasID, 8);
}

TEST_F(ScriptedDriver, GasChangeSelectsTheGasAndReadsItsFullScale)
{
    // After AG 210 the driver asks for the full scale; the reply's number, 0.06 with g/m, becomes
    // MaxFlow_gpm.
    line.SetReply("AG 210", "A +001.01 +021.89 +000.50 +032000 +032000 +000.12    H-2\r");
    line.SetReply("AFPF 37 67", "A +000.06 67 g/m\r");
    TAlicatData data;
    data.GasID = 210;
    EXPECT_TRUE(mfc.ChangeGas(data));
    EXPECT_EQ(mfc.GasID, 210);
    EXPECT_DOUBLE_EQ(mfc.MaxFlow_gpm, 0.06);
    EXPECT_EQ(line.ReceivedLines(), (QByteArrayList{"AG 210", "AFPF 37 67"}));
}

TEST_F(ScriptedDriver, RefusedGasIsAskedForOnceAndNotTakenAsSelected)
{
    // A refusal, and a status reply still naming the old gas, both count as refused. Either way
    // the driver sends one AG with no retry, still sends the full-scale query, sets GasRefused and
    // keeps GasID at 8.
    const NamedReply cases[] = {
        {"unknown to the unit", "?\r"},
        {"kept its gas", StatusN2},
    };
    line.SetReply("AFPF 37 67", "A +000.06 67 g/m\r");
    for (const NamedReply& c : cases) {
        SCOPED_TRACE(c.name);
        line.SetReply("AG 1", c.reply);
        const qsizetype sent = line.ReceivedLines().size();
        mfc.GasID = 8;
        TAlicatData data;
        data.GasID = 1;
        EXPECT_FALSE(mfc.ChangeGas(data));
        EXPECT_TRUE(mfc.GasRefused);
        EXPECT_EQ(mfc.GasID, 8);
        EXPECT_EQ(line.ReceivedLines().mid(sent), (QByteArrayList{"AG 1", "AFPF 37 67"}));
    }
}

// With no reply, AG 8 goes out three times, followed by one full-scale query; GasID and
// MaxFlow_gpm keep their old values.
TEST_F(ScriptedDriver, GasChangeOnSilentInstrumentTriesThreeTimesAndKeepsTheOldGas)
{
    mfc.GasID = 1;
    mfc.MaxFlow_gpm = 1.5;
    TAlicatData data;
    data.GasID = 8;
    EXPECT_FALSE(mfc.ChangeGas(data));
    EXPECT_EQ(mfc.GasID, 1);
    EXPECT_EQ(mfc.MaxFlow_gpm, 1.5);
    EXPECT_EQ(line.ReceivedLines(), Repeated("AG 8", 3) + QByteArrayList{"AFPF 37 67"});
}

TEST_F(ScriptedDriver, FullScaleIsTakenOnlyFromFourStrictColumns)
{
    line.SetReply("AG 8", StatusN2);
    struct Case {
        QByteArray reply;
        double expected;
        bool known;
    };
    const Case cases[] = {
        {"A +001.15 67 g/m\r", 1.15, true},
        {"A +001.15  67 g/m\r", 0.5, false}, // a doubled blank: five columns
        {"A +001.15 67\r", 0.5, false},
        {"?\r", 0.5, false},
        {"A +000.00 67 g/m\r", 0, false},
        {"A +0?1.15 67 g/m\r", 0.5, false},
        {"A +001.15 12 SCCM\r", 0.5, false}, // not grams a minute
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        line.SetReply("AFPF 37 67", c.reply);
        // Setting GasID to -1 makes every case send the change again. A well-formed zero is stored
        // yet not marked known. Each malformed reply leaves the earlier 0.5 in place, and
        // ChangeGas still returns true.
        mfc.GasID = -1;
        mfc.MaxFlow_gpm = 0.5;
        TAlicatData data;
        data.GasID = 8;
        EXPECT_TRUE(mfc.ChangeGas(data));
        EXPECT_EQ(mfc.MaxFlow_gpm, c.expected);
        EXPECT_EQ(mfc.FullScaleKnown, c.known);
    }
}

TEST_F(ScriptedDriver, UnitOfAStatisticIsItsCodeAndLabel)
{
    struct Case {
        const char* name;
        QByteArray reply;
        bool read;
        int code;
        const char* label;
    };
    // On failure, Code stays 0 and Label stays empty: when the reply is refused, has no code, or
    // comes from another unit.
    const Case cases[] = {
        {"counts", "A 62 count\r", true, 62, "count"},
        {"front panel unit", "A 7 SLPM\r", true, 7, "SLPM"},
        {"refused by an older unit", "?\r", false, 0, ""},
        {"no code", "A SLPM\r", false, 0, ""},
        {"another unit letter", "B 62 count\r", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line.SetReply("ADCU 5", c.reply);
        TAlicatUnit unit;
        EXPECT_EQ(mfc.ReadUnit(AlicatMassFlowStatistic, unit), c.read);
        EXPECT_EQ(unit.Code, c.code);
        EXPECT_EQ(unit.Label, QString::fromLatin1(c.label));
    }
}

TEST(AlicatData, ErrorsExplainTheCodesInEnumerationOrder)
{
    TAlicatData data;
    QString desc = QStringLiteral("stale");
    // With no flags, Errors returns false and also empties desc.
    EXPECT_FALSE(data.Errors(desc));
    EXPECT_EQ(desc, "");

    data.ErrorFlags.Include(TAlicatError::OPL);
    data.ErrorFlags.Include(TAlicatError::LCK);
    EXPECT_TRUE(data.Errors(desc));
    // The texts are joined by CRLF in enumeration order, not in the order the flags were included;
    // Bits shows the two flags at bits 3 and 5.
    EXPECT_EQ(desc, "Display buttons are disabled.\r\nThe overpressure limit is enabled.");
    EXPECT_EQ(data.ErrorFlags.Bits(), (1u << 3) | (1u << 5));
}

TEST_F(ScriptedDriver, OneShotExchangeAddsAnEmptyLineAndReportsItsDuration)
{
    line.SetReply("A??M5", "A  M05 Serial Number 521641\r");
    QString status;
    QString response;
    // The static one-shot call opens the port by its path. It returns the reply without its
    // carriage return, and status holds a CR and the duration.
    EXPECT_TRUE(TAlicatMFC::SendASCII(line.DevicePath(), QStringLiteral("A??M5\r"), true, status, response));
    EXPECT_EQ(response, "A  M05 Serial Number 521641");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\rDuration: \\d\\d:\\d\\d\\d$")).match(status).hasMatch()) << status.toStdString();
    // The empty line may arrive after SendASCII returns, hence the wait.
    EXPECT_TRUE(line.WaitForLine("", 1000));
    EXPECT_EQ(line.ReceivedLines(), (QByteArrayList{"A??M5", ""}));
}

TEST_F(ScriptedDriver, OneShotExchangeWithSilentInstrumentFailsAfterItsLongerWait)
{
    QString status;
    QString response = QStringLiteral("stale");
    // The stale response is cleared even when the exchange fails.
    EXPECT_FALSE(TAlicatMFC::SendASCII(line.DevicePath(), QStringLiteral("A??M5\r"), true, status, response));
    EXPECT_EQ(response, "");
    // 2500 ms for the reply, then the pause that passed the deadline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Timeout while waiting for response, exiting\\.\\r\\n\\rDuration: 0[23]:\\d\\d\\d$"))
                    .match(status)
                    .hasMatch())
        << status.toStdString();
}

TEST_F(ScriptedDriver, InitializeRunsEveryStepAndTracesTheMismatches)
{
    line.SetReply("AFACTORY RESTORE ALL", "A Factory values have been restored.\r");
    // Every step is answered, but "A S" does not match what ALSS U expects. Initialize still runs
    // every step through the final A0 and returns false.
    line.SetReply("ALSS U", "A S\r"); // the instrument stays in its own setpoint mode
    line.SetReply("ASPUE 0", "A 0\r");
    line.SetReply("ADCU 37 62", "A 62 count\r");
    line.SetReply("ADCU 2 7", "A 7 barA\r");
    line.SetReply("A", StatusN2);
    line.SetReply("A0", StatusN2);
    // Collects the MFC trace lines written while Initialize runs.
    const TraceRecorder trace(QStringLiteral("MFC"));

    EXPECT_FALSE(mfc.Initialize(TAIBrisolNivra));

    QByteArrayList commands = line.ReceivedLines();
    // Removes the empty lines sent between commands before comparing.
    commands.removeAll(QByteArray());
    EXPECT_EQ(commands, (QByteArrayList{"A", "AFACTORY RESTORE ALL", "ALSS U", "ASPUE 0", "ADCU 37 62", "ADCU 2 7", "A0"}));
    // Exactly one trace entry reports the failure, and it ends with the mismatching reply.
    const QRegularExpression failureText(QStringLiteral("^Remote control failed:\\r\\n\\rDuration: \\d\\d:\\d\\d\\d\\r\\nA S\\r\\n$"));
    EXPECT_EQ(trace.Lines().filter(failureText).size(), 1) << trace.Lines().join('\n').toStdString();
}

// End to end against the virtual controller, at the port's real pace.
class VirtualDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(instrument.Start());
        mfc.aPort.SetPort(instrument.DevicePath());
        mfc.aPort.SetBaudRate(AlicatBaudRate);
        mfc.Role = QStringLiteral("A");
    }

    TempFolder folder;
    VirtualMFC instrument;
    TAlicatMFC mfc;
};

// After Initialize the controller works in counts: 50 % is the setpoint 32000. The loop polls for
// up to 10 s until mass flow comes within 200 counts of it, while gas 1 reads back with the label
// "Ar".
TEST_F(VirtualDriver, InitializedControllerFollowsSetpointAndGasInCounts)
{
    ASSERT_TRUE(mfc.Initialize(TAIBrisolNivra));

    TAlicatData data;
    data.GasID = 1;
    ASSERT_TRUE(mfc.ChangeGas(data));
    EXPECT_EQ(instrument.GasNumber(), 1);
    EXPECT_NEAR(mfc.MaxFlow_gpm, instrument.FullScale_gpm(), 0.005); // as printed: two decimals

    data.Setpoint_pct = 50;
    ASSERT_TRUE(mfc.ApplySetpoint_pct(data));
    const QDeadlineTimer deadline(10000);
    do {
        ASSERT_TRUE(mfc.ReadStatus(data));
    } while (std::abs(data.FlowRate_mass - 32000) > 200 && !deadline.hasExpired());
    EXPECT_NEAR(data.FlowRate_mass, 32000, 200);
    EXPECT_EQ(data.SetpointFromDevice, 32000);
    EXPECT_NEAR(data.Pressure, 1.01, 0.01); // bar after set-up
    EXPECT_EQ(data.GasSN, "Ar");
    EXPECT_TRUE(data.ErrorFlags.IsEmpty());
}

// With MOV and HLD set, the controller keeps setpoint 0 even though 50 % was sent.
// ApplySetpoint_pct still succeeds, and the read returns both codes.
TEST_F(VirtualDriver, HeldValveShowsItsCodesAndKeepsItsSetpoint)
{
    ASSERT_TRUE(mfc.Initialize(TAIBrisolNivra));
    instrument.SetStatusCodes({QStringLiteral("MOV"), QStringLiteral("HLD")});
    TAlicatData data;
    data.Setpoint_pct = 50;
    ASSERT_TRUE(mfc.ApplySetpoint_pct(data));
    ASSERT_TRUE(mfc.ReadStatus(data));
    EXPECT_EQ(data.SetpointFromDevice, 0);
    EXPECT_EQ(data.ErrorFlags, Codes({TAlicatError::MOV, TAlicatError::HLD}));
    EXPECT_EQ(instrument.Setpoint_counts(), 0);
}
