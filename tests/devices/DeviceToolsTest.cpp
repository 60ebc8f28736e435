/*
 * Tests the TDeviceTools button handlers against a virtual MFC on COM6 and a virtual pump on COM8.
 * Each table case calls one handler for a device of a given type, then checks the prompts
 * recorded, whether an instrument heard the expected line, and that BeginBusy and EndBusy balance.
 * The other tests check that priming homes the pump first, holds the port until the pump is idle
 * and says so in the log, that silent, overloaded or refusing instruments are reported with their
 * reason, and that a port locked elsewhere gets nothing sent.
 */
#include "devices/DeviceTools.h"

#include "app/Startup.h"
#include "devices/DeviceInfo.h"
#include "serial/PortLock.h"
#include "sim/ScriptedInstrument.h"
#include "sim/VirtualMFC.h"
#include "sim/VirtualPump.h"
#include "support/RecordingPrompts.h"
#include "support/TempFolder.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Busy is the nesting depth of BeginBusy/EndBusy and Uses counts finished busy spans. Busy back at
// 0 means every BeginBusy had its EndBusy.
class RecordingToolsView final : public TDeviceToolsView {
public:
    void BeginBusy() override { ++Busy; }
    void EndBusy() override { --Busy; ++Uses; }
    void MM(const QString& message) override { Lines.append(message); }

    int Busy = 0;
    int Uses = 0;
    QStringList Lines;
};

// The exact prompt texts are compared for equality, so any change of wording in the tool must be
// made here too.
const QString PrimeSafety = QStringLiteral("For safety, this will disable the form and stop any new changes on devices "
                                           "until completed. Software will be unresponsive until pump stops.");
const QString SyringeSafety = QStringLiteral("For safety, this will disable the form and stop any new changes on "
                                             "devices until completed.");
const QString PrimeDone = QStringLiteral("One priming loop done, software is now reponsive again.");

// One table row: the device type to select, the handler call, the prompts expected in order, and a
// line the instruments must have heard.
struct ToolCase {
    const char* name;
    tDeviceType type;
    std::function<void(TDeviceTools&, const TDeviceInfo&)> use;
    QStringList messages;
    QByteArray sent; // a line the instrument must have heard; empty: it hears nothing
};

void PrintTo(const ToolCase& row, std::ostream* os)
{
    *os << row.name;
}

// Each refusal case (a pump tool with an MFC selected, Initialize for a pump or a demo device)
// shows one message, sends nothing and never enters the busy state.
const ToolCase Cases[] = {
    {"InitializeMFC", dtMFCA, [](TDeviceTools& t, const TDeviceInfo& d) { t.ButtonDeviceInitializeClick(d); },
     {QStringLiteral("Clicking OK will start initialization of MFC device."), QStringLiteral("Initialization done.")},
     "AFACTORY RESTORE ALL"},
    {"PrimeTenLoops", dtPump, [](TDeviceTools& t, const TDeviceInfo& d) { t.ButtonPrimePumpClick(d, 10); },
     {PrimeSafety, PrimeDone}, "/1V3000gIA24000OA0G10R"},
    {"ChangeSyringe", dtPump, [](TDeviceTools& t, const TDeviceInfo& d) { t.ButtonChangeSyringeClick(d); },
     {SyringeSafety, QStringLiteral("Change the syringe and click OK only after done.")}, "/1V4000IA24000R"},
    {"PrimeWithMFCSelected", dtMFCA, [](TDeviceTools& t, const TDeviceInfo& d) { t.ButtonPrimePumpClick(d, 1); },
     {QStringLiteral("No pump selected")}, {}},
    {"SyringeWithMFCSelected", dtMFCB, [](TDeviceTools& t, const TDeviceInfo& d) { t.ButtonChangeSyringeClick(d); },
     {QStringLiteral("No pump selected")}, {}},
    {"InitializePump", dtPump, [](TDeviceTools& t, const TDeviceInfo& d) { t.ButtonDeviceInitializeClick(d); },
     {QStringLiteral("There is no Initialize procedure for Pump device")}, {}},
    {"InitializeDemo", dtMFCDemo, [](TDeviceTools& t, const TDeviceInfo& d) { t.ButtonDeviceInitializeClick(d); },
     {QStringLiteral("There is no Initialize procedure for demo device")}, {}},
};

