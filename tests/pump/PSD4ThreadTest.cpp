#include "pump/PSD4Thread.h"

#include "base/MainThreadWait.h"
#include "pump/PSD4.h"
#include "serial/SerialPort.h"
#include "sim/VirtualPump.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>

namespace {

const QString Dispense = QStringLiteral("gIV6000A24000OV8A0GR");

// A worker on a virtual pump, created as run control creates it but not yet
// started. The worker's exchanges run on this (the main) thread, so every
// wait here processes events.
class PumpThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        line.SetInitDurationMS(50);
        ASSERT_TRUE(line.Start());
        thread = CreatePumpThread(line.DevicePath(), QStringLiteral("Nivra test"));
        // The pump answers within milliseconds; short pauses keep the passes quick.
        thread->Pump->COM()->SetWindowsReadLoopTimeoutMS(20);
        thread->Pump->COM()->SetReadoutTimeoutMS(200);
    }

    // What the pump was told, without the status queries that watch it.
    QByteArrayList Commands() const
    {
        QByteArrayList commands = line.ReceivedLines();
        commands.removeAll("/1Q");
        return commands;
    }

    bool WaitFor(const std::function<bool()>& done)
    {
        constexpr int LimitMS = 20000;
        return WaitProcessingEvents(done, LimitMS);
    }

    // Lets the worker run `passes` more passes (each ends with a new DataTime).
    bool WaitPasses(int passes)
    {
        QSet<double> seen{thread->GUIIn.DataTime};
        return WaitFor([&] {
            seen.insert(thread->GUIIn.DataTime);
            return seen.size() > passes;
        });
    }

    // Started, connected and initialised in the worker, then dispensing.
    bool StartDispensing()
    {
        thread->start();
        if (!WaitFor([&] { return thread->GUIIn.Connected; }))
            return false;
        EXPECT_TRUE(line.IsInitialized());
        line.ClearReceivedLines();
        thread->GUIOut.Command = Dispense;
        thread->GUIOut.Setpoint = 0.5;
        return WaitFor([&] { return thread->GUIIn.Setpoint == 0.5; });
    }

    VirtualPump line;
    std::unique_ptr<TPSD4Thread> thread;
};

} // namespace

TEST_F(PumpThread, ConnectsInTheWorkerInTheDescribedOrder)
{
    EXPECT_TRUE(line.ReceivedLines().isEmpty()) << "creating the worker touches no port";
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return thread->GUIIn.Connected; }));
    const QByteArrayList lines = line.ReceivedLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(0, 2), (QByteArrayList{"/1?22", "/1ZN1R"}));
    EXPECT_EQ(lines.last(), QByteArray("/1Q")) << "waited until the pump was free";
}

TEST_F(PumpThread, SendsACommandOnlyWhenItChanges)
{
    ASSERT_TRUE(StartDispensing());
    // The running command is stopped before the new one goes out.
    const QByteArrayList applied{"/1TR", "/1" + Dispense.toLatin1()};
    EXPECT_EQ(Commands(), applied);
    EXPECT_TRUE(line.IsBusy());

    ASSERT_TRUE(WaitPasses(3));
    EXPECT_EQ(Commands(), applied);

    // "TR" is the zero-rate command: sent alone, and the setpoint reads 0.
    thread->GUIOut.Command = QStringLiteral("TR");
    thread->GUIOut.Setpoint = 0.7;
    ASSERT_TRUE(WaitFor([&] { return thread->GUIIn.Setpoint == 0; }));
    ASSERT_TRUE(WaitPasses(2));
    EXPECT_EQ(Commands(), applied + QByteArrayList{"/1TR"});
    EXPECT_FALSE(line.IsBusy());
    EXPECT_GT(thread->GUIIn.DataTime, 0);
}

TEST_F(PumpThread, StopRequestEndsTheWorker)
{
    ASSERT_TRUE(StartDispensing());
    thread->GUIOut.ToTerminate = true;
    ASSERT_TRUE(WaitFor([&] { return thread->GUIIn.IsTerminated; }));
    EXPECT_EQ(thread->GUIIn.Command, QStringLiteral("TR"));
    EXPECT_EQ(thread->GUIIn.Setpoint, 0.5); // the last applied command's
    EXPECT_TRUE(thread->GUIIn.aMessage.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return thread->isFinished(); }));
    EXPECT_EQ(line.ReceivedLines().last(), QByteArray("/1T"));
    EXPECT_FALSE(line.IsBusy());
}

TEST_F(PumpThread, PumpThatStaysBusyFailsToTerminate)
{
    ASSERT_TRUE(StartDispensing());
    line.SetStaysBusy(true);
    thread->GUIOut.ToTerminate = true;
    ASSERT_TRUE(WaitFor([&] { return thread->GUIIn.aMessage == QStringLiteral("Failed to terminate"); }));
    EXPECT_FALSE(thread->GUIIn.IsTerminated);
    EXPECT_FALSE(thread->isFinished());
    thread.reset(); // ends the worker although its pump never stops
}

TEST_F(PumpThread, DestroyReturnsWhenThePumpNeverAnswers)
{
    // The port's real pauses: each unanswered command takes over a second.
    thread->Pump->COM()->SetWindowsReadLoopTimeoutMS(333);
    thread->Pump->COM()->SetReadoutTimeoutMS(1000);
    line.SetFault(LineFault::Silent);
    thread->GUIOut.Command = Dispense;
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return line.ReceivedLines().contains("/1?22"); }));
    thread.reset(); // while the worker waits for a reply
}

TEST_F(PumpThread, DestroyReturnsWhileTheWorkerWaitsForItsExchange)
{
    thread->start();
    // No events processed until the destructor: the worker's first exchange
    // can only run inside it.
    thread.reset();
}

