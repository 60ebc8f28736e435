/*
 * Tests the PSD4 pump driver at two levels: SetStatus fed bare reply text, and whole exchanges
 * over a serial line. ScriptedPump answers each command line from a table, ready by default, and
 * records the lines it receives, so a test can script replies, queue one-off answers and compare
 * the exact commands the driver sent. The VirtualPump tests run against a simulated pump with real
 * timing, covering initialisation, refusals, dispensing and the stored serial. A driver whose
 * identification failed sends nothing afterwards.
 */
#include "pump/PSD4.h"

#include "base/Errors.h"
#include "serial/SerialPort.h"
#include "sim/ScriptedInstrument.h"
#include "sim/VirtualPump.h"

#include <gtest/gtest.h>

namespace {

// Framed replies: "/0", the status character and any data, then the end bytes; Answer builds the
// same frame around its argument.
const QByteArray Ready = "/0`\x03\r\n";
const QByteArray Busy = "/0@\x03\r\n";
const QByteArray Identified = "/0`255\x03\r\n";

QByteArray Answer(const char* statusAndData)
{
    return QByteArray("/0") + statusAndData + "\x03\r\n";
}

// Only the text is filled, as SetStatus reads it: "/0" with the status character third.
TSerialResponse Reply(const QString& text)
{
    TSerialResponse response;
    response.Response = text;
    return response;
}

// A pump that answers from a script: identified, and ready for everything
// else unless a test scripts otherwise.
class ScriptedPump : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The identification query gets its own reply; every other line is answered ready unless a
        // test scripts it.
        line.SetReply("/1?22", Identified);
        line.SetDefaultReply(Ready);
        ASSERT_TRUE(line.Start());
    }

    void Connect()
    {
        ASSERT_TRUE(pump.Connect(line.DevicePath()));
        // Clearing after connecting leaves only the lines a test's own calls send.
        line.ClearReceivedLines();
    }

    ScriptedInstrument line{VirtualPump::BaudRate};
    TPSD4 pump;
};

} // namespace

TEST(PSD4SetStatus, DecodesTheStatusCharacter)
{
    struct Case {
        char16_t status;
        EnumPumpState state;
    };
    const Case errors[] = {
        {u'a', ps_Initialization_error__Occurs_when_a_syringe_or_valve_error_happens_during_initialization},
        {u'b', ps_Invalid_command__Occurs_when_an_unrecognized_command_is_used},
        {u'c', ps_Invalid_operand__Occurs_when_and_invalid_parameter_is_given_with_a_command},
        {u'd', ps_Invalid_command_sequence__Occurs_when_the_command_communication_protocol_is_incorrect},
        {u'f', ps_EEPROM_failure__Occurs_when_the_EEPROM_is_faulty},
        {u'g', ps_Syringe_not_initialized__Occurs_when_the_syringefails_to_initialize},
        {u'i', ps_Syringe_overload__Occurs_when_the_syringe_encounters_excessive_back_pressure},
        {u'j', ps_Valve_overload__Occurs_when_the_valve_drive_encounters_excessive_back_pressure},
        {u'k', ps_Syringe_move_not_allowed__When_the_valve_is_in_the_bypass_or_throughput_position_syringe_move_commands_are_not_allowed},
        {u'o', ps_Pump_is_busy__Occurs_when_the_command_buffer_is_full},
    };
    TPSD4 pump;
    for (const Case& c : errors) {
        // A lower-case letter reports its error with the pump ready; the same letter upper-case,
        // shifted by 'A' minus 'a', reports that error busy, and the trailing data does not change
        // the decoding.
        pump.SetStatus(Reply(QStringLiteral("/0") + QChar(c.status)));
        EXPECT_EQ(pump.State(), c.state) << char(c.status);
        EXPECT_FALSE(pump.Busy()) << char(c.status);
        const char16_t upper = char16_t(c.status - u'a' + u'A');
        pump.SetStatus(Reply(QStringLiteral("/0") + QChar(upper) + QStringLiteral("12")));
        EXPECT_EQ(pump.State(), c.state) << char(upper);
        EXPECT_TRUE(pump.Busy()) << char(upper);
    }

    // No error: grave accent and U+2018 (byte 0x91 in Windows-1252) ready, at sign busy.
    const struct {
        const char16_t* reply;
        bool busy;
    } noError[] = {{u"/0`", false}, {u"/0@", true}, {u"/0\u2018", false}};
    // Each case starts from an overload error, so a state of no error shows that this reply
    // cleared it.
    for (const auto& c : noError) {
        pump.SetStatus(Reply(QStringLiteral("/0i")));
        pump.SetStatus(Reply(QString::fromUtf16(c.reply)));
        EXPECT_EQ(pump.State(), ps_No_error) << QString::fromUtf16(c.reply).toStdString();
        EXPECT_EQ(pump.Busy(), c.busy) << QString::fromUtf16(c.reply).toStdString();
    }
}

