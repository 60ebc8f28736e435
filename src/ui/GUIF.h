#pragma once

#include "base/RecentLines.h"
#include "devices/DeviceInfo.h"
#include "engine/SoftwareState.h"
#include "rig/Rig.h"

#include <QHash>
#include <QMainWindow>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QTreeWidgetItem;
class QMenu;
class QMouseEvent;
class QPlainTextEdit;
class TLineView;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class ThhALed;
class TConfigureSheet;
class TDirectControlSheet;
class TMixturesSheet;
class TRtGraph2D;
class TRtPointSeries;
class TSegmentSheet;
class TToolsSheet;
class TContextHelp;
class TDzHTMLText;
class TDesignerSheet;
class TRemoteAccess;
struct TRemotePreferences;

// The main window: the data area (graph, segment program table, data table)
// on top, the device list and the tab pages in the middle, the message log,
// help panel and lamps at the bottom. It shows its rig and hands the
// operator's commands to it; handlers stay short, the behaviour lives in the
// rig and the plain functions and classes beneath it.
class TGUIF : public QMainWindow {
    Q_OBJECT
public:
    explicit TGUIF(QWidget* parent = nullptr);
    // Stops every device thread first when the window was not closed.
    ~TGUIF() override;

    // Window-wide state.
    double TimeUnitFactor() const { return rig.TimeUnit().Factor; }
    const QString& TimeUnitSuffix() const { return rig.TimeUnit().Suffix; }
    ThhALed* EngineLed() const { return engineLed; }
    // The lamp of the device on `port`; none before its thread starts.
    ThhALed* DeviceLamp(const QString& port) const { return deviceLamps.value(port); }
    // The device's programmed and achieved flows on the chart; none before
    // they were first drawn.
    TRtPointSeries* SegmentSeries(const QString& port) const { return segmentSeries.value(port); }
    TRtPointSeries* FlowSeries(const QString& port) const { return flowSeries.value(port); }
    TRig& Rig() { return rig; }
    // True while an engine tick runs (its lamp lingers a little after it).
    bool TickRunning() const { return rig.TickRunning(); }
    TDataLog& DataLog() { return rig.DataLog(); }
    TEngineTick& Engine() { return rig.Engine(); }
    const TMessageFile& MessageFile() const { return rig.MessageFile(); }
    // From now on a SIGTERM, SIGHUP or SIGINT closes the window as the
    // operator's close does.
    void CloseOnTerminationSignals();
    TRunControl& RunControl() { return rig.RunControl(); }

    void FormCaption();
    void FormClose();
    int GetDPIScaling() const;
    ThhALed* AddLedForThread();
    void MM(const QString& aMessage);
    bool GetSelectedDevice(TDeviceInfo& aDev) const;

    // The engine and run control.
    void TimerEngineTimer();
    void ButtonSegmentProgramStartClick();
    void ButtonSegmentProgramStopClick();
    void ButtonApplyFlowClick();
    void RtDoubleEditDirectControlDesiredFlowValueChanged();
    void Resetsoftware1Click();

    // The device search (the rig's): the window is disabled but painted
    // meanwhile.
    void Searchdevices1Click();
    // A found device's row, the rows sorted by device and then by name.
    void AddFoundDeviceRow(const TDeviceInfo& device);
    void BeginBusy();
    void EndBusy();

    // The Tools page: refused while any device runs, otherwise one tool on
    // the focused device.
    void ButtonDeviceInitializeClick();
    void ButtonPrimePumpClick();
    void ButtonChangeSyringeClick();

    // The device list and the Configure page.
    void ListViewDevicesClick();
    // Compares one column of two rows as text, ignoring case, in the user's
    // locale; SubItemIndex counts the columns after the port from 0.
    static int CompareDeviceRows(const QTreeWidgetItem* Item1, const QTreeWidgetItem* Item2, int SubItemIndex);
    // Shows a device in every control of the window: the pages when it is the
    // focused device, its row, its segment series, the segment table. (The
    // other way, page to record, is PageToDevice of the configuration.)
    void DeviceDetailsUI(TDeviceInfo& aDevInfo);
    void ButtonApplyConfigurationClick();
    void RtColorPickComboDeviceColorChanged();
    void ComboBoxFlowUnitPredefinedChange(int row);
    void EditFlowUnitTemperatureCValueChanged();
    void EditFlowUnitPressureBarValueChanged();
    void UpdateGasFlowUnits();

    // Flow designer.
    void MixMakerComponentSetup();
    void ShowNewMix(const QString& Caller);
    void BitBtnDesignerApplyClick();
    // Marks the designer time on the graph, on the focused device's program.
    void ShowDesignTime(double minutes);
    void PlaceTimeHighlight();