// A pump left dispensing by a program that ended without stopping it (a
// crash, a kill) answers busy: the worker finds it, stops it and says so,
// then initialises it as always.
TEST_F(PumpThread, StopsACommandLeftRunningBeforeItInitialises)
{
    ASSERT_TRUE(line.Command("ZN1R").startsWith("/0@"));
    ASSERT_TRUE(WaitFor([&] { return line.IsInitialized(); }));
    ASSERT_TRUE(line.Command(Dispense.toLatin1()).startsWith("/0@"));

    thread->start();
    ASSERT_TRUE(WaitFor([&] { return thread->GUIIn.Connected; }));
    const QByteArrayList lines = line.ReceivedLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(0, 2), (QByteArrayList{"/1?22", "/1T"}));
    EXPECT_GT(lines.indexOf("/1ZN1R"), 1);
    ASSERT_EQ(thread->GUIIn.Notes.size(), 1);
    EXPECT_TRUE(thread->GUIIn.Notes.first().Text.contains(QStringLiteral("stopped it")));
    EXPECT_TRUE(thread->GUIIn.Fault.isEmpty());
    EXPECT_FALSE(line.IsBusy());
}

// An overload halts the pump and leaves it not initialised. The worker never
// initialises it by itself (not while it watches, not for a new command of a
// running program); Stop leaves it shown faulted; the operator's next start
// initialises it, says so, and doses.
TEST_F(PumpThread, AfterAnOverloadOnlyAStartInitialisesThePumpAgain)
{
    ASSERT_TRUE(StartDispensing());
    // The same setpoint applied again while all is well: nothing to do, and
    // nothing kept for later.
    ++thread->GUIOut.Starts;
    ASSERT_TRUE(WaitPasses(3));
    line.Overload();
    ASSERT_TRUE(WaitFor([&] { return thread->Faulted(); }));
    ASSERT_TRUE(WaitPasses(12)); // a few watches
    EXPECT_FALSE(line.ReceivedLines().contains("/1ZN1R")) << line.ReceivedLines().join(' ').toStdString();

    // A program's next step: sent as it is, refused, no initialisation.
    thread->GUIOut.Command = QStringLiteral("gIV6000A24000OV9A0GR");
    ASSERT_TRUE(WaitFor([&] { return line.ReceivedLines().contains("/1gIV6000A24000OV9A0GR"); }));
    ASSERT_TRUE(WaitPasses(3));
    EXPECT_FALSE(line.ReceivedLines().contains("/1ZN1R")) << line.ReceivedLines().join(' ').toStdString();
    EXPECT_TRUE(thread->Faulted());

    // Stop: at rest, but still not initialised.
    thread->GUIOut.Command = QStringLiteral("TR");
    ASSERT_TRUE(WaitFor([&] { return Commands().endsWith("/1TR"); }));
    ASSERT_TRUE(WaitPasses(2));
    EXPECT_TRUE(thread->Faulted()) << "shown as a fault, not as ready";
    EXPECT_FALSE(line.ReceivedLines().contains("/1ZN1R"));

    // Started again by the operator.
    line.ClearReceivedLines();
    ++thread->GUIOut.Starts;
    thread->GUIOut.Command = Dispense;
    ASSERT_TRUE(WaitFor([&] { return !thread->Faulted() && line.IsBusy(); }));
    const QByteArrayList sent = Commands();
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.first(), QByteArray("/1TR"));
    EXPECT_EQ(sent.at(1), QByteArray("/1ZN1R"));
    EXPECT_EQ(sent.last(), "/1" + Dispense.toLatin1());
    ASSERT_FALSE(thread->GUIIn.Notes.isEmpty());
    EXPECT_TRUE(thread->GUIIn.Notes.last().Text.contains(QStringLiteral("initialising"))) << thread->GUIIn.Notes.last().Text.toStdString();
}

// After the line was lost, whatever answers on the port again must identify
// itself as a pump before it is taken for one; its serial number cannot be
// checked without moving the plunger, and the note says so.
TEST_F(PumpThread, APumpFoundAgainAfterALostLineIsIdentifiedFirst)
{
    ASSERT_TRUE(StartDispensing());
    line.SetFault(LineFault::Silent);
    ASSERT_TRUE(WaitFor([&] { return thread->Faulted(); }));
    line.ClearReceivedLines();
    line.SetFault(LineFault::None);
    ASSERT_TRUE(WaitFor([&] { return !thread->Faulted(); }));
    EXPECT_EQ(line.ReceivedLines().value(0), QByteArray("/1?22")) << line.ReceivedLines().join(' ').toStdString();
    ASSERT_FALSE(thread->GUIIn.Notes.isEmpty());
    EXPECT_TRUE(thread->GUIIn.Notes.last().Text.contains(QStringLiteral("serial number was not checked")))
        << thread->GUIIn.Notes.last().Text.toStdString();
    EXPECT_TRUE(line.IsBusy()) << "still dispensing";
}

// A pump that never answered since its worker started cannot be stopped: the
// worker ends at once when asked, and says it never reached the pump.
TEST_F(PumpThread, EndsAtOnceWhenThePumpNeverAnswered)
{
    line.SetFault(LineFault::Silent);
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return line.ReceivedLines().contains("/1?22"); }));
    thread->GUIOut.ToTerminate = true;
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_TRUE(WaitFor([&] { return thread->GUIIn.IsTerminated; }));
    EXPECT_LT(stopping.elapsed(), 10000) << "not held for the close's whole wait";
    EXPECT_TRUE(thread->EndedUnreached());
    EXPECT_TRUE(WaitFor([&] { return thread->isFinished(); }));
}