TEST(PSD4SetStatus, UnknownOrMissingStatusCharacter)
{
    TPSD4 pump;
    // Starting busy with an overload gives a state that a bad reply could visibly change.
    pump.SetStatus(Reply(QStringLiteral("/0I")));

    // Too short to carry a status, or not a pump reply at all (noise that
    // happens to hold a status letter third): nothing changes, and the
    // exchange counts as failed.
    for (const char* reply : {"/0", "x@I`", "0/`", "/1`", "?`i"}) {
        pump.SetStatus(Reply(QString::fromLatin1(reply)));
        EXPECT_EQ(pump.State(), ps_Syringe_overload__Occurs_when_the_syringe_encounters_excessive_back_pressure) << reply;
        EXPECT_TRUE(pump.Busy()) << reply;
        EXPECT_FALSE(pump.LastReplyGood()) << reply;
    }

    // A character outside the table keeps the state but clears busy, in either case.
    for (const char* reply : {"/0E", "/0e", "/0H", "/0m"}) {
        pump.SetStatus(Reply(QStringLiteral("/0I")));
        // Each reply follows a fresh busy overload, so the clearing of busy is seen every time.
        pump.SetStatus(Reply(QString::fromLatin1(reply)));
        EXPECT_EQ(pump.State(), ps_Syringe_overload__Occurs_when_the_syringe_encounters_excessive_back_pressure) << reply;
        EXPECT_FALSE(pump.Busy()) << reply;
    }
}

TEST(PSD4SetStatus, StatusAsStringSpellsTheState)
{
    TPSD4 pump;
    // A fresh driver is ready with state Undefined.
    EXPECT_EQ(pump.StatusAsString(), QStringLiteral("Ready, Undefined"));
    pump.SetStatus(Reply(QStringLiteral("/0A")));
    EXPECT_EQ(pump.StatusAsString(),
              QStringLiteral("Busy, Initialization error - Occurs when a syringe or valve error happens during initialization"));
    pump.SetStatus(Reply(QStringLiteral("/0`")));
    EXPECT_EQ(pump.StatusAsString(), QStringLiteral("Ready, No error"));
}

TEST(PSD4, RampTimeClampsSpeeds)
{
    // The speeds are held to a range before their gap is divided by the third value: (1000 - 100)
    // / 10 = 90, while 7000 is held at 6000 and 10 raised to 50, giving 5950 / 100 = 59.5 s.
    EXPECT_DOUBLE_EQ(TPSD4::RampTimeSeconds(100, 1000, 10), 90.0);
    EXPECT_DOUBLE_EQ(TPSD4::RampTimeSeconds(7000, 10, 100), (6000 - 50) / 100.0);
}

TEST_F(ScriptedPump, ConnectAcceptsTheIdentificationWithAnyStatus)
{
    // A pump left dispensing answers busy, one that met an error names it:
    // each is a pump, and Busy says which.
    const struct {
        QByteArray reply;
        bool busy;
    } pumps[] = {{Answer("`255"), false}, {Answer("@255"), true},   {Answer("i255"), false},
                 {Answer("I255"), true},  {Answer("\x91" "255"), false}};
    // A new driver for each case, on the same line, so nothing from an earlier connection carries
    // over.
    for (const auto& c : pumps) {
        line.SetReply("/1?22", c.reply);
        TPSD4 other;
        EXPECT_TRUE(other.Connect(line.DevicePath())) << c.reply.toStdString();
        EXPECT_EQ(other.State(), ps_Connected) << c.reply.toStdString();
        EXPECT_EQ(other.Busy(), c.busy) << c.reply.toStdString();
    }

    // Another value, a character that is no status, a reply not from a
    // pump: nothing is sent after it.
    for (const QByteArray& reply : {Answer("`256"), Answer("E255"), QByteArray("/1`255\x03\r\n"), QByteArray("255\r")}) {
        line.SetReply("/1?22", reply);
        line.ClearReceivedLines();
        TPSD4 other;
        EXPECT_FALSE(other.Connect(line.DevicePath())) << reply.toStdString();
        EXPECT_EQ(other.State(), ps_Undefined);

        TSerialResponse response;
        // A driver whose identification failed refuses to send: the status names the framed
        // command, LastCommand stays empty and the line saw only the query.
        EXPECT_FALSE(other.SendCommand(QStringLiteral("ZN1R"), response, true));
        EXPECT_EQ(response.Status, QStringLiteral("Pump state undefined, cannot send command: /1ZN1R\r"));
        EXPECT_TRUE(other.LastCommand.isEmpty());
        EXPECT_EQ(line.ReceivedLines(), QByteArrayList{"/1?22"});
    }
}

