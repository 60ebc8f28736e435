#pragma once

#include "devices/DeviceInfo.h"
#include "devices/DeviceRegistry.h"
#include "engine/DataLog.h"
#include "engine/DeviceConfiguration.h"
#include "engine/EngineView.h"
#include "engine/MixtureRecipe.h"
#include "engine/RunControlView.h"
#include "engine/SegmentDesign.h"
#include "support/TestClock.h"

#include <QMap>
#include <QStringList>


// Stands in for the window: records what the engine and run control show.
class FakeWindow final : public TEngineView,
                         public TRunControlView,
                         public TDeviceConfigurationView,
                         public TMixtureRecipeView,
                         public TSegmentDesignView {
public:
    struct Point { double x; double y; };

    // Engine view.
    void SetEngineLamp(bool lit) override { engineLampLit = lit; }
    void SetDeviceLamp(const QString& port, bool lit) override { if (lit) ++litLamps[port]; }
    void FlowSerie(const QString& port, double x, double y) override { flowPoints[port].append({x, y}); }
    void MM(const QString& message) override { log.append(message); }
    void ShowDeviceState(const QString& port) override
    {
        TDeviceInfo device;
        GetDeviceByPort(port, device);
        const QString state = DeviceStateText(device);
        states[port] = state;
        QStringList& shown = shownStates[port];
        if (shown.isEmpty() || shown.last() != state)
            shown << state;
    }
    bool FlowDataLogFileEnsure(bool AlwaysAsk) override { return dataLog.FlowDataLogFileEnsure(AlwaysAsk); }
    void ShowDeviationAlarm(const QStringList& ports, const QString& reasons) override
    {
        deviationPorts = ports;
        deviationReasons = reasons;
        ++deviationShows;
    }
    void ShowStatusCodes(const QString& port, const QString& codes) override
    {
        if (codes.isEmpty())
            statusCodes.remove(port);
        else
            statusCodes[port] = codes;
    }
    bool AutoScrollChecked() const override { return true; }
    void ScrollDataTableToEnd() override { ++scrolls; }
    void MemoSegmentsUpdate() override { ++segmentTableRefreshes; }
    void Pause(int ms) override
    {
        pausedMS += ms;
        if (clockDuringPauses)
            clockDuringPauses->AdvanceSeconds(ms / 1000.0);
    }

    // Run-control view.
    QStringList SelectedPorts() const override { return selected; }
    bool GetSelectedDevice(TDeviceInfo& device) const override
    {
        return !focused.isEmpty() && GetDeviceByPort(focused, device);
    }
    void RefreshDevice(TDeviceInfo& device) override { refreshed.append(device.COMPort); StoreDevice(device); }
    void ClearFlowSerie(const QString& port) override { flowPoints[port].clear(); ++flowClears; }
    void BeginThreadShutdown() override { shuttingDown = true; }
    void EndThreadShutdown() override { shuttingDown = false; ++graphClears; }
    void FreeLamp(const QString&) override { ++freedLamps; }
    void ShowAllDevicesUnknown() override { ++unknownMarks; }

    // Configuration view.
    void ShowDeviceLamp(const QString& port, TRtColor color) override { lampColours[port] = color; }

    // The lines the data table view would show arrive in `dataLines`.
    TDataLog dataLog{[this](const QString& message) { MM(message); },
                     [this](const QStringList& lines) { dataLines += lines; }};
    bool engineLampLit = false;
    QMap<QString, int> litLamps; // by port
    QMap<QString, QList<Point>> flowPoints;
    QMap<QString, QStringList> shownStates; // each state change of the device list, by port
    QMap<QString, QString> states; // the device list's "State", as the engine last showed it
    QStringList log;
    QStringList deviationPorts; // the controllers the window shows in deviation alarm
    QString deviationReasons;
    int deviationShows = 0;
    QMap<QString, QString> statusCodes; // the codes each controller's row names, by port
    QStringList dataLines;
    int scrolls = 0;
    int segmentTableRefreshes = 0;
    int pausedMS = 0;
    TestClock* clockDuringPauses = nullptr; // time passes while the engine pauses

    QStringList selected;
    QString focused;
    QStringList refreshed;
    int flowClears = 0;
    bool shuttingDown = false;
    int graphClears = 0;
    int freedLamps = 0;
    int unknownMarks = 0;

    QMap<QString, TRtColor> lampColours; // by port: one lamp each
};