class DeviceToolsTest : public ::testing::TestWithParam<ToolCase> {
protected:
    void SetUp() override
    {
        RunStartupSequence();
        mfc.SetSerialNumber(QStringLiteral("432389"));
        pump.SetInitDurationMS(200);
        // Ten priming loops take 9 s instead of 45 s: still longer than the
        // 5 s the tool once waited for them.
        pump.SetTimeScale(0.2);
        ASSERT_TRUE(mfc.Start() && mfc.Register(QStringLiteral("COM6")));
        ASSERT_TRUE(pump.Start() && pump.Register(QStringLiteral("COM8")));
    }

    // Only the type and the port are set. dtPump maps to COM8 and every other type to COM6, so a
    // demo device points at the MFC's port.
    TDeviceInfo Device(tDeviceType type) const
    {
        TDeviceInfo device;
        device.DevType = type;
        device.COMPort = type == dtPump ? QStringLiteral("COM8") : QStringLiteral("COM6");
        return device;
    }

    // What both instruments heard, MFC first, so one check covers either port.
    QByteArrayList Sent() const { return mfc.ReceivedLines() + pump.ReceivedLines(); }

    TempFolder folder;
    RecordingPrompts prompts;
    RecordingToolsView view;
    // view is declared before tools and so is constructed before it, which makes the reference
    // passed here valid.
    TDeviceTools tools{view};
    VirtualMFC mfc;
    VirtualPump pump;
};