    // Context help.
    const QString& MouseOverName() const;
    void ShowHelp(const QObject* Sender);
    void ComboBoxDeviceFluidMouseEnter();
    void ComboBoxFlowUnitPredefinedMouseEnter();

    // Time unit and the data menu.
    void SetTimeUnit(const QString& aUnit);
    // The menu, the time axis and the graph follow the rig's time unit.
    void ShowTimeUnit(const QString& suffix, double factor);
    void Minute1Click();
    void Hour1Click();
    void Day1Click();
    void ShowTable1Click(QAction* Sender);
    void ShowSegmentPrograms1Click();
    void Showachievedflows1Click();
    void Autoscrolltolastline1Click();
    void Cleargraphdiscarddata1Click();

    // Remote access, from the user's preferences.
    void CreateRemoteAccess();
    // Empty once on as asked; otherwise why it is off.
    QString StartRemoteAccess(const TRemotePreferences& preferences);
    void RemoteAccess1Click();
    void RenewApiToken1Click();
    void ShowRemoteAccess();

    // Graph.
    void SegmentSerie(TDeviceInfo aDevice);
    void FlowSerie(TDeviceInfo aDevice, double X, double Y, bool Clear);
    double RtPointSeriesXValueTransformation(double x) const;
    void ClearGraph(bool RemoveData);
    TRtPointSeries* RtLineSeriesTimeHighlight() const { return timeHighlight; }

    // Segment program table, list and files.
    void MergeSegments();
    void SaveSegmentProgramAs1Click();
    void LoadSegmentProgram2Click();

    // The operator's set-up kept in a file.
    TSoftwareState CurrentSoftwareState() const;
    void Savesoftwarestate1Click();
    void Loadsoftwarestate1Click();
    // Refused (false) while a device runs; tells which entries found no device.
    bool ApplySoftwareState(const TSoftwareState& state);
    // At start-up: a run the program did not end left its run-state file
    // beside its log. Asks whether to resume it (its log continued, its
    // devices configured, each program at its elapsed time, a controller
    // still flowing it taken over as it flows) or to discard it (its
    // instruments brought to rest). A run another copy of the program is
    // carrying out is named and left alone.
    void OfferResumeOfInterruptedRun();
    void ListViewSegmentProgramMouseUp(QMouseEvent* event);

    // Data log and data table.
    void LogFile1Click();
    bool FlowDataLogFileEnsure(bool AlwaysAsk);
    void FlowDataSave(bool ForceSave);
    void FlowDataLogFileCaption();

    // The data taken out: the table as CSV, the chart as a picture, a logged
    // run reopened in a window of its own.
    void OpenDataLog1Click();
    void ExportDataTableAsCSV1Click();
    void SaveChartAs1Click();