TEST_F(ScriptedPump, SendCommandReportsAttemptNotAcknowledgement)
{
    Connect();
    line.SetReply("/1ZN1R", QByteArray()); // silent
    TSerialResponse response;
    // True because the command went out; the missing reply shows only as a non-empty status and an
    // unchanged state.
    EXPECT_TRUE(pump.SendCommand(QStringLiteral("ZN1R"), response, true));
    EXPECT_FALSE(response.Status.isEmpty());
    EXPECT_EQ(pump.State(), ps_Connected); // nothing decoded
    EXPECT_EQ(pump.LastCommand, QStringLiteral("ZN1R"));

    // A scripted error reply is decoded into the state.
    line.SetReply("/1A0R", Answer("g"));
    EXPECT_TRUE(pump.SendCommand(QStringLiteral("A0R"), response, true));
    EXPECT_EQ(response.Response, QStringLiteral("/0g"));
    EXPECT_EQ(pump.State(), ps_Syringe_not_initialized__Occurs_when_the_syringefails_to_initialize);
    EXPECT_EQ(line.ReceivedLines(), (QByteArrayList{"/1ZN1R", "/1A0R"}));
}

TEST_F(ScriptedPump, LateOrDoubledReplyIsNotTakenForAnAnswer)
{
    Connect();
    // Busy, but only after the time-out: the next query must not read it.
    line.SetReplyDelayMS(VirtualLine::SlowReplyMS);
    line.SetReply("/1Q", Busy);
    TSerialResponse response;
    pump.SendCommand(QStringLiteral("Q"), response, true);
    // The late reply marks the exchange bad.
    EXPECT_FALSE(pump.LastReplyGood());
    line.SetReplyDelayMS(0);
    line.SetReply("/1Q", Ready);
    // The next query reads its own ready reply, so the late busy is not taken as this answer.
    pump.SendCommand(QStringLiteral("Q"), response, true);
    EXPECT_EQ(response.Response, QStringLiteral("/0`"));
    EXPECT_FALSE(pump.Busy());

    // Two replies in one read: the line is out of step with the commands.
    line.SetReply("/1Q", Busy + Ready);
    pump.SendCommand(QStringLiteral("Q"), response, true);
    EXPECT_FALSE(pump.LastReplyGood());
    EXPECT_FALSE(pump.Busy()) << "the state stays as it was";
}

TEST_F(ScriptedPump, StopOnAReadyPumpTakesOneCommand)
{
    Connect();
    // A ready reply to the stop needs no further query.
    EXPECT_TRUE(pump.Stop());
    EXPECT_EQ(line.ReceivedLines(), QByteArrayList{"/1T"});
}

TEST_F(ScriptedPump, StopWaitsForTheBusyPump)
{
    Connect();
    // The stop answers busy and so does the first query, from the queue; the second query gets the
    // default ready reply, so three lines go out.
    line.SetReply("/1T", Busy);
    line.QueueReply("/1Q", Busy);
    EXPECT_TRUE(pump.Stop());
    EXPECT_EQ(line.ReceivedLines(), (QByteArrayList{"/1T", "/1Q", "/1Q"}));

    // Ready with an error letter (the overload that halted it): stopped.
    line.SetReply("/1T", Answer("i"));
    EXPECT_TRUE(pump.Stop());
    // Busy with an error letter: still moving.
    line.SetReply("/1T", Answer("I"));
    // Busy after the stop, busy on the queued first query, then the set ready-with-error reply
    // ends the wait: again three lines.
    line.QueueReply("/1Q", Answer("I"));
    line.SetReply("/1Q", Answer("i"));
    line.ClearReceivedLines();
    EXPECT_TRUE(pump.Stop());
    EXPECT_EQ(line.ReceivedLines(), (QByteArrayList{"/1T", "/1Q", "/1Q"}));
}