TEST_P(DeviceToolsTest, ActsOrRefusesAsTheDeviceAllows)
{
    GetParam().use(tools, Device(GetParam().type));
    EXPECT_EQ(prompts.Messages, GetParam().messages);
    EXPECT_EQ(view.Busy, 0) << "the window is free again";
    if (GetParam().sent.isEmpty()) {
        EXPECT_TRUE(Sent().isEmpty()) << Sent().join(' ').toStdString();
        // A refused action never enters the busy state, so no finished use is counted.
        EXPECT_EQ(view.Uses, 0);
    } else {
        EXPECT_TRUE(Sent().contains(GetParam().sent)) << Sent().join(' ').toStdString();
        EXPECT_EQ(view.Uses, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, DeviceToolsTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

using PumpToolsTest = DeviceToolsTest;

// The tool returns, and lets go of the port, only once the pump has finished
// priming; the log tells the operator meanwhile.
TEST_F(PumpToolsTest, PrimingHomesThePumpRunsTheLoopsAndHoldsThePortUntilTheyEnd)
{
    // The timer can fire only while ButtonPrimePumpClick processes events. Each time, it tries to
    // take COM8 while the pump is busy, and any success sets this flag.
    bool takenWhilePriming = false;
    QTimer otherUser;
    QObject::connect(&otherUser, &QTimer::timeout, &otherUser, [&] {
        TPortLock lock;
        QString refusal;
        if (pump.IsBusy() && lock.Acquire(QStringLiteral("COM8"), refusal))
            takenWhilePriming = true;
    });
    otherUser.start(100);
    QElapsedTimer priming;
    priming.start();
    tools.ButtonPrimePumpClick(Device(dtPump), 10);
    otherUser.stop();

    const QByteArrayList sent = pump.ReceivedLines();
    // The homing command must appear before the priming command in what the pump heard.
    const qsizetype homed = sent.indexOf("/1ZN1R");
    const qsizetype primed = sent.indexOf("/1V3000gIA24000OA0G10R");
    ASSERT_GE(homed, 0) << sent.join(' ').toStdString();
    EXPECT_GT(primed, homed) << sent.join(' ').toStdString();
    // Ten loops at time scale 0.2 take about 9 s, so a return before 8000 ms means the tool did
    // not wait for the loops.
    EXPECT_GT(priming.elapsed(), 8000) << "ten loops take 9 s here";
    EXPECT_FALSE(pump.IsBusy()) << "returned while priming";
    EXPECT_FALSE(takenWhilePriming);
    EXPECT_EQ(prompts.Messages, (QStringList{PrimeSafety, PrimeDone}));
    EXPECT_EQ(view.Lines, QStringList{QStringLiteral(
                              "COM8 (Pump): priming, 10 loop(s); the window stays disabled until the pump is ready")});
}

// What went wrong is said, at once, and "done" only when it was.
TEST_F(PumpToolsTest, APumpThatDoesNotAnswerIsSaidAtOnce)
{
    pump.SetFault(LineFault::Silent);
    QElapsedTimer priming;
    priming.start();
    tools.ButtonPrimePumpClick(Device(dtPump), 1);
    // A silent pump is reported well before the 60 s homing wait would have run out.
    EXPECT_LT(priming.elapsed(), 20000) << "not the full 60 s of homing";
    EXPECT_EQ(prompts.Messages,
              (QStringList{PrimeSafety, QStringLiteral("The pump on COM8 does not answer: nothing was done.")}));
    // Only the first query was sent. Neither homing nor priming followed it.
    EXPECT_EQ(pump.ReceivedLines(), QByteArrayList{"/1?22"});
}

TEST_F(PumpToolsTest, AnOverloadWhilePrimingIsSaid)
{
    QTimer overload;
    overload.setSingleShot(true);
    // The timer fires once 2000 ms after its start. If the pump is busy it overloads it, otherwise
    // it tries again in 50 ms.
    QObject::connect(&overload, &QTimer::timeout, &overload, [&] {
        if (pump.IsBusy())
            pump.Overload();
        else
            overload.start(50);
    });
    overload.start(2000); // after homing
    tools.ButtonPrimePumpClick(Device(dtPump), 10);
    // value(1) is the prompt after the safety one. It returns an empty string if there is none, so
    // a missing prompt fails the comparison without going out of range.
    EXPECT_EQ(prompts.Messages.value(1),
              QStringLiteral("The pump on COM8 stopped with an error: Ready, Syringe overload - Occurs when the syringe "
                             "encounters excessive back pressure."));
}

using MFCToolsTest = DeviceToolsTest;

// "Initialization done." only when every step got its reply; otherwise why not.
TEST_F(MFCToolsTest, AnInitialisationThatFailedIsSaidWithItsReason)
{
    mfc.SetFault(LineFault::Silent);
    tools.ButtonDeviceInitializeClick(Device(dtMFCA));
    EXPECT_EQ(prompts.Messages.value(1), QStringLiteral("Initialization failed: the MFC on COM6 does not answer"));

    // An instrument that refuses every command.
    ScriptedInstrument refusing(19200);
    refusing.SetDefaultReply("?\r");
    refusing.SetReply("", ""); // a real unit does not answer an empty line
    ASSERT_TRUE(refusing.Start() && refusing.Register(QStringLiteral("COM9")));
    TDeviceInfo device = Device(dtMFCA);
    device.COMPort = QStringLiteral("COM9");
    prompts.Messages.clear();
    tools.ButtonDeviceInitializeClick(device);
    // Each failed step is listed with its reply, separated by "\n". Remote control is tried twice,
    // so it appears twice.
    EXPECT_EQ(prompts.Messages.value(1), QStringLiteral("Initialization failed: Factory reset failed: \"?\"\n"
                                                        "Remote control failed: \"?\"\nRemote control failed: \"?\"\n"
                                                        "Remote setpoint mode:count failed: \"?\"\n"
                                                        "Pressure barA failed: \"?\""));
}

TEST_F(PumpToolsTest, APortInUseIsRefusedAndNothingIsSent)
{
    TPortLock otherUser;
    QString refusal;
    // The test process holds the lock, so the tool must refuse COM8 before sending anything.
    ASSERT_TRUE(otherUser.Acquire(QStringLiteral("COM8"), refusal));
    tools.ButtonChangeSyringeClick(Device(dtPump));
    // The two prompts are the safety notice and the refusal that names the holder.
    ASSERT_EQ(prompts.Messages.size(), 2);
    EXPECT_TRUE(prompts.Messages.last().startsWith(QStringLiteral("Port COM8 is in use by Tarvo (process ")))
        << prompts.Messages.last().toStdString();
    EXPECT_TRUE(pump.ReceivedLines().isEmpty());
}

} // namespace
