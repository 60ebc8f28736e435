#pragma once

#include <QString>
#include <QStringList>

struct TDeviceInfo;

// A probe's findings, line by line: a heading per kind probed, then its lines.
void AppendProbeHead(QString& report, const QString& title, const QString& port);
void AppendProbeLine(QString& report, const QString& line);

// Where the search reports to. The search calls it from the thread it runs on,
// never from a port's probe.
class TDeviceSearchView {
public:
    virtual ~TDeviceSearchView() = default;
    // One line of the message log (several lines for a port's report).
    virtual void MM(const QString& message) = 0;
    // An instrument of the known-device table answered on `port`.
    virtual void DeviceFound(const QString& port, const TDeviceInfo& known) = 0;
    // Asked before each port: true ends the search there (the window is
    // closing), the ports probed so far kept.
    virtual bool StopRequested() const { return false; }
};

// Probes every port at once, each for the kinds of instrument the search
// looks for (an MFC and, failing that, a pump), and tells the view each port's result in port order (a port's report when
// nothing was found there, or when a pump had to be stopped); the number of
// instruments found. A port's lines reach the view while it is probed once
// the ports before it are reported. Each probe holds its port while it talks
// to it: a port another user holds counts as one that cannot be used.
int SearchPorts(const QStringList& ports, TDeviceSearchView& view);

// A found instrument as the command-line programs list it: port, kind,
// serial, role and name in columns.
QString FoundDeviceLine(const QString& port, const TDeviceInfo& known);

// A found instrument joins DevicesLocal under its port, unless the port is
// already there; the record as it is now listed.
TDeviceInfo AddFoundDevice(const QString& port, const TDeviceInfo& known);
