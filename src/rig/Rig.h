#pragma once

#include "devices/DeviceTools.h"
#include "engine/DataLog.h"
#include "engine/DeviceConfiguration.h"
#include "engine/EngineTick.h"
#include "engine/EngineView.h"
#include "engine/MessageFile.h"
#include "engine/MixtureRecipe.h"
#include "engine/RunControl.h"
#include "engine/RunControlView.h"
#include "engine/RunStateKeeper.h"
#include "engine/SegmentDesign.h"
#include "engine/SoftwareState.h"
#include "engine/WriteAlarm.h"
#include "rig/TimeUnit.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QTimer;
class TBatchedLines;
struct TRunState;

// A running rig: the data log and the message file, the engine tick on its
// timer, run control, the run-state file and the maintenance tools, and what
// the engine asks about (the selected and focused devices, auto-scroll).
// Views observe it through its signals; it runs without any.
class TRig : public QObject,
             public TEngineView,
             public TRunControlView,
             public TDeviceConfigurationView,
             public TDeviceToolsView,
             public TSegmentDesignView,
             public TMixtureRecipeView {
    Q_OBJECT
public:
    explicit TRig(QObject* parent = nullptr);
    // The last message lines reach the message file; observers hear nothing
    // more.
    ~TRig() override;

    TDataLog& DataLog() { return dataLog; }
    const TDataLog& DataLog() const { return dataLog; }
    TEngineTick& Engine() { return engine; }
    TRunControl& RunControl() { return runControl; }
    const TMessageFile& MessageFile() const { return messageFile; }
    TDeviceTools& Tools() { return tools; }
    TRunStateKeeper& RunStateKeeper() { return runStateKeeper; }

    // The engine timer; it ticks once started.
    void StartTicking();
    void StopTicking();
    // One tick; held messages are shown once it has returned.
    void TimerEngineTimer();
    // True while an engine tick runs.
    bool TickRunning() const { return tickRunning; }

    // What the operator has selected, in list order, and the focused device
    // (empty when none).
    void SetSelection(const QStringList& ports, const QString& focusedPort);
    const QString& FocusedPort() const { return focusedPort; }
    // The device on `port` as the rig knows it now; false when none.
    bool Device(const QString& port, TDeviceInfo& device) const;
    // How times are shown: "MINUTE", "HOUR" or "DAY" (another name keeps
    // the unit as it is, and tells it again).
    void SetTimeUnit(const QString& name);
    const TTimeUnit& TimeUnit() const { return timeUnit; }
    void SetAutoScroll(bool on) { autoScroll = on; }
    // The set-up the run-state file records; the devices alone without one.
    void SetSetupSource(std::function<TSoftwareState()> source) { setupSource = std::move(source); }
    TSoftwareState CurrentSoftwareState() const;
    // How the tick holds the main thread (a sleep; a benchmark skips it).
    void SetPauser(std::function<void(int ms)> pause) { pauser = std::move(pause); }

    // Searches every serial port for instruments, once per run and after the
    // operator confirmed it (it moves a pump's plunger).
    void SearchOnce();
    // The search itself, without asking: a resume searches for the
    // instruments of its run.
    void SearchDevices();
    bool SearchDone() const { return searchDone; }
    // A search under way stops at its next port (the rig is closing).
    void RequestSearchStop(bool stop) { searchStopRequested = stop; }

    // A run this program did not end (a crash, a kill, a power cut) leaves
    // its run-state record. The record of the latest such run of the data
    // folder, its log taken by this process; empty when none. A run whose
    // log another running process holds is that process's: it is named and
    // left alone.
    QString TakeInterruptedRun();
    // Reads the record; one that cannot be read is named and removed (false).
    bool ReadInterruptedRun(const QString& fileName, TRunState& state);
    // Its instruments must be found before they can be reached: searches
    // once when any is not listed.
    void SearchForRun(const TRunState& state);
    // Brings the run's instruments to rest and removes its record; those not
    // found are named.
    void DiscardRun(const QString& fileName, const TRunState& state);
    // Takes the run up where it was: its log continued after a "Resumed"
    // row, its set-up applied by `applySetup`, each device restarted at its
    // elapsed time. Messages wait until every device runs again.
    void ResumeRun(const QString& fileName, const TRunState& state,
                   const std::function<void(const TSoftwareState&)>& applySetup);

    // Configures the devices of the state as "Apply" does, matched by serial
    // number, and takes its time unit. Refused while any device runs; the
    // refusal and the entries no device here matches are said.
    bool ApplySoftwareState(const TSoftwareState& state);
    // Brings every instrument to rest as a reset does, then stops the tick;
    // the observers hear Closing in between. True when every instrument
    // confirmed it is at rest.
    bool Close();

    // Message lines reach the message file and the observers together.
    void FlushMessages();
    // The data log's file, chosen (asking when needed); the message file
    // follows it.
    bool FlowDataLogFileEnsure(bool AlwaysAsk) override;
    void MessageFileFollowsDataLog();

    // What the engine, run control, the configuration, the tools and the
    // pages' logic report; turned into the signals below.
    void MM(const QString& message) override;
    bool GetSelectedDevice(TDeviceInfo& device) const override;
    QStringList SelectedPorts() const override { return selectedPorts; }
    void SetEngineLamp(bool lit) override { emit EngineLampChanged(lit); }
    void SetDeviceLamp(const QString& port, bool lit) override { emit DeviceLampChanged(port, lit); }
    void ShowDeviceLamp(const QString& port, TRtColor color) override { emit DeviceLampShown(port, color); }
    void FreeLamp(const QString& port) override { emit DeviceLampFreed(port); }
    void FlowSerie(const QString& port, double x, double y) override { emit FlowPoint(port, x, y); }
    void ShowDeviceState(const QString& port) override { emit DeviceStateChanged(port); }
    void ShowDeviationAlarm(const QStringList& ports, const QString& reasons) override;
    void ShowStatusCodes(const QString& port, const QString& codes) override { emit StatusCodesChanged(port, codes); }
    void DeviceRead(const QString& port, double value) override { emit DeviceValueRead(port, value); }
    bool AutoScrollChecked() const override { return autoScroll; }
    void ScrollDataTableToEnd() override { emit DataTableScrollRequested(); }
    void MemoSegmentsUpdate() override { emit SegmentProgramsChanged(); }
    void Pause(int ms) override;
    void RefreshDevice(TDeviceInfo& device) override;
    void ClearFlowSerie(const QString& port) override { emit FlowSeriesCleared(port); }
    void BeginThreadShutdown() override { emit ShutdownBegun(); }
    void EndThreadShutdown() override { emit ShutdownEnded(); }
    void ShowAllDevicesUnknown() override { emit AllDevicesUnknown(); }
    void BeginBusy() override;
    void EndBusy() override;

signals:
    void MessageLines(const QStringList& lines);
    // Empty when no device is focused; told before the selection.
    void FocusedDeviceChanged(const QString& port);
    void SelectionChanged(const QStringList& ports);
    void TimeUnitChanged(const QString& suffix, double factor);
    void EngineLampChanged(bool lit);
    void DeviceLampChanged(const QString& port, bool lit);
    void DeviceLampShown(const QString& port, TRtColor color);
    void DeviceLampFreed(const QString& port);
    // Devices are named by port; their records are in the registry by the
    // time a signal names them.
    void FlowPoint(const QString& port, double x, double y);
    void DeviceStateChanged(const QString& port);
    // Shown everywhere.
    void DeviceChanged(const QString& port);
    void FlowSeriesCleared(const QString& port);
    void DeviationAlarmChanged(const QStringList& ports, const QString& reasons);
    void StatusCodesChanged(const QString& port, const QString& codes);
    // A configured device's value at the tick (TEngineTick::NoReading: none).
    void DeviceValueRead(const QString& port, double value);
    void WriteAlarmChanged(bool raised, const QString& reasons);
    void RowsAdded(const QStringList& lines);
    void DataTableScrollRequested();
    void SegmentProgramsChanged();
    void DataLogFileChanged();
    // An interrupted run's log was taken up: its rows are all new.
    void DataLogContinued();
    void BusyBegun();
    void BusyEnded();
    void ShutdownBegun();
    void ShutdownEnded();
    void AllDevicesUnknown();
    // Every instrument has been brought to rest; the rig is going.
    void Closing();
    // A search begins: the devices known so far are about to go.
    void DevicesCleared();
    // A search found it.
    void DeviceFound(const QString& port);

private:
    class TSearchView;

    void ContinueDataLog(const QString& fileName);

    TWriteAlarm writeAlarm{[this](bool raised, const QString& reasons) { emit WriteAlarmChanged(raised, reasons); }};
    TMessageFile messageFile;
    TDataLog dataLog;
    TEngineTick engine{*this, dataLog};
    TRunControl runControl{*this, engine, dataLog};
    TRunStateKeeper runStateKeeper{dataLog, [this] { return CurrentSoftwareState(); },
                                   [this](const QString& message) { MM(message); }};
    TDeviceTools tools{*this};
    std::function<TSoftwareState()> setupSource;
    std::function<void(int ms)> pauser;
    TBatchedLines* messageLines = nullptr;
    QTimer* timerEngine = nullptr;
    bool tickRunning = false;
    QStringList selectedPorts;
    QString focusedPort;
    TTimeUnit timeUnit;
    bool autoScroll = true;
    bool searchDone = false;
    std::atomic_bool searchStopRequested{false}; // read by the search's thread
};