TEST_F(ScriptedPump, StopOnASilentPumpFails)
{
    Connect();
    // The last reply said ready; without an answer to the stop that proves nothing.
    line.SetDefaultReply(QByteArray());
    EXPECT_FALSE(pump.Stop());
    // It keeps querying, more than once, before giving up.
    EXPECT_GT(line.ReceivedLines().count("/1Q"), 1);
}

TEST_F(ScriptedPump, WaitUntilFree)
{
    Connect();
    line.QueueReply("/1Q", Busy);
    line.QueueReply("/1Q", Busy);
    // Two queued busy answers, then the default ready one: three queries before it returns true.
    EXPECT_TRUE(pump.WaitUntilFree(15));
    EXPECT_EQ(line.ReceivedLines(), (QByteArrayList{"/1Q", "/1Q", "/1Q"}));

    // A silent pump: queries every 250 ms until the limit, then false.
    line.SetDefaultReply(QByteArray());
    line.ClearReceivedLines();
    // The limit is in seconds: 0.6 s at one query every 250 ms leaves room for at least two
    // queries.
    EXPECT_FALSE(pump.WaitUntilFree(0.6));
    // With no answer the pump still counts as busy.
    EXPECT_TRUE(pump.Busy());
    EXPECT_GE(line.ReceivedLines().size(), 2);

    // A driver that never identified its pump gives up after the limit too.
    TPSD4 unidentified;
    EXPECT_FALSE(unidentified.WaitUntilFree(0.3));
}

TEST_F(ScriptedPump, SerialJoinsThePartsAsText)
{
    Connect();
    line.QueueReply("/1?", Answer("`12"));
    line.QueueReply("/1?", Answer("`5"));
    // The two replies are joined as text: "12" then "5" give 125, not their sum; the expected
    // lines are the whole exchange in order.
    EXPECT_EQ(pump.Serial(), 125);
    EXPECT_EQ(line.ReceivedLines(),
              (QByteArrayList{"/1ZN1R", "/1Q", "/1e12R", "/1?", "/1e13R", "/1?", "/1A0R"}));
}

TEST_F(ScriptedPump, SerialWithoutRepliesRaises)
{
    Connect();
    line.SetReply("/1?", QByteArray());
    // No reply, and a reply with a non-digit, both raise EConvertError instead of giving a number.
    EXPECT_THROW(pump.Serial(), EConvertError);

    line.SetReply("/1?", Answer("`12x"));
    EXPECT_THROW(pump.Serial(), EConvertError);
}

TEST_F(ScriptedPump, SerialStoreWritesBothHalves)
{
    Connect();
    EXPECT_TRUE(pump.SerialStore(QStringLiteral("2020465")));
    // The serial is split into its first four digits and the rest, 2020 and 465, each written by
    // its own command.
    EXPECT_EQ(line.ReceivedLines(), (QByteArrayList{"/1s12A2020R", "/1s13A465R"}));

    TPSD4 unidentified;
    // A driver without an identified pump stores nothing and returns false.
    EXPECT_FALSE(unidentified.SerialStore(QStringLiteral("2020465")));
}

// Against the virtual pump, with the port's real pauses.
TEST(PSD4VirtualPump, IdentifiesInitialisesAndReadsItsSerial)
{
    VirtualPump line(QStringLiteral("2020465"));
    // Initialisation lasts 700 ms in the simulated pump, so the driver sees it busy right after
    // Initialize.
    line.SetInitDurationMS(700);
    ASSERT_TRUE(line.Start());

    TPSD4 pump;
    ASSERT_TRUE(pump.Connect(line.DevicePath()));
    QString feedback;
    pump.Initialize(QStringLiteral("ZN1R"), feedback);
    EXPECT_TRUE(pump.Initialized());
    EXPECT_TRUE(pump.Busy());
    EXPECT_TRUE(pump.WaitUntilFree(15));
    EXPECT_TRUE(line.IsInitialized());
    // The serial the simulated pump was made with comes back through Serial.
    EXPECT_EQ(pump.Serial(), 2020465);
    EXPECT_EQ(line.Position(), 0);
}

