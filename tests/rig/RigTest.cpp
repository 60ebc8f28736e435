/*
 * Drives a windowless rig against one virtual flow controller at COM6: it searches, configures,
 * runs a segment program on the engine's timer, then resets and checks what reached the
 * instrument, the data log and the message file. Prompts are answered from queues filled in
 * advance, so each answer must be enqueued before the call that asks for it.
 */
#include "rig/Rig.h"

#include "app/Startup.h"
#include "base/MainThreadWait.h"
#include "devices/DeviceRegistry.h"
#include "sim/VirtualMFC.h"
#include "support/RecordingPrompts.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString Port = QStringLiteral("COM6");

// A rig with no window at all: it finds the virtual controller, configures
// it, runs a segment program with the engine on its timer, and brings it to
// rest when it closes.
class RigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunStartupSequence();
        // The data log's name, asked when the program starts.
        prompts.InputAnswers.enqueue(QStringLiteral("run"));
        instrument.SetSerialNumber(QStringLiteral("432389"));
        ASSERT_TRUE(instrument.Start());
        ASSERT_TRUE(instrument.Register(Port));
        connect();
    }
    // Resetting here as well stops any worker left running when an assertion ends the test early.
    void TearDown() override { rig.RunControl().ResetDevices(); }

    // Each handler only records the port, so the test can check which devices the rig reported and
    // how many flow points it plotted for each.
    void connect()
    {
        QObject::connect(&rig, &TRig::FlowPoint, &rig,
                         [this](const QString& port, double, double) { ++flowPoints[port]; });
        QObject::connect(&rig, &TRig::DeviceFound, &rig, [this](const QString& port) { found << port; });
        QObject::connect(&rig, &TRig::DeviceLampShown, &rig,
                         [this](const QString& port, TRtColor) { lamps << port; });
    }

    static TConfigurePage NitrogenPage()
    {
        TConfigurePage page;
        page.FluidChosen = true;
        page.FluidID = 8;
        page.FlowUnitName = QStringLiteral("ml/min");
        page.TemperatureC = 20;
        page.PressureBarA = 1.01325;
        page.DeviceName = QStringLiteral("Dry line");
        page.Color = 0x80FF0000;
        return page;
    }

    // Returns a fresh copy of the registry entry for COM6, so it is read again after every change,
    // and a changed copy must be stored back with StoreDevice.
    TDeviceInfo Device() const
    {
        TDeviceInfo device;
        GetDeviceByPort(Port, device);
        return device;
    }

    TempFolder folder;
    RecordingPrompts prompts;
    VirtualMFC instrument;
    TRig rig;
    QHash<QString, int> flowPoints; // by port
    QStringList lamps;
    QStringList found;
};

} // namespace

TEST_F(RigTest, RunsASegmentProgramOnTheVirtualRigAndClosesWithoutAWindow)
{
    prompts.YesNoAnswers.enqueue(true); // the search moves pumps: it asks first
    rig.SearchOnce();
    ASSERT_EQ(found, QStringList{Port});
    EXPECT_EQ(DevicesLocal.size(), 1) << "the demonstration devices made way";
    TDeviceInfo mfc = Device();
    mfc.SegmentProgram = QStringLiteral("0 40 Step\r\n30 40 Step");
    // Device() gave a copy, so the segment program reaches the registry only once it is stored.
    StoreDevice(mfc);

    ASSERT_TRUE(ApplyConfiguration(Device(), NitrogenPage(), rig.RunControl(), rig.Engine(), rig));
    ASSERT_TRUE(Device().ThreadMFC);
    EXPECT_EQ(lamps, QStringList{Port}) << "a lamp is asked for, by port";

    rig.SetSelection({Port}, Port);
    rig.RunControl().ButtonSegmentProgramStartClick();
    // On failure, the prompts' recorded messages show why the start did not take.
    ASSERT_EQ(Device().ControlMode, dcmSegment) << prompts.Messages.join('\n').toStdString();
    rig.StartTicking();

    // 40 % of full scale reaches the instrument, readings are plotted, and
    // a data row holds a measured flow.
    EXPECT_TRUE(WaitProcessingEvents([&] { return instrument.Setpoint_counts() > 0; }, 30000));
    EXPECT_TRUE(WaitProcessingEvents(
        [&] {
            // The pattern looks for a table cell holding a decimal number between pipes, such as
            // "| 12.5 |", the form a measured flow takes in a data row.
            return flowPoints.value(Port) >= 2
                && !rig.DataLog().DataTable().filter(QRegularExpression(QStringLiteral("\\| +[0-9]+\\.[0-9]+ \\|"))).isEmpty();
        },
        30000))
        << rig.DataLog().DataTable().join('\n').toStdString();

    // The reset must bring the instrument's setpoint to 0 and remove the device's worker, as the
    // next two checks require.
    rig.RunControl().ResetDevices();
    rig.StopTicking();
    EXPECT_EQ(instrument.Setpoint_counts(), 0) << "brought to rest";
    EXPECT_FALSE(HasWorkerThread(Device()));
    // Saves may still be pending, so the log file is opened only after they finish.
    rig.DataLog().WaitForSaves();
    QFile log(rig.DataLog().DataLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << rig.DataLog().DataLogFileName().toStdString();
    EXPECT_GT(log.size(), 0);
    // Writes out pending message lines so the file holds them before it is read.
    rig.FlushMessages();
    QFile messages(rig.MessageFile().FileName());
    ASSERT_TRUE(messages.open(QIODevice::ReadOnly));
    EXPECT_TRUE(messages.readAll().contains("Start segment program for Dry line")) << "the message lines reach their file";
    // Any message shown to the operator during the run fails the test.
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join('\n').toStdString();
}
