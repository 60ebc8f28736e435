/*
 * Checks the Tools page against a virtual controller on COM6 and a virtual pump on COM8.
 * Initialising a configured controller, or using a tool while any device runs, is refused with a
 * message and nothing is sent. Priming homes the pump before its loops, and a close asked for
 * during priming waits for the tool to end. The fixture registers both instruments before the
 * window starts, so the device list shows them, and Configure applies a fluid to a port through
 * the page's own controls.
 */
#include "WindowFixture.h"

#include "sim/VirtualMFC.h"
#include "sim/VirtualPump.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// The Tools page over a controller on COM6 and the pump on COM8, listed as a
// search lists them.
class ToolsTest : public WindowFixture {
protected:
    void BeforeWindow() override
    {
        mfc.SetSerialNumber(QStringLiteral("432389"));
        // A 200 ms init keeps homing short.
        pump.SetInitDurationMS(200);
        pump.SetTimeScale(0.1); // ten priming loops in 4.5 s
        ASSERT_TRUE(mfc.Start() && mfc.Register(QStringLiteral("COM6")));
        ASSERT_TRUE(pump.Start() && pump.Register(QStringLiteral("COM8")));
        // Each prepend puts its device first, so COM6 ends up ahead of COM8.
        for (const auto& [serial, port] : {std::pair{"2020465", "COM8"}, std::pair{"432389", "COM6"}}) {
            TDeviceInfo device;
            ASSERT_TRUE(FindKnownDevice(QString::fromLatin1(serial), device));
            device.COMPort = QString::fromLatin1(port);
            DevicesLocal.prepend(device);
        }
    }

    void Click(const char* button) const { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

    void Configure(const QString& port, qint32 gas) const
    {
        Focus(port);
        ChooseFluid("ComboBoxDeviceFluid", gas);
        Click("BitBtn6");
    }

    VirtualMFC mfc;
    VirtualPump pump{QStringLiteral("2020465")};
};

TEST_F(ToolsTest, InitialisingAConfiguredMFCIsRefusedAndSendsNothing)
{
    Configure(QStringLiteral("COM6"), 8);
    // The worker restores the factory values once, as it starts.
    ASSERT_TRUE(mfc.WaitForLine("AFACTORY RESTORE ALL", 10000));
    // Waiting for this later set-up command as well ensures the worker is well under way before
    // Initialize is tried.
    ASSERT_TRUE(mfc.WaitForLine("ADCU 2 7", 10000));

    Click("BitBtn11");
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Device thread is running, cannot proceed. Initialize can "
                                                           "only be performed before Configuration is first applied")});
    // Still one restore: the refused Initialize sent no second one.
    EXPECT_EQ(mfc.ReceivedLines().count("AFACTORY RESTORE ALL"), 1);
}

TEST_F(ToolsTest, ToolsAreRefusedWhileAnyDeviceRuns)
{
    Configure(QStringLiteral("COM6"), 8);
    // The input box raised by BitBtn1 takes this queued answer, and the run then starts in segment
    // mode.
    prompts.InputAnswers.enqueue(QStringLiteral("tools"));
    Click("BitBtn1");
    ASSERT_EQ(Device(QStringLiteral("COM6")).ControlMode, dcmSegment);

    Focus(QStringLiteral("COM8"));
    // Clears the earlier messages, so only the tool's refusal is compared.
    prompts.Messages.clear();
    Click("BitBtn10");
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Stop all running devices before using the tools.")});
    EXPECT_TRUE(pump.ReceivedLines().isEmpty());
}

TEST_F(ToolsTest, PrimingFromThePageSendsTheLoopsAfterHoming)
{
    Focus(QStringLiteral("COM8"));
    // Ten loops; the checks read the pump's lines right after the click, so the whole exchange has
    // been sent by the time the click returns.
    Find<QSpinBox>("RtIntegerEditPrimePumpLoops")->setValue(10);
    Click("BitBtn10");

    const QByteArrayList heard = pump.ReceivedLines();
    const qsizetype homed = heard.indexOf("/1ZN1R");
    ASSERT_GE(homed, 0) << heard.join(' ').toStdString();
    // The loop command must come after the homing command in the order the pump heard them.
    EXPECT_GT(heard.indexOf("/1V3000gIA24000OA0G10R"), homed) << heard.join(' ').toStdString();
    // After priming, the window is enabled again and the engine timer runs again.
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(Find<QTimer>("TimerEngine")->isActive());

    Focus(QStringLiteral("COM6"));
    prompts.Messages.clear();
    Click("BitBtn10");
    // COM6 is a controller, so priming from it is refused.
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("No pump selected")});
}

// A close asked for while a tool is at work, or while its warning is open,
// waits for the tool to end: the pump is homed and primed, and only then
// does the window close, once, with no engine tick after it.
class CloseDuringToolTest : public ToolsTest {
protected:
    // Asks to close in one of two ways. With whileWarning it asks from inside the box whose text
    // starts with "For safety"; otherwise it asks from a 20 ms timer, once the pump reports busy.
    // openAfterTheAsk records whether close() returned with the window still shown.
    void PrimeAndAskToClose(bool whileWarning)
    {
        bool asked = false;
        bool openAfterTheAsk = false;
        const auto askToClose = [&] {
            asked = true;
            window->close();
            openAfterTheAsk = window->isVisible();
        };
        prompts.WhileMessageOpen = [&](const QString& text) {
            if (whileWarning && text.startsWith(QStringLiteral("For safety")))
                askToClose();
        };
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, window.get(), [&] {
            if (!whileWarning && !asked && pump.IsBusy())
                askToClose();
        });
        closer.start(20);
        Focus(QStringLiteral("COM8"));
        Click("BitBtn10");
        closer.stop();

        ASSERT_TRUE(asked);
        EXPECT_TRUE(openAfterTheAsk) << "the window waits for the tool";
        // The priming command went out in full before the close took effect.
        EXPECT_TRUE(pump.ReceivedLines().contains("/1V3000gIA24000OA0G1R")) << pump.ReceivedLines().join(' ').toStdString();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(Find<QTimer>("TimerEngine")->isActive());
    }
};

TEST_F(CloseDuringToolTest, WhileItsWarningIsOpen)
{
    PrimeAndAskToClose(true);
}

TEST_F(CloseDuringToolTest, WhileThePumpMoves)
{
    PrimeAndAskToClose(false);
}

} // namespace
