#include "devices/DeviceSearch.h"

#include "base/TextHelpers.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceRegistry.h"
#include "devices/PortProbe.h"

#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString LineEnd = QStringLiteral("\r\n");

} // namespace

void AppendProbeLine(QString& report, const QString& line)
{
    report += line + LineEnd;
}

void AppendProbeHead(QString& report, const QString& title, const QString& port)
{
    report += LineEnd;
    AppendProbeLine(report, title);
    AppendProbeLine(report, QStringLiteral("    Query port:") + port);
}

namespace {

// A port probed for each kind the search looks for, in the kinds' order,
// until one answers; logged as the search reports it. A search that is
// ending leaves the port alone from the next step on: probing for a pump
// initialises one, which moves its plunger.
bool ProbePort(const QString& port, const QList<const TDeviceKind*>& kinds, const TPortProbe::TLog& log,
               TDeviceInfo& device, const std::atomic_bool& ending)
{
    if (ending)
        return false;
    log(QStringLiteral("Scanning port: ") + port);
    QString report;
    QStringList probed;
    for (const TDeviceKind* kind : kinds) {
        if (ending)
            return false;
        log(QStringLiteral("...for ") + kind->ProbedAs());
        if (kind->Probe(port, log, report, device))
            return true;
        probed << kind->ProbedAs();
    }
    log(QStringLiteral("No valid ") + probed.join(QStringLiteral(" or ")) + QStringLiteral(" on port"));
    log(report);
    return false;
}

// Every port's probe, started at once; whatever way the search ends, the
// probes not yet reported stop at their next step and are waited for.
class TPortProbes {
public:
    explicit TPortProbes(const QStringList& ports)
    {
        for (const TDeviceKind* kind : DeviceKinds()) {
            if (!kind->ProbedAs().isEmpty())
                kinds.append(kind);
        }
        for (const QString& port : ports) {
            probes.push_back(std::make_unique<TPortProbe>(
                port, [this](const QString& probed, const TPortProbe::TLog& log, TDeviceInfo& device) {
                    return ProbePort(probed, kinds, log, device, ending);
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
    QList<const TDeviceKind*> kinds; // those the search looks for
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
    return PadRight(port, 8) + PadRight(DeviceKind(known.DevType).ListedAs(), 6) + PadRight(known.Serial, 21) + PadRight(DeviceTypeName(known.DevType), 7)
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
