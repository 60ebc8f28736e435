#pragma once

#include "devices/KindTick.h"
#include "engine/DeviationAlarm.h"
#include "engine/ReadingWatch.h"
#include "engine/StatusCodeWatch.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class TDataLog;
struct TPumpSpeedDetails;
class TEngineView;
struct TDeviceInfo;

// The one-second main loop: hands every configured device its setpoint,
// takes its latest reading, plots it and converts it into the operator's
// unit; every three seconds one data row; then the log save and the segment
// table refresh.
class TEngineTick : private TKindTick {
public:
    TEngineTick(TEngineView& view, TDataLog& dataLog);

    // Message boxes raised inside a tick (an unreadable program line, say)
    // are held back, not opened: a box opened inside the tick would hold
    // every device. Take them once the tick has returned.
    void Tick();
    // Held messages not taken yet; each at most once per device and run of
    // its program, however many ticks raise it.
    QStringList TakeMessages();
    // Holds an error that ended a tick along with the messages, under the
    // device being served when it was raised.
    void HoldMessage(const QString& text);

    // Where time 0 of the device's program lies on the graph's time axis, in
    // minutes: its start measured from GraphTimeZero, so the program is drawn
    // under the readings it produces. 0 before the graph's clock runs and for
    // a device not started since.
    double ProgramStartMinutes(const TDeviceInfo& device) const;
    // Where the graph's time stands now, in minutes since GraphTimeZero; 0
    // before the graph's clock runs.
    double GraphMinutes() const;

    // Monotonic moments (MonotonicNow). The one time 0 of the achieved-flow
    // series stands for; 0 until the first program or direct setpoint starts.
    double GraphTimeZero = 0;
    double LastDataRowTime = 0;
    bool DataHeaderPending = true;

    static constexpr int TickIntervalMS = 1000;
    // Marks a device without a value in its data-row column.
    static constexpr double NoReading = -999999;

private:
    // Each returns the device's value for the data row.
    double ServeController(int index) override;
    double ServePump(int index) override;
    // A controller's serving without its watches; also gives its flow in
    // percent of full scale when the tick brought a reading.
    double ServeMFC(int index, std::optional<double>& achieved_pct);
    // A new reading of the controller: its setpoint follows, the reading is
    // plotted and marked handled. Its flow in percent of full scale.
    double HandleReading(int index);
    // The reading's flow in the device's own unit, kept in the device entry.
    double FlowInUserUnit(int index, const TAlicatData& reading);
    // Once for each gas change the worker saw at the instrument.
    void SayGasChangedAtInstrument(const TDeviceInfo& device);
    // What is kept of controllers no longer served is dropped.
    void EndControllerWatches();
    // Takes the fault the device's worker reports: a new one goes to the
    // message log once, and the device list shows the state it leads to.
    void TakeWorkerFault(int index, const QString& fault);
    // Feeds a running controller's deviation alarm.
    void WatchDeviation(int index, const std::optional<double>& achieved_pct);
    // Alarms of controllers not watched this tick end; the window is told
    // when the alarmed ones changed.
    void EndDeviationWatches();
    // Tells when the codes of a controller's status line change, from the
    // reading handled this tick if there was one.
    void WatchStatusCodes(int index, bool readingHandled);
    // The codes of controllers not read this tick are forgotten, and said so.
    void EndStatusCodeWatches();
    static double AchievedFraction(const TDeviceInfo& device, const TPumpSpeedDetails& details);
    // What the pump's worker did on its own, once each, in the message log.
    void SayPumpNotes(const TDeviceInfo& device);
    // Once per wish the pump cannot reach, in the message log.
    void SayWhenOutOfReach(const TDeviceInfo& device, const TPumpSpeedDetails& details);

    TEngineView& view;
    TDataLog& dataLog;
    QString messageSource; // the device being served and its program run
    // This tick's ports: controllers whose deviation is watched, controllers
    // whose status is read.
    QSet<QString> watched;
    QSet<QString> served;
    QSet<QString> heldOnce;
    QStringList held;
    // By port: the pump fault episode last reported, the pump note last
    // said, the unreachable wish last said.
    QHash<QString, quint32> faultSaid;
    QHash<QString, quint32> notesSaid;
    QHash<QString, double> outOfReachSaid;
    QHash<QString, QString> segmentCommandSaid; // the pump command a program's lines last showed
    struct TDeviationWatch {
        TDeviationAlarm Alarm;
        QString Name; // port and type, as the log and the lamp name it
    };
    QHash<QString, TDeviationWatch> deviation; // by port
    QStringList deviationShown; // the alarmed ports the window shows
    struct TStatusCodes {
        TStatusCodeWatch Watch;
        QString Name;
    };
    QHash<QString, TStatusCodes> statusCodes; // by port
    struct TControllerWatch {
        TReadingWatch Readings;
        quint32 GasChangesSaid = 0;
    };
    QHash<QString, TControllerWatch> controllers; // by port
};
