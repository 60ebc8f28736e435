#pragma once

#include <QString>
#include <QStringList>

struct TDeviceInfo;

// What the engine tick needs of the window. The window implements it; tests
// record the calls.
class TEngineView {
public:
    virtual ~TEngineView() = default;

    virtual void SetEngineLamp(bool lit) = 0;
    // The lamp of the device on `port`, lit while the tick serves it.
    virtual void SetDeviceLamp(const QString& port, bool lit) = 0;
    // One achieved-flow point of the device on `port` (minutes since the
    // graph's time zero, percent).
    virtual void FlowSerie(const QString& port, double x, double y) = 0;
    virtual void MM(const QString& message) = 0;
    // The device's "State" in the device list, as it stands now.
    virtual void ShowDeviceState(const QString& port) = 0;
    // The controllers whose flow does not follow their setpoint, by port:
    // their rows are marked and the deviation lamp shows `reasons` as its
    // tool tip. An empty list unmarks every row and puts the lamp out.
    virtual void ShowDeviationAlarm(const QStringList& ports, const QString& reasons) = 0;
    // The status codes the controller on `port` reports now, one a line with
    // its explanation; empty once it reports none or is no longer read.
    virtual void ShowStatusCodes(const QString& port, const QString& codes) = 0;
    // What a configured device gave this tick: the value its data row
    // column holds (the flow in the operator's unit), or
    // TEngineTick::NoReading when none came. Only remote access listens.
    virtual void DeviceRead(const QString& port, double value)
    {
        (void)port;
        (void)value;
    }
    virtual bool AutoScrollChecked() const = 0;
    virtual void ScrollDataTableToEnd() = 0;
    virtual void MemoSegmentsUpdate() = 0;
    // Holds the main thread: after a served device, and to stretch a short tick.
    virtual void Pause(int ms) = 0;
};
