/*
 * Drives the main window through RunFixture's helpers to check how device programs run. Tests
 * click named buttons and trigger named actions, queue answers in `prompts` before the step that
 * asks, and advance the test clock with TickOnReadings or Tick. They then read back device
 * records, tree rows, graph series, the data table, lamps and the message log. RigWindowTest
 * registers a virtual controller and pump and puts them at the head of DevicesLocal before the
 * window is built. RigGraphTest adds graph time in minutes, and RunningRigTest bundles starting
 * programs, reading a row's state and counting data rows.
 */
#include "RunFixture.h"

#include "base/MainThreadWait.h"
#include "gas/ReferenceConditions.h"
#include "mfc/MFCThread.h"
#include "pump/PSD4Thread.h"
#include "sim/VirtualMFC.h"
#include "sim/VirtualPump.h"
#include "ui/widgets/LineView.h"
#include "ui/Icons.h"
#include "ui/widgets/RtColorPickCombo.h"
#include "ui/widgets/RtDoubleEdit.h"
#include "ui/widgets/RtGraph2D.h"
#include "ui/widgets/RtPointSeries.h"
#include "ui/widgets/hhALed.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using DemonstrationTest = RunFixture;

TEST_F(DemonstrationTest, BothDevicesRunTheirProgramsFromStartToReset)
{
    // Fluid 8 goes on COMX and 0 on COMY. After the CtrlClick both ports must be selected, so the
    // start click below runs the two of them.
    Configure(QStringLiteral("COMX"), "ComboBoxDeviceFluid", 8);
    Configure(QStringLiteral("COMY"), "ComboBoxDeviceFluid", 0);
    CtrlClick(QStringLiteral("COMX"));
    ASSERT_EQ(window->SelectedPorts(), (QStringList{QStringLiteral("COMX"), QStringLiteral("COMY")}));

    // The queued "demo" answers the input prompt the start raises; the log file checked further on
    // is named after it.
    prompts.InputAnswers.enqueue(QStringLiteral("demo"));
    Click("BitBtn1");
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join('\n').toStdString();
    EXPECT_EQ(Device(QStringLiteral("COMX")).ControlMode, dcmSegment);
    EXPECT_EQ(Device(QStringLiteral("COMY")).ControlMode, dcmSegment);

    const QStringList ports{QStringLiteral("COMX"), QStringLiteral("COMY")};
    // True only when every port has a flow series with at least two X values; a port with no
    // series yet counts as not plotted.
    const auto plottedTwice = [&] {
        for (const QString& port : ports) {
            const TRtPointSeries* series = window->FlowSeries(port);
            if (!series || series->XValues().size() < 2)
                return false;
        }
        return true;
    };
    // A data row every tick; two of them plot two points per device.
    for (int i = 0; i < 10 && !plottedTwice(); ++i)
        ASSERT_NO_FATAL_FAILURE(TickOnReadings(3, ports));

    for (const QString& port : ports) {
        const TDeviceInfo device = Device(port);
        ASSERT_TRUE(window->FlowSeries(device.COMPort)) << port.toStdString();
        EXPECT_GE(window->FlowSeries(device.COMPort)->XValues().size(), 2) << port.toStdString();
        EXPECT_TRUE(window->FlowSeries(device.COMPort)->Visible());
        EXPECT_TRUE(DataTable().contains(device.FlowUnitUser.Name)) << "the header names each device's unit";
    }
    // Matches a row that ends in two decimal columns, one per device, each after "| " and padding
    // and closed by "| ". Header lines and rows with a blank device are filtered out.
    const QRegularExpression twoNumbers(QStringLiteral("\\| +[0-9]+\\.[0-9]+ \\| +[0-9]+\\.[0-9]+ \\| $"));
    const QStringList rows = DataTable().split(QLatin1Char('\n')).filter(twoNumbers);
    ASSERT_FALSE(rows.isEmpty()) << DataTable().toStdString();

    // Saving and then waiting for the saves makes the file complete before it is read; the last
    // table row must be in it with a CRLF ending.
    window->FlowDataSave(true);
    window->DataLog().WaitForSaves();
    QFile log(folder.FilePath(QStringLiteral("Logs/demo_2026-10-16-09.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(log.readAll()).contains(rows.last() + QStringLiteral("\r\n")));

    // The reset asks whether to stop the running devices; the queued yes lets it go on, after
    // which every row reads "Unknown" and neither device keeps a worker thread.
    prompts.YesNoAnswers.enqueue(true); // stop the running devices
    Find<QAction>("Resetsoftware1")->trigger();
    for (int row = 0; row < Devices()->topLevelItemCount(); ++row)
        EXPECT_EQ(Devices()->topLevelItem(row)->text(1), QStringLiteral("Unknown")) << row;
    EXPECT_FALSE(HasWorkerThread(Device(QStringLiteral("COMX"))));
    EXPECT_FALSE(HasWorkerThread(Device(QStringLiteral("COMY"))));
}

TEST_F(DemonstrationTest, LampsOfAServedDeviceAndOfTheEngineStayLitLongEnoughToSee)
{
    Configure(QStringLiteral("COMX"), "ComboBoxDeviceFluid", 8);
    prompts.InputAnswers.enqueue(QStringLiteral("demo"));
    Click("BitBtn1");
    ThhALed* lamp = window->DeviceLamp(QStringLiteral("COMX"));
    ASSERT_NE(lamp, nullptr);
    // The lamp may still be lit from the start; waiting until it is dark shows that the tick below
    // is what lights it.
    ASSERT_TRUE(WaitProcessingEvents([&] { return !lamp->Value(); }, 5000));

    // Served within the tick: once the tick is over the lamps still show it,
    // then go out by themselves.
    TickOnReadings(1, {QStringLiteral("COMX")});
    // Read right after the tick returns, with no event loop turn in between: the lamps must
    // outlast the tick, then go out by themselves within five seconds.
    EXPECT_TRUE(lamp->Value()) << "the lamp was put out within the tick";
    EXPECT_TRUE(window->EngineLed()->Value());
    EXPECT_TRUE(WaitProcessingEvents([&] { return !lamp->Value() && !window->EngineLed()->Value(); }, 5000));
}

// The prototype installation on the virtual rig: a controller on COM6 and
// the pump on COM7 come first in the registry, so the window shows them.
class RigWindowTest : public RunFixture {
protected:
    // Runs before the window is built, so the window's tree is filled from DevicesLocal with these
    // two first. Each instrument is started and registered on its port, its known entry is found
    // by the serial number the instrument reports, and its port is set. Prepending the pump and
    // then the controller leaves the controller first and the pump second.
    void BeforeWindow() override
    {
        mfc.SetSerialNumber(QStringLiteral("432389"));
        pump.SetInitDurationMS(200);
        ASSERT_TRUE(mfc.Start() && mfc.Register(QStringLiteral("COM6")));
        ASSERT_TRUE(pump.Start() && pump.Register(QStringLiteral("COM7")));
        TDeviceInfo controller;
        TDeviceInfo syringePump;
        ASSERT_TRUE(FindKnownDevice(QStringLiteral("432389"), controller));
        ASSERT_TRUE(FindKnownDevice(QStringLiteral("2020465"), syringePump));
        controller.COMPort = QStringLiteral("COM6");
        syringePump.COMPort = QStringLiteral("COM7");
        DevicesLocal.prepend(syringePump);
        DevicesLocal.prepend(controller);
    }

    // The instruments outlive the window: the base tear-down closes it first.
    VirtualMFC mfc;
    // Built with the serial number FindKnownDevice looks up for the pump.
    VirtualPump pump{QStringLiteral("2020465")};
};

TEST_F(RigWindowTest, PumpNeedsAFluidAndAKnownSyringe)
{
    // Applying with no fluid chosen gives exactly one message and starts no worker for the pump.
    Focus(QStringLiteral("COM7"));
    Click("BitBtn6");
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("No fluid selected for Pump")});
    EXPECT_FALSE(HasWorkerThread(Device(QStringLiteral("COM7"))));

    ChooseFluid("ComboBoxDeviceFluidPump", 1001);
    auto* syringe = Find<TRtDoubleEdit>("RtDoubleEditSyringeSizeuL");
    // A 300 µL syringe is refused with a message, and the size stays at 12.5.
    syringe->SetValue(300);
    Click("BitBtn6");
    EXPECT_EQ(prompts.Messages.last(), QStringLiteral("Invalid syringe volume, value ignored"));
    EXPECT_EQ(Device(QStringLiteral("COM7")).SyringeSizeuL, 12.5);

    syringe->SetValue(1000);
    Click("BitBtn6");
    // A 1000 µL syringe is accepted; the maximum flow field then reads 25000 and the pump gets its
    // worker thread.
    EXPECT_EQ(Device(QStringLiteral("COM7")).SyringeSizeuL, 1000);
    EXPECT_EQ(Find<TRtDoubleEdit>("RtDoubleEditDevMaxFlow")->Value(), 25000);
    EXPECT_TRUE(HasWorkerThread(Device(QStringLiteral("COM7"))));
}

TEST_F(RigWindowTest, ThreeSelectedDevicesShowTheirProgramsAndOneIsFocused)
{
    // As a device search adds what it found.
    new QTreeWidgetItem(Devices(), {QStringLiteral("COMX"), QStringLiteral("Unknown")});
    // COM6 is focused and the other two are added with Ctrl held, so three rows are selected and
    // COMX, clicked last, is the current item.
    Focus(QStringLiteral("COM6"));
    CtrlClick(QStringLiteral("COM7"));
    CtrlClick(QStringLiteral("COMX"));

    // Each row's icon is rendered at 16 pixels and compared with the two keyframe icons: exactly
    // one row bears the solid mark and two bear the hollow one.
    const QImage solid = TarvoIcon(QStringLiteral("keyframe-solid")).pixmap(16).toImage();
    const QImage hollow = TarvoIcon(QStringLiteral("keyframe")).pixmap(16).toImage();
    int solidMarks = 0;
    int hollowMarks = 0;
    for (int row = 0; row < Devices()->topLevelItemCount(); ++row) {
        const QImage mark = Devices()->topLevelItem(row)->icon(0).pixmap(16).toImage();
        solidMarks += mark == solid ? 1 : 0;
        hollowMarks += mark == hollow ? 1 : 0;
    }
    EXPECT_EQ(solidMarks, 1);
    EXPECT_EQ(hollowMarks, 2);
    EXPECT_EQ(Devices()->currentItem()->text(0), QStringLiteral("COMX"));

    // Each of the three, the unknown COMX included, must have a segment series of at least three
    // points.
    for (const QString& port : {QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COMX")}) {
        const TDeviceInfo device = Device(port);
        ASSERT_TRUE(window->SegmentSeries(device.COMPort)) << port.toStdString();
        EXPECT_GE(window->SegmentSeries(device.COMPort)->XValues().size(), 3) << port.toStdString();
    }
}

TEST_F(RigWindowTest, ClosingTheWindowBringsEveryInstrumentToRest)
{
    // Both devices get a program holding 50 from minute 0 to minute 30. The loop below ticks until
    // the controller has a setpoint and the pump is busy, at most 60 passes.
    SetProgram(QStringLiteral("COM6"), QStringLiteral("0 50 Step\r\n30 50 Step"));
    SetProgram(QStringLiteral("COM7"), QStringLiteral("0 50 Step\r\n30 50 Step"));
    Configure(QStringLiteral("COM6"), "ComboBoxDeviceFluid", 8);
    Configure(QStringLiteral("COM7"), "ComboBoxDeviceFluidPump", 1001);
    CtrlClick(QStringLiteral("COM6"));
    prompts.InputAnswers.enqueue(QStringLiteral("rig"));
    Click("BitBtn1");

    for (int i = 0; i < 60 && !(mfc.Setpoint_counts() > 0 && pump.IsBusy()); ++i)
        Tick(5, 500);
    // The program's 50 % reaches the controller as 32000 counts.
    ASSERT_EQ(mfc.Setpoint_counts(), 32000);
    ASSERT_TRUE(pump.IsBusy()) << "dispensing";

    // Closing asks one question that names both running devices; the queued yes lets it stop them,
    // so the controller reads 0 and the pump is idle.
    prompts.YesNoAnswers.enqueue(true);
    window->close();
    EXPECT_EQ(prompts.Questions.last(),
              QStringLiteral("2 devices are running: COM6 (MFC-A), COM7 (Pump). Stop them and close?"));
    EXPECT_EQ(mfc.Setpoint_counts(), 0);
    EXPECT_FALSE(pump.IsBusy());
    QCoreApplication::processEvents(); // the message log shows its lines once the event loop turns
    // No "Timeout" line may appear: the stop must reach both instruments while the window closes.
    EXPECT_TRUE(Find<TLineView>("MemoMain")->Text().indexOf(QStringLiteral("Timeout")) < 0);
}

// The band and hold time set on the Configure page; the lamp and the row
// marked while a held valve keeps the flow from its new setpoint; the row
// names the status code meanwhile.
TEST_F(RigWindowTest, HeldValveLightsTheDeviationLampAndMarksItsRow)
{
    // Only the hold time is set, to 10 s; the band keeps its value of 5 %.
    const QString port = QStringLiteral("COM6");
    Focus(port);
    ChooseFluid("ComboBoxDeviceFluid", 8);
    Find<TRtDoubleEdit>("RtDoubleEditDeviationHold")->SetValue(10);
    Click("BitBtn6");
    EXPECT_EQ(Device(port).DeviationHold_s, 10);
    EXPECT_EQ(Device(port).DeviationBand_pct, 5);

    // Sets the desired flow edit to the given percent and clicks the direct control button.
    const auto direct = [&](double percent) {
        Find<TRtDoubleEdit>("RtDoubleEditDirectControlDesiredFlow")->SetValue(percent);
        Click("BitBtn7");
    };
    // The first direct start raises the log-name prompt, and "rig" answers it.
    prompts.InputAnswers.enqueue(QStringLiteral("rig"));
    direct(50);
    // Waits up to 30 ticks for the flow to come within 300 counts of the 50 % setpoint before the
    // hold status is turned on.
    for (int i = 0; i < 30 && std::abs(mfc.Flow_counts() - 32000) > 300; ++i)
        ASSERT_NO_FATAL_FAILURE(TickOnReadings(1, {port}));
    mfc.SetStatusCodes({QStringLiteral("HLD")});
    // Ticks until the worker has read HLD into the device's error flags, so the checks below see
    // it.
    for (int i = 0; i < 30 && !Device(port).ThreadMFC->GUIIn.DeviceStatus.ErrorFlags.Contains(TAlicatError::HLD); ++i)
        ASSERT_NO_FATAL_FAILURE(TickOnReadings(1, {port}));

    auto* lamp = Find<ThhALed>("LedDeviationAlarm");
    QTreeWidgetItem* row = Devices()->findItems(port, Qt::MatchExactly).first();
    // With the flow still on its setpoint, HLD alone lights no lamp; the row still reads Direct
    // and only its tooltip names the status code.
    EXPECT_TRUE(lamp->isHidden());
    ASSERT_NO_FATAL_FAILURE(TickOnReadings(1, {port}));
    EXPECT_EQ(row->text(1), QStringLiteral("Direct"));
    EXPECT_EQ(row->toolTip(1), QStringLiteral("Status codes:\nHLD: Valve drive hold enabled (bypass active loop control)."));
    // Stepping to 20 % while the valve is held keeps the flow away from the new setpoint.
    direct(20);
    int ticks = 0;
    // Each pass is five ticks, and the loop counts the passes until the lamp shows, at most ten.
    for (; ticks < 10 && lamp->isHidden(); ++ticks)
        ASSERT_NO_FATAL_FAILURE(TickOnReadings(5, {port}));
    EXPECT_GE(ticks, 5) << "a hold time to settle after the step, and one beyond the band";
    // Once shown, the lamp names the device; the row's tooltip puts the deviation before the
    // status codes, its second column gets an icon and its fifth column turns red.
    ASSERT_TRUE(lamp->isVisible());
    EXPECT_EQ(lamp->toolTip(), QStringLiteral("Flow does not follow the setpoint:\nCOM6 (MFC-A)"));
    EXPECT_EQ(row->text(1), QStringLiteral("Direct"));
    EXPECT_EQ(row->toolTip(1), QStringLiteral("Flow does not follow the setpoint\nStatus codes:\n"
                                              "HLD: Valve drive hold enabled (bypass active loop control)."));
    EXPECT_FALSE(row->icon(1).isNull());
    EXPECT_EQ(row->foreground(4).color(), QColor(Qt::red));
    QCoreApplication::processEvents(); // lines are shown once the event loop turns
    const QString messages = Find<TLineView>("MemoMain")->Text();
    EXPECT_TRUE(messages.contains(QStringLiteral("COM6 (MFC-A): flow does not follow its setpoint")));
    EXPECT_TRUE(messages.contains(QStringLiteral("COM6 (MFC-A): status code HLD: Valve drive hold enabled")));

    // With no status codes the flow follows again; within ten passes the lamp hides and the row
    // loses its icon, colour and tooltip.
    mfc.SetStatusCodes({});
    for (int i = 0; i < 10 && lamp->isVisible(); ++i)
        ASSERT_NO_FATAL_FAILURE(TickOnReadings(5, {port}));
    EXPECT_TRUE(lamp->isHidden());
    EXPECT_TRUE(row->icon(1).isNull());
    EXPECT_FALSE(row->data(4, Qt::ForegroundRole).isValid());
    EXPECT_EQ(row->toolTip(1), QString());
}

// Reads the test clock as minutes of graph time: the two times differ in days, and MinutesPerDay
// turns that into minutes.
class RigGraphTest : public RigWindowTest {
protected:
    // Minutes from the start of the graph's time to now.
    double GraphMinutesNow() const { return (clock.Now() - window->Engine().GraphTimeZero) * MinutesPerDay; }
};

TEST_F(RigGraphTest, AchievedFlowLiesOnItsProgramAfterARestartAndAfterAReset)
{
    // The program's last point is at minute 6.
    const QString program = QStringLiteral("0 20 Step\r\n2 60 Ramp\r\n4 30 Step\r\n6 30 Step");
    SetProgram(QStringLiteral("COM6"), program);
    Configure(QStringLiteral("COM6"), "ComboBoxDeviceFluid", 8);
    prompts.InputAnswers.enqueue(QStringLiteral("rig"));
    Click("BitBtn1");
    // Two passes of 30 ticks come before the stop. The restart is asserted at 13 minutes after a
    // further 12, which puts those passes at one minute.
    for (int i = 0; i < 2; ++i)
        TickOnReadings(30, {QStringLiteral("COM6")});
    Click("BitBtn2");
    clock.AdvanceSeconds(12 * 60);

    // The restart: program time begins again, 13 minutes into the graph's time.
    Click("BitBtn1");
    const double restart = GraphMinutesNow();
    ASSERT_NEAR(restart, 13, 1e-6);
    // Fifteen passes of 30 ticks give 15 flow points from 0.5 to 7.5 minutes after the restart,
    // one point each half minute.
    for (int i = 0; i < 15; ++i)
        TickOnReadings(30, {QStringLiteral("COM6")});
    TDeviceInfo device = Device(QStringLiteral("COM6"));
    ASSERT_TRUE(window->SegmentSeries(device.COMPort) && window->FlowSeries(device.COMPort));
    ASSERT_EQ(window->FlowSeries(device.COMPort)->XValues().size(), 15);
    EXPECT_NEAR(window->SegmentSeries(device.COMPort)->XValues().first(), restart, 1e-6) << "the program is drawn from its start";
    // The segment series starts at the restart and ends 6.06 minutes after it, just past the
    // program's last point at minute 6.
    EXPECT_NEAR(window->SegmentSeries(device.COMPort)->XValues().last(), restart + 6.06, 1e-6);
    EXPECT_NEAR(window->FlowSeries(device.COMPort)->XValues().first(), restart + 0.5, 1e-6) << "the readings begin where the program does";
    EXPECT_NEAR(window->FlowSeries(device.COMPort)->XValues().last(), restart + 7.5, 1e-6);

    // A reset clears the graph and its time: the next run starts at 0 again.
    prompts.YesNoAnswers.enqueue(true); // the device is running: stop it and reset
    // The yes stops the running device and resets. GraphTimeZero is then 0, so the next run, 20
    // minutes later on the clock, draws its program from 0 and its first reading at 0.5.
    Find<QAction>("Resetsoftware1")->trigger();
    EXPECT_EQ(window->Engine().GraphTimeZero, 0);
    clock.AdvanceSeconds(20 * 60);
    SetProgram(QStringLiteral("COM6"), program);
    Configure(QStringLiteral("COM6"), "ComboBoxDeviceFluid", 8);
    Click("BitBtn1");
    TickOnReadings(30, {QStringLiteral("COM6")});
    device = Device(QStringLiteral("COM6"));
    ASSERT_TRUE(window->FlowSeries(device.COMPort) && !window->FlowSeries(device.COMPort)->XValues().isEmpty());
    EXPECT_EQ(window->SegmentSeries(device.COMPort)->XValues().first(), 0);
    EXPECT_NEAR(window->FlowSeries(device.COMPort)->XValues().first(), 0.5, 1e-6);
}

} // namespace

namespace {

// The demonstration devices running from the window.
class RunningRigTest : public RunFixture {
protected:
    // Focuses the first port, Ctrl-clicks the rest and starts them all. The "rig" answer is
    // cleared afterwards so that, if the log file was already chosen, the answer cannot feed a
    // later prompt.
    void StartPrograms(const QStringList& ports)
    {
        Focus(ports.first());
        for (const QString& port : ports.mid(1))
            CtrlClick(port);
        prompts.InputAnswers.enqueue(QStringLiteral("rig")); // taken only when no log file is chosen yet
        Click("BitBtn1");
        prompts.InputAnswers.clear();
    }

    // The text of the port's second column; the port must have a row in the tree.
    QString State(const QString& port) const
    {
        return Devices()->findItems(port, Qt::MatchExactly).first()->text(1);
    }

    // Counts the data rows as the lines holding the test day's date, which header lines do not.
    int DataRows() const { return DataTable().split(QLatin1Char('\n')).filter(QStringLiteral("2026-10-16")).size(); }

    // Lines are shown once the event loop turns.
    QString MessageLog() const
    {
        QCoreApplication::processEvents();
        return Find<TLineView>("MemoMain")->Text();
    }
};

TEST_F(RunningRigTest, ApplyStopsARunningDeviceOnlyWhenWhatItDosesChanges)
{
    const QString port = QStringLiteral("COMX");
    struct Case {
        const char* name;
        const char* button; // starts the program (BitBtn1) or the direct setpoint (BitBtn7)
        std::function<void()> change;
        bool stops;
    };
    // Each case starts the device with its button, changes one field and applies. Only a change to
    // what the device doses, the gas or the reference conditions, may stop it.
    const Case cases[] = {
        {"colour", "BitBtn1",
         [this] { Find<TRtColorPickCombo>("RtColorPickComboDeviceColor")->SetActiveColor(clRtBrown); }, false},
        {"name", "BitBtn7", [this] { Find<QLineEdit>("EditDeviceName")->setText(QStringLiteral("Anode")); }, false},
        {"gas", "BitBtn1", [this] { ChooseFluid("ComboBoxDeviceFluid", 1); }, true},
        {"reference conditions", "BitBtn7",
         [this] { Find<QComboBox>("ComboBoxFlowUnitPredefined")->setCurrentIndex(ReferenceGramsRow); }, true},
    };
    Configure(port, "ComboBoxDeviceFluid", 8);
    // Ensuring the log file here takes the "rig" answer, so none of the starts below raises a
    // prompt.
    prompts.InputAnswers.enqueue(QStringLiteral("rig"));
    ASSERT_TRUE(window->FlowDataLogFileEnsure(false));
    Find<TRtDoubleEdit>("RtDoubleEditDirectControlDesiredFlow")->SetValue(40);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(c.button);
        TickOnReadings(60, {port});
        const TDeviceInfo running = Device(port);
        ASSERT_NE(running.ControlMode, dcmIdle);
        ASSERT_GT(running.ThreadMFC->GUIOut.DeviceStatus.Setpoint_pct, 0);
        // Counted before the apply, so one more line afterwards means this apply stopped the
        // device once.
        const qsizetype stopLines = MessageLog().count(QStringLiteral("Stop device "));

        c.change();
        Click("BitBtn6");
        const TDeviceInfo applied = Device(port);
        if (c.stops) {
            // A stopping apply leaves the device idle and "Ready", with its instrument's setpoint
            // zeroed.
            EXPECT_EQ(applied.ControlMode, dcmIdle);
            EXPECT_EQ(State(port), QStringLiteral("Ready"));
            EXPECT_EQ(applied.ThreadMFC->GUIOut.DeviceStatus.Setpoint_pct, 0) << "the instrument is zeroed";
            EXPECT_EQ(MessageLog().count(QStringLiteral("Stop device ")), stopLines + 1);
        } else {
            // Otherwise the mode and start time are kept, and after 60 more ticks a later
            // LastHandled shows that the engine still serves the device.
            EXPECT_EQ(applied.ControlMode, running.ControlMode);
            EXPECT_EQ(applied.FlowStartTime, running.FlowStartTime) << "the program runs on";
            EXPECT_EQ(State(port), DeviceStateText(running));
            EXPECT_EQ(MessageLog().count(QStringLiteral("Stop device ")), stopLines);
            TickOnReadings(60, {port});
            EXPECT_GT(Device(port).LastHandled, running.LastHandled) << "the engine still serves it";
        }
    }
    // The gas case set fluid 1 and stopped the device; the later case must not undo it.
    EXPECT_EQ(Device(port).FluidID, 1) << "the new configuration is applied after the stop";
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join('\n').toStdString();
}

TEST_F(RunningRigTest, MessageOfATickIsShownOnceAfterItWhileTicksGoOnForEveryDevice)
{
    // The second line cannot be read: from the first tick on, every reading
    // of COMX meets it.
    SetProgram(QStringLiteral("COMX"), QStringLiteral("0 10 Step\r\n5 xx Step"));
    Configure(QStringLiteral("COMX"), "ComboBoxDeviceFluid", 8);
    Configure(QStringLiteral("COMY"), "ComboBoxDeviceFluid", 0);
    StartPrograms({QStringLiteral("COMX"), QStringLiteral("COMY")});
    prompts.Messages.clear();

    const QStringList both{QStringLiteral("COMX"), QStringLiteral("COMY")};
    bool tickWasOver = false;
    int rowsWhileOpen = 0;
    QList<double> handledBefore;
    // Runs while the message is showing. It records whether the tick had already ended and each
    // device's LastHandled, then ticks three more to count the data rows added meanwhile.
    prompts.WhileMessageOpen = [&](const QString&) {
        tickWasOver = !window->TickRunning();
        for (const TDeviceInfo& device : DevicesLocal)
            handledBefore.append(device.LastHandled);
        const int rows = DataRows();
        TickOnReadings(3, both);
        rowsWhileOpen = DataRows() - rows;
    };
    for (int i = 0; i < 4; ++i)
        TickOnReadings(3, both);

    // Over four passes plus the ticks run inside the message, the message appears only once. Those
    // inner ticks add one row and move both devices' LastHandled on.
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Failed to read segment")}) << "once, not every second";
    EXPECT_TRUE(tickWasOver);
    EXPECT_EQ(rowsWhileOpen, 1);
    ASSERT_EQ(handledBefore.size(), 2);
    EXPECT_GT(Device(QStringLiteral("COMX")).LastHandled, handledBefore.at(0));
    EXPECT_GT(Device(QStringLiteral("COMY")).LastHandled, handledBefore.at(1));
    // COMX keeps the first point's setpoint of 10 %.
    EXPECT_EQ(Device(QStringLiteral("COMX")).ThreadMFC->GUIOut.DeviceStatus.Setpoint_pct, 10)
        << "the last readable point holds";

    // A new run of the program may say it again, once.
    prompts.WhileMessageOpen = nullptr;
    // Restarting COMX lets the message come back, exactly once over two passes.
    StartPrograms({QStringLiteral("COMX")});
    prompts.Messages.clear();
    TickOnReadings(3, both);
    TickOnReadings(3, both);
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Failed to read segment")});
}

TEST_F(RunningRigTest, WallClockSetBackAnHourMovesNeitherTheProgramNorTheRows)
{
    SetProgram(QStringLiteral("COMX"), QStringLiteral("0 0 Step\r\n10 100 Ramp")); // 10 % a minute
    Configure(QStringLiteral("COMX"), "ComboBoxDeviceFluid", 8);
    StartPrograms({QStringLiteral("COMX")});
    const double start = Device(QStringLiteral("COMX")).FlowStartTime;
    TMFCThread* thread = Device(QStringLiteral("COMX")).ThreadMFC;

    QList<int> rowsPerTick;
    QList<double> xs;
    // Eight passes of three ticks; before the fifth the wall clock goes back an hour. Every pass
    // must add exactly one row, and the last flow point's X may not fall.
    for (int i = 1; i <= 8; ++i) {
        if (i == 5)
            clock.ShiftWallSeconds(-3600); // daylight saving ends
        const int rows = DataRows();
        TickOnReadings(3, {QStringLiteral("COMX")});
        rowsPerTick.append(DataRows() - rows);
        // Monotonic days since FlowStartTime times MinutesPerDay; for example, 1.5 minutes in must
        // give a setpoint of 15 %.
        const double minutes = (clock.MonotonicNow() - start) * MinutesPerDay;
        EXPECT_NEAR(thread->GUIOut.DeviceStatus.Setpoint_pct, 10 * minutes, 1e-6) << "tick " << i;
        xs.append(window->FlowSeries(QStringLiteral("COMX"))->XValues().last());
    }
    EXPECT_EQ(rowsPerTick, QList<int>(8, 1));
    EXPECT_TRUE(std::is_sorted(xs.cbegin(), xs.cend()) && xs.first() < xs.last()) << "graph time runs on";
    EXPECT_TRUE(DataTable().contains(QStringLiteral("2026-10-16 08:00:")))
        << "the rows print the wall clock as it now reads";

    // Sixty-one more ticks carry the run past a minute, so the minute's save must be done, though
    // the wall clock now reads an hour earlier.
    const double lastSave = window->DataLog().LastDataLogSave();
    TickOnReadings(61, {QStringLiteral("COMX")});
    window->DataLog().WaitForSaves();
    EXPECT_GT(window->DataLog().LastDataLogSave(), lastSave) << "the minute's save comes a minute later, not an hour";
}

TEST_F(RunningRigTest, ClosingOrResettingRunningDevicesAsksFirstAndNoChangesNothing)
{
    Configure(QStringLiteral("COMX"), "ComboBoxDeviceFluid", 8);
    Configure(QStringLiteral("COMY"), "ComboBoxDeviceFluid", 0);
    StartPrograms({QStringLiteral("COMX"), QStringLiteral("COMY")});

    struct Case {
        const char* name;
        std::function<void()> act;
        const char* question;
    };
    // Each case answers no. The question must name both running devices, and the reset question
    // also lists what each device loses. The window stays, COMX stays in segment mode, and COMY
    // keeps its worker and the "Segment" state.
    const Case cases[] = {
        {"close", [this] { window->close(); },
         "2 devices are running: COMX (MFC), COMY (MFC). Stop them and close?"},
        {"reset", [this] { Find<QAction>("Resetsoftware1")->trigger(); },
         "2 devices are running: COMX (MFC), COMY (MFC). Stop them and reset?\n"
         "Every device must then be configured again; erased are:\n"
         "COMX (MFC): gas N2, segment program of 6 segments\n"
         "COMY (MFC): gas Air, segment program of 6 segments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Questions.clear();
        prompts.YesNoAnswers.enqueue(false);
        c.act();
        EXPECT_EQ(prompts.Questions, QStringList{QString::fromLatin1(c.question)});
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Device(QStringLiteral("COMX")).ControlMode, dcmSegment);
        EXPECT_TRUE(HasWorkerThread(Device(QStringLiteral("COMY"))));
        EXPECT_EQ(State(QStringLiteral("COMY")), QStringLiteral("Segment"));
    }

    // One device stopped: the question names only the one still running.
    Focus(QStringLiteral("COMY"));
    // COMY is stopped with the stop button; the reset question then counts one device, and the yes
    // stops COMX.
    Click("BitBtn2");
    prompts.Questions.clear();
    prompts.YesNoAnswers.enqueue(true);
    Find<QAction>("Resetsoftware1")->trigger();
    ASSERT_EQ(prompts.Questions.size(), 1);
    EXPECT_TRUE(prompts.Questions.first().startsWith(QStringLiteral("1 device is running: COMX (MFC). Stop it and reset?\n")))
        << prompts.Questions.first().toStdString();
    EXPECT_FALSE(HasWorkerThread(Device(QStringLiteral("COMX"))));

    // With nothing running, closing asks nothing and hides the window.
    prompts.Questions.clear();
    window->close();
    EXPECT_TRUE(prompts.Questions.isEmpty()) << "nothing runs: no question";
    EXPECT_FALSE(window->isVisible());
}

// Cleared five minutes into a run, the chart shows the minutes to come and
// the designer's time mark (at 0), not a sliver around the mark alone.
TEST_F(RunningRigTest, ClearGraphKeepsATimeAxisForThePointsToCome)
{
    // Five passes of 60 ticks bring the run five minutes in before the graph is cleared.
    Configure(QStringLiteral("COMX"), "ComboBoxDeviceFluid", 8);
    StartPrograms({QStringLiteral("COMX")});
    for (int i = 0; i < 5; ++i)
        TickOnReadings(60, {QStringLiteral("COMX")});
    auto* chart = Find<TRtGraph2D>("RtGraph2DMain");
    Find<QAction>("Cleargraphdiscarddata1")->trigger();
    QCoreApplication::processEvents(); // the chart fits its axes once the event loop turns
    EXPECT_TRUE(window->FlowSeries(QStringLiteral("COMX"))->XValues().isEmpty());
    // After the clear, the axis runs from 0 or earlier to between 15 and 20 minutes: the five
    // minutes run plus ten to come.
    EXPECT_LE(chart->XAxis1().Start(), 0) << "the designer's time mark";
    EXPECT_GE(chart->XAxis1().Stop(), 5 + 10) << "ten minutes from now";
    EXPECT_LE(chart->XAxis1().Stop(), 20);

    // One more minute adds a single drawn point, which must lie within that axis.
    TickOnReadings(60, {QStringLiteral("COMX")});
    QCoreApplication::processEvents();
    const QList<QPointF> drawn = window->FlowSeries(QStringLiteral("COMX"))->DrawnPoints();
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_GE(drawn.first().x(), chart->XAxis1().Start());
    EXPECT_LE(drawn.first().x(), chart->XAxis1().Stop()) << "the next point is on the chart";
}

TEST_F(RunningRigTest, ToolsAreRefusedWhileAnyDeviceRuns)
{
    Configure(QStringLiteral("COMX"), "ComboBoxDeviceFluid", 8);
    // ToolsRefused is false while the only configured device is at rest.
    EXPECT_FALSE(ToolsRefused()) << "a configured device at rest is no obstacle";

    StartPrograms({QStringLiteral("COMX")});
    // A running program refuses the tools with one message.
    EXPECT_TRUE(ToolsRefused());
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Stop all running devices before using the tools.")});

    // After the stop the tools are allowed again and no second message is shown.
    Click("BitBtn2");
    EXPECT_FALSE(ToolsRefused());
    EXPECT_EQ(prompts.Messages.size(), 1);
}

} // namespace
