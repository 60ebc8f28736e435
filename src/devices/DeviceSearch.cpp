#include "devices/DeviceSearch.h"

#include "base/Errors.h"
#include "base/TextHelpers.h"
#include "devices/DeviceRegistry.h"
#include "devices/PortProbe.h"
#include "mfc/AlicatMFC.h"
#include "pump/PSD4.h"
#include "serial/PortLock.h"
#include "serial/SerialPort.h"

#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString LineEnd = QStringLiteral("\r\n");
const QString IdentifyMFC = QStringLiteral("A??M5\r");
// A report holding this line is shown even when the pump was found: the
// operator must know that the search stopped what it was doing.
const QString PumpStoppedLine = QStringLiteral("    => Pump was busy running a command: stopped it (T)");

void AppendLine(QString& report, const QString& line)
{
    report += line + LineEnd;
}

void AppendSectionHead(QString& report, const QString& title, const QString& port)
{
    report += LineEnd;
    AppendLine(report, title);
    AppendLine(report, QStringLiteral("    Query port:") + port);
}

} // namespace

bool SearchMFCOnPort(const QString& Port, QString& Report, TDeviceInfo& Device)
{
    AppendSectionHead(Report, QStringLiteral("  Details for MFC search"), Port);
    QString status;
    QString reply;
    TPortLock lock;
    QString refusal;
    bool answered = false;
    if (lock.Acquire(Port, refusal)) {
        // Asked twice: only the second answer counts, the first may meet an
        // instrument still waking up or a line holding noise.
        // The probe's time-out is fitted to the line, so a port where
        // nothing answers gives up in a fraction of a second.
        const quint32 timeoutMS = FittedReplyTimeoutMS(AlicatBaudRate, TAlicatMFC::LongestReplyChars);
        TAlicatMFC::SendASCII(Port, IdentifyMFC, true, status, reply, timeoutMS);
        answered = TAlicatMFC::SendASCII(Port, IdentifyMFC, true, status, reply, timeoutMS);
    } else {
        AppendLine(Report, QStringLiteral("    ") + refusal);
    }
    if (!answered) {
        AppendLine(Report, QStringLiteral("    => Failed to communicate"));
        return false;
    }
    AppendLine(Report, QStringLiteral("    Port ") + Port + QStringLiteral(" was opened, command sent"));
    AppendLine(Report, QStringLiteral("    Response  : *") + reply + QLatin1Char('*'));
    AppendLine(Report, QStringLiteral("    Status    : ") + status);
    if (FindKnownDevice(TrimControl(reply), Device)) {
        AppendLine(Report, QStringLiteral("    => *** MFC found ***"));
        return true;
    }
    AppendLine(Report, QStringLiteral("    => Invalid serial number for MFC"));
    return false;
}

bool SearchPumpOnPort(const QString& Port, QString& Report, TDeviceInfo& Device)
{
    AppendSectionHead(Report, QStringLiteral("  Details for Pump search"), Port);
    TPortLock lock;
    QString refusal;
    TPSD4 pump;
    const bool held = lock.Acquire(Port, refusal);
    if (!held)
        AppendLine(Report, QStringLiteral("    ") + refusal);
    if (!held || !pump.Connect(Port)) {
        AppendLine(Report, QStringLiteral("    => No pump on port"));
        return false;
    }
    // A pump left running (by a program that ended without stopping it)
    // takes no other command: it is stopped before its serial is read.
    if (pump.Busy()) {
        if (!pump.Stop()) {
            AppendLine(Report, QStringLiteral("    => Pump is busy running a command and did not stop"));
            return false;
        }
        AppendLine(Report, PumpStoppedLine);
    }
    // A pump whose stored strings do not make a number is a pump with a wrong
    // serial, like one that stores an unknown number: the search goes on.
    QString serialText = QStringLiteral("unreadable");
    bool found = false;
    try {
        const qint32 serial = pump.Serial();
        serialText = QString::number(serial);
        found = serial > 0 && FindKnownDevice(serialText, Device);
    } catch (const EConvertError&) {
    }
    if (found)
        AppendLine(Report, QStringLiteral("    => Pump found:") + Device.NameRole);
    else
        AppendLine(Report, QStringLiteral("    => Pump found but wrong serial"));
    AppendLine(Report, QStringLiteral("    => Pump serial:") + serialText);
    return found;
}

namespace {

// A port probed for an MFC and, failing that, for a pump, logged as the
// search reports it. A search that is ending leaves the port alone from the
// next step on: probing for a pump initialises one, which moves its plunger.
bool ProbePort(const QString& port, const TPortProbe::TLog& log, TDeviceInfo& device, const std::atomic_bool& ending)
{
    if (ending)
        return false;
    log(QStringLiteral("Scanning port: ") + port);
    QString report;
    log(QStringLiteral("...for MFC"));
    if (SearchMFCOnPort(port, report, device)) {
        log(QStringLiteral("Valid MFC found!!!"));
        return true;
    }
    if (ending)
        return false;
    log(QStringLiteral("...for Pump"));
    if (SearchPumpOnPort(port, report, device)) {
        log(QStringLiteral("Pump found!!!"));
        if (report.contains(PumpStoppedLine))
            log(report);
        return true;
    }
    log(QStringLiteral("No valid MFC or Pump on port"));
    log(report);
    return false;
}

// Every port's probe, started at once; whatever way the search ends, the
// probes not yet reported stop at their next step and are waited for.
class TPortProbes {
public:
    explicit TPortProbes(const QStringList& ports)
    {
        for (const QString& port : ports) {
            probes.push_back(std::make_unique<TPortProbe>(
                port, [this](const QString& probed, const TPortProbe::TLog& log, TDeviceInfo& device) {
                    return ProbePort(probed, log, device, ending);
                }));
        }
    }
    ~TPortProbes()
    {
        ending = true;
        probes.clear();
    }
    TPortProbes(const TPortProbes&) = delete;
    TPortProbes& operator=(const TPortProbes&) = delete;

    const std::vector<std::unique_ptr<TPortProbe>>& All() const { return probes; }

private:
    std::atomic_bool ending{false};
    std::vector<std::unique_ptr<TPortProbe>> probes;
};

} // namespace

int SearchPorts(const QStringList& ports, TDeviceSearchView& view)
{
    view.MM(QStringLiteral("Found ports: ") + ports.join(QLatin1Char(',')));
    const TPortProbes probes(ports);
    int found = 0;
    for (const auto& probe : probes.All()) {
        if (view.StopRequested()) {
            view.MM(QStringLiteral("Search stopped before port ") + probe->Port());
            break;
        }
        QString line;
        while (probe->NextLine(line))
            view.MM(line);
        if (probe->Found()) {
            view.DeviceFound(probe->Port(), probe->Device());
            ++found;
        }
    }
    return found;
}

QString FoundDeviceLine(const QString& port, const TDeviceInfo& known)
{
    const QString kind = known.DevType == dtPump ? QStringLiteral("pump") : QStringLiteral("MFC");
    return PadRight(port, 8) + PadRight(kind, 6) + PadRight(known.Serial, 21) + PadRight(DeviceTypeName(known.DevType), 7)
         + known.NameRole;
}

TDeviceInfo AddFoundDevice(const QString& port, const TDeviceInfo& known)
{
    TDeviceInfo device;
    if (GetDeviceByPort(port, device))
        return device;
    device = known;
    device.COMPort = port;
    DevicesLocal.append(device);
    return device;
}
