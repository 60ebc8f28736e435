// The program as main() starts it, with the operator's first steps scripted.
// Without arguments the controller 432389 on the virtual rig's COM6 is
// configured and its program started (log name "signal"); SignalCloseTest
// ends it with a signal, and on its way out it prints the data table it held;
// meanwhile it says on standard error how many data rows it holds ("Rows: 5")
// whenever that changes.
// With "run PROGRAM" the same, with that program, once a few rows are in the
// table (so the start's save puts them in the log); with "resume" or
// "discard" it starts as after a crash and gives that answer to the question
// about the interrupted run, printing the questions it was asked on standard
// error at the end. RunResumeTest kills and restarts it so. With "pump" the
// pump 2020465 on COM8 is configured for water and set to a direct setpoint
// (log name "run"); PumpCrashTest kills it so, leaving the pump dosing.
#include "app/Startup.h"
#include "base/MainThreadWait.h"
#include "base/ProgramFolder.h"
#include "devices/DeviceRegistry.h"
#include "engine/DataLog.h"
#include "support/RecordingPrompts.h"
#include "app/RigWindow.h"
#include "ui/widgets/RtDoubleEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

int DataRows(const TDataLog& log)
{
    const QStringList table = log.DataTable();
    return int(std::count_if(table.cbegin(), table.cend(), [](const QString& line) { return !line.startsWith(u'-'); }));
}

// Before the window is made: it lists the first two devices at start-up.
bool PlaceDevice(const QString& serial, const QString& port, const QString& program = QString())
{
    TDeviceInfo device;
    if (!FindKnownDevice(serial, device))
        return false;
    device.COMPort = port;
    device.SegmentProgram = program;
    DevicesLocal.prepend(device);
    return true;
}

// Shows the window, focuses the device's row, picks its fluid and applies.
void ConfigureDevice(TGUIF& window, const QString& port, const QString& fluidList, qint32 fluid)
{
    window.show();
    auto* devices = window.findChild<QTreeWidget*>(QStringLiteral("ListViewDevices"));
    devices->setCurrentItem(devices->findItems(port, Qt::MatchExactly).value(0));
    auto* fluids = window.findChild<QComboBox*>(fluidList);
    fluids->setCurrentIndex(fluids->findData(fluid));
    window.findChild<QPushButton*>(QStringLiteral("BitBtn6"))->click();
}

void StartPump(TGUIF& window)
{
    ConfigureDevice(window, QStringLiteral("COM8"), QStringLiteral("ComboBoxDeviceFluidPump"), 1001); // water
    window.findChild<TRtDoubleEdit*>(QStringLiteral("RtDoubleEditDirectControlDesiredFlow"))->SetValue(50);
    window.findChild<QPushButton*>(QStringLiteral("BitBtn7"))->click();
}

void StartProgram(TGUIF& window, bool rowsFirst)
{
    ConfigureDevice(window, QStringLiteral("COM6"), QStringLiteral("ComboBoxDeviceFluid"), 8); // nitrogen
    if (rowsFirst)
        WaitProcessingEvents([&] { return DataRows(window.DataLog()) >= 3; }, 60000);
    window.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    RunStartupSequence();
    SetProgramFolder(QDir::currentPath());
    const bool afterCrash = mode == QLatin1String("resume") || mode == QLatin1String("discard");
    const bool pump = mode == QLatin1String("pump");
    if (pump && !PlaceDevice(QStringLiteral("2020465"), QStringLiteral("COM8")))
        return 2;
    if (!afterCrash && !pump
        && !PlaceDevice(QStringLiteral("432389"), QStringLiteral("COM6"),
                        mode.isEmpty() ? QStringLiteral("0 50 Step\r\n30 50 Step") : arguments.value(1)))
        return 2;

    TRigWindow window;
    RecordingPrompts prompts;
    prompts.WhileMessageOpen = [](const QString& text) {
        std::fputs((text + u'\n').toUtf8().constData(), stderr);
        std::fflush(stderr);
    };
    prompts.InputAnswers.enqueue(mode.isEmpty() ? QStringLiteral("signal") : QStringLiteral("run"));
    window.CloseOnTerminationSignals();
    if (afterCrash) {
        prompts.YesNoAnswers.enqueue(mode == QLatin1String("resume"));
        window.show();
        window.OfferResumeOfInterruptedRun();
    } else if (pump) {
        StartPump(window);
    } else {
        StartProgram(window, !mode.isEmpty());
    }

    // Looked at every tenth of a second: a row is due every 3 s.
    QTimer rowCount;
    int rowsTold = 0;
    QObject::connect(&rowCount, &QTimer::timeout, &window, [&] {
        const int rows = DataRows(window.DataLog());
        if (rows != rowsTold) {
            rowsTold = rows;
            std::fprintf(stderr, "Rows: %d\n", rows);
            std::fflush(stderr);
        }
    });
    rowCount.start(100);

    const int exitCode = app.exec();
    std::fputs(window.DataLog().DataTable().join(QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fputs(prompts.Questions.join(QLatin1Char('\n')).toUtf8().constData(), stderr);
    return exitCode;
}