    // What the rig reports, shown here.
    void SetEngineLamp(bool lit);
    void SetDeviceLamp(const QString& port, bool lit);
    void FlowSerie(const QString& port, double x, double y);
    void ScrollDataTableToEnd();
    void MemoSegmentsUpdate();
    void ShowDeviceState(const TDeviceInfo& device);
    void ShowDeviceState(const QString& port);
    void ShowDeviationAlarm(const QStringList& ports, const QString& reasons);
    void ShowStatusCodes(const QString& port, const QString& codes);
    // Ports of the selected rows of the device list, in list order.
    QStringList SelectedPorts() const;
    void BeginThreadShutdown();
    void EndThreadShutdown();
    void FreeLamp(const QString& port);
    void ShowAllDevicesUnknown();
    void ShowDeviceLamp(const QString& port, TRtColor color);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Held by a handler whose search or tool talks to instruments (with the
    // boxes around it): a close asked for meanwhile stops the search at its
    // next port and waits for the work to end; the outermost handler then
    // closes the window, once.
    class TWindowWork {
    public:
        explicit TWindowWork(TGUIF& window)
            : window(window)
        {
            ++window.workDepth;
        }
        ~TWindowWork();
        TWindowWork(const TWindowWork&) = delete;
        TWindowWork& operator=(const TWindowWork&) = delete;

    private:
        TGUIF& window;
    };

    void FormCreate();
    // Lit now, or put out a little later.
    static void ShowLamp(ThhALed* lamp, bool lit);
    void ShowDataLines(const QStringList& lines);
    void ShowWriteAlarm(bool raised, const QString& reasons);
    void BuildLayout();
    QWidget* BuildDataPanel();
    QWidget* BuildWorkingArea();
    QWidget* BuildBottomPanel();
    QWidget* BuildDesignerPage();
    void ConnectPages();
    void ConnectRig();
    // The rig learns what the device list shows selected and focused.
    void SelectionToRig();
    void BuildMenus();
    void BuildDataOutMenu(QMenu* file);
    QString ProposedDataOutFile(const QString& extension) const;
    void AddStartupDeviceRows();
    void CreateWorkingFolders();
    void AttachContextHelp();
    void SetDeviceRowMarkers();
    void ShowDeviceRow(const TDeviceInfo& device);
    // The deviation alarm and the status codes, on each row they concern.
    void ShowDeviceRowAlarms();

    void CreateTimeHighlight();
    void CreateClearedView();
    // The device's series of the kind, made on first use.
    TRtPointSeries* DeviceSeries(const TDeviceInfo& device, bool flow);
    void ApplySegmentSeriesVisibility();
    void ApplyFlowSeriesVisibility();
    void InvalidateAllSeries();
    bool MergedSegmentsInput(QStringList& input) const;
    // The run of a run-state file whose log this process has taken.
    void OfferResume(const QString& fileName);
    void ShowContinuedDataLog();
    // Before a search: the graph and the device list empty.
    void ClearDeviceList();

    TRig rig{this};
    std::unique_ptr<TRemoteAccess> remoteAccess; // goes before the rig
    bool closed = false;
    bool closeAfterShutdown = false;
    QStringList memoSegmentsInput; // of the segment table shown
    int workDepth = 0;
    bool closeAfterWork = false;
    bool terminationSignalled = false; // a close that asks nobody
    // The focused row the list refresh last showed; none before the first.
    std::optional<QString> shownFocusedPort;
    QStringList deviationPorts;
    QHash<QString, QString> statusCodesShown; // by port
    QWidget* shutdownCover = nullptr;
    ThhALed* engineLed = nullptr;
    double shownTimeFactor = 1; // of the time axis as last scaled
    QHash<QString, ThhALed*> deviceLamps; // by port, while the device's thread runs
    QHash<QString, TRtPointSeries*> segmentSeries; // by port
    QHash<QString, TRtPointSeries*> flowSeries;    // by port
    TRtPointSeries* timeHighlight = nullptr;
    double designTimeMinutes = 0;
    TRtPointSeries* clearedView = nullptr; // holds the time axis open after the graph is cleared
    TContextHelp* contextHelp = nullptr;
    TDesignerSheet* designerSheet = nullptr;

    // Controls, named as their objectName.
    QWidget* PanelData = nullptr;
    TRtGraph2D* RtGraph2DMain = nullptr;
    QPlainTextEdit* MemoSegments = nullptr;
    TLineView* MemoData = nullptr;
    QSplitter* SplitterTop = nullptr;
    QSplitter* SplitterBottom = nullptr;
    QSplitter* SplitterVertical = nullptr;
    QWidget* PanelBottomMemo = nullptr;
    TLineView* MemoMain = nullptr;
    // The screen keeps the newest lines; the message file keeps them all.
    TRecentLines messageLog{100000};
    QWidget* PanelHelp = nullptr;
    TDzHTMLText* DzHTMLTextTips = nullptr;
    QWidget* PanelStatusBar = nullptr;
    ThhALed* LedSaveAlarm = nullptr;
    ThhALed* LedDeviationAlarm = nullptr;
    QWidget* PanelSelectDevice = nullptr;
    QTreeWidget* ListViewDevices = nullptr;
    QWidget* PanelActions = nullptr;
    QTabWidget* PageControl1 = nullptr;
    TConfigureSheet* configureSheet = nullptr;
    TSegmentSheet* segmentSheet = nullptr;
    TDirectControlSheet* directControlSheet = nullptr;
    TToolsSheet* toolsSheet = nullptr;
    TMixturesSheet* mixturesSheet = nullptr;

    QAction* LogFile1 = nullptr;
    QAction* Resetsoftware1 = nullptr;
    QAction* RenewApiToken1 = nullptr;
    QLabel* LabelRemoteAccess = nullptr;
    QAction* Minute1 = nullptr;
    QAction* Hour1 = nullptr;
    QAction* Day1 = nullptr;
    QAction* ShowTable1 = nullptr;
    QAction* ShowSegmentProgram1 = nullptr;
    QAction* ShowData1 = nullptr;
    QAction* ShowSegmentPrograms1 = nullptr;
    QAction* Showachievedflows1 = nullptr;
    QAction* Cleargraphdiscarddata1 = nullptr;
    QAction* Autoscrolltolastline1 = nullptr;
};
