#include "rig/Rig.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Prompts.h"
#include "base/TextHelpers.h"
#include "devices/DeviceRegistry.h"
#include "rig/BatchedLines.h"

#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>

TRig::TRig(QObject* parent)
    : QObject(parent)
    , messageFile(Now(), writeAlarm)
    , dataLog([this](const QString& message) { MM(message); },
              [this](const QStringList& lines) { emit RowsAdded(lines); }, &writeAlarm)
    , pauser([](int ms) { QThread::msleep(ms); })
{
    messageLines = new TBatchedLines(
        [this](const QStringList& lines) {
            emit MessageLines(lines);
            messageFile.Append(lines);
        },
        this);
    timerEngine = new QTimer(this);
    timerEngine->setObjectName(QStringLiteral("TimerEngine"));
    timerEngine->setInterval(TEngineTick::TickIntervalMS);
    connect(timerEngine, &QTimer::timeout, this, &TRig::TimerEngineTimer);
    dataLog.SetSavedSink([this] {
        runStateKeeper.Update();
        // The disk works again: the message lines kept meanwhile follow now,
        // so the alarm goes out with this save, not with the next message.
        messageFile.WriteKeptLines();
    });
    runControl.SetRunChangedSink([this] { runStateKeeper.Update(); });
}

TRig::~TRig()
{
    // The observers may be half gone already.
    blockSignals(true);
    messageLines->Flush();
}

void TRig::StartTicking()
{
    timerEngine->start();
}

void TRig::StopTicking()
{
    timerEngine->stop();
}

void TRig::TimerEngineTimer()
{
    // Ticks never overlap, should anything inside one run the event loop.
    if (tickRunning)
        return;
    {
        const QScopedValueRollback running(tickRunning, true);
        // An error ends this tick only; the timer goes on with the next one.
        try {
            engine.Tick();
        } catch (const TarvoError& error) {
            engine.HoldMessage(error.Message());
        } catch (const std::exception& error) {
            engine.HoldMessage(QString::fromLocal8Bit(error.what()));
        }
    }
    // Only now that the tick has returned: while a box is open, its event
    // loop goes on running ticks for every device.
    for (const QString& message : engine.TakeMessages())
        ShowMessage(message);
}

void TRig::SetSelection(const QStringList& ports, const QString& focused)
{
    const bool selectionChanged = ports != selectedPorts;
    const bool focusChanged = focused != focusedPort;
    selectedPorts = ports;
    focusedPort = focused;
    if (focusChanged)
        emit FocusedDeviceChanged(focused);
    if (selectionChanged)
        emit SelectionChanged(ports);
}

bool TRig::GetSelectedDevice(TDeviceInfo& device) const
{
    return !focusedPort.isEmpty() && GetDeviceByPort(focusedPort, device);
}

TSoftwareState TRig::CurrentSoftwareState() const
{
    return setupSource ? setupSource() : CaptureSoftwareState(DevicesLocal);
}

bool TRig::Device(const QString& port, TDeviceInfo& device) const
{
    return GetDeviceByPort(port, device);
}

bool TRig::ApplySoftwareState(const TSoftwareState& state)
{
    QStringList unplaced;
    if (!LoadSoftwareState(state, runControl, engine, *this, unplaced)) {
        ShowMessage(QStringLiteral("Stop all running devices before loading a software state."));
        return false;
    }
    SetTimeUnit(state.TimeUnit);
    if (!unplaced.isEmpty())
        ShowMessage(QStringLiteral("Not placed on this rig:\n") + unplaced.join(u'\n'));
    return true;
}

bool TRig::Close()
{
    const bool atRest = runControl.ResetDevices();
    emit Closing();
    StopTicking();
    return atRest;
}

void TRig::SetTimeUnit(const QString& name)
{
    TimeUnitByName(name, timeUnit);
    emit TimeUnitChanged(timeUnit.Suffix, timeUnit.Factor);
}

void TRig::MM(const QString& message)
{
    messageLines->Add(TimeStampPrefix() + message);
}

void TRig::FlushMessages()
{
    messageLines->Flush();
}

bool TRig::FlowDataLogFileEnsure(bool AlwaysAsk)
{
    const bool chosen = dataLog.FlowDataLogFileEnsure(AlwaysAsk);
    if (chosen)
        MessageFileFollowsDataLog();
    emit DataLogFileChanged();
    return chosen;
}

void TRig::MessageFileFollowsDataLog()
{
    // The lines so far belong to the earlier file.
    FlushMessages();
    messageFile.FollowDataLog(dataLog.DataLogFileName());
}

void TRig::ShowDeviationAlarm(const QStringList& ports, const QString& reasons)
{
    emit DeviationAlarmChanged(ports, reasons);
}

void TRig::Pause(int ms)
{
    pauser(ms);
}

void TRig::RefreshDevice(TDeviceInfo& device)
{
    StoreDevice(device);
    emit DeviceChanged(device.COMPort);
}

void TRig::BeginBusy()
{
    emit BusyBegun();
    timerEngine->stop();
}

void TRig::EndBusy()
{
    emit BusyEnded();
    timerEngine->start();
}