TEST(PSD4VirtualPump, ReportsWhatThePumpRefuses)
{
    VirtualPump line;
    line.SetInitDurationMS(2000);
    ASSERT_TRUE(line.Start());
    TPSD4 pump;
    ASSERT_TRUE(pump.Connect(line.DevicePath()));
    TSerialResponse response;

    // A move before initialisation is refused with the not-initialised error while the pump stays
    // ready.
    pump.SendCommand(QStringLiteral("A100R"), response, true);
    EXPECT_EQ(pump.State(), ps_Syringe_not_initialized__Occurs_when_the_syringefails_to_initialize);
    EXPECT_FALSE(pump.Busy());

    pump.SendCommand(QStringLiteral("ZN1R"), response, true);
    EXPECT_EQ(response.Response, QStringLiteral("/0@"));
    // While initialising, a move is refused as busy and the pump stays busy.
    pump.SendCommand(QStringLiteral("A100R"), response, true);
    EXPECT_EQ(pump.State(), ps_Pump_is_busy__Occurs_when_the_command_buffer_is_full);
    EXPECT_TRUE(pump.Busy());
    // The top speed may change while busy; queries are answered.
    pump.SendCommand(QStringLiteral("V1000R"), response, true);
    EXPECT_EQ(response.Response, QStringLiteral("/0@"));
    EXPECT_EQ(line.TopSpeed(), 1000);
    pump.SendCommand(QStringLiteral("?"), response, true);
    EXPECT_EQ(response.Response, QStringLiteral("/0@0"));

    // Any command during the busy spell gets the busy error, even an unknown one.
    pump.SendCommand(QStringLiteral("X"), response, true);
    EXPECT_EQ(pump.State(), ps_Pump_is_busy__Occurs_when_the_command_buffer_is_full);

    EXPECT_TRUE(pump.Stop()); // also ends the initialisation
    pump.SendCommand(QStringLiteral("X"), response, true);
    // Once stopped, the unknown X is reported as an invalid command.
    EXPECT_EQ(pump.State(), ps_Invalid_command__Occurs_when_an_unrecognized_command_is_used);

    // An injected overload comes back on the next query as ready with that error.
    line.SetPumpError('i');
    pump.SendCommand(QStringLiteral("Q"), response, true);
    EXPECT_EQ(pump.State(), ps_Syringe_overload__Occurs_when_the_syringe_encounters_excessive_back_pressure);
    EXPECT_FALSE(pump.Busy());

    line.SetPumpError(0);
    // The alternative ready byte decodes as no error and not busy, as the grave accent does.
    line.SetReadyByte(VirtualPump::ReadyStatusByteAlt);
    pump.SendCommand(QStringLiteral("Q"), response, true);
    EXPECT_EQ(response.Response, QStringLiteral("/0\u2018"));
    EXPECT_EQ(pump.State(), ps_No_error);
    EXPECT_FALSE(pump.Busy());
}

TEST(PSD4VirtualPump, DispensesUntilStoppedAndKeepsAStoredSerial)
{
    VirtualPump line(QStringLiteral("1"));
    line.SetInitDurationMS(50);
    ASSERT_TRUE(line.Start());
    TPSD4 pump;
    ASSERT_TRUE(pump.Connect(line.DevicePath()));
    QString feedback;
    pump.Initialize(QStringLiteral("ZN1R"), feedback);
    ASSERT_TRUE(pump.WaitUntilFree(15));

    TSerialResponse response;
    // A dispensing command keeps the pump busy until it is stopped.
    pump.SendCommand(QStringLiteral("gIV6000A24000OV1000gD1M5G24000GR"), response, true);
    EXPECT_TRUE(pump.Busy());
    EXPECT_FALSE(pump.WaitUntilFree(0.5)); // a dispensing command never ends by itself
    EXPECT_TRUE(pump.Stop());
    EXPECT_FALSE(line.IsBusy());

    EXPECT_TRUE(pump.SerialStore(QStringLiteral("12345678")));
    // 12345678 is split into 1234 and 5678, each stored as A followed by its half.
    EXPECT_EQ(line.StoredString(12), QStringLiteral("A1234"));
    EXPECT_EQ(line.StoredString(13), QStringLiteral("A5678"));
    // Reading it back joins the halves into the whole number.
    EXPECT_EQ(pump.Serial(), 12345678);
}
