// The rig on two virtual controllers behind the HTTP API, for the web page's
// browser test: the rig found them by a search, COM6 runs a segment program
// and COM7, named with markup, is idle. Each virtual controller's setpoint
// is printed as it changes ("instrument COM6 setpoint 40").
//
// tarvo_web_sim_rig --api [ADDRESS:]PORT [--api-token-file FILE] [--api-commands]
// (WebRigHost.h says what else it prints.)

#include "devices/DeviceRegistry.h"
#include "net/RemoteCommand.h"
#include "net/RigRemote.h"
#include "net/SimRig.h"
#include "net/WebRigHost.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int InstrumentLookMS = 100;

bool Run(TRemoteRig& rig, TRemoteCommandKind kind, const QString& port, const QString& program = {})
{
    TRemoteCommand command;
    command.Kind = kind;
    command.Device = port;
    command.Program = program;
    command.Log = QStringLiteral("web page run");
    const TRemoteResult result = rig.Run(command);
    if (!result.Ok)
        std::fprintf(stderr, "%s: %s\n", qPrintable(port), qPrintable(result.Error));
    return result.Ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimRig sim;
    QString error;
    if (!sim.Open(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TDeviceInfo oxygen;
    if (GetDeviceByPort(SimRig::Ports[1], oxygen)) {
        oxygen.NameRole = QStringLiteral("O2 <script>alert(\"tarvo\")</script>");
        StoreDevice(oxygen);
    }
    TRigRemote remote(sim.Rig, QStringLiteral("Virtual rig"));
    if (!Run(remote, TRemoteCommandKind::Program, SimRig::Ports[0],
             QStringLiteral("0 10 Step\r\n2 40 Ramp\r\n4 40 Step\r\n6 20 Ramp\r\n8 20 Step"))
        || !Run(remote, TRemoteCommandKind::Start, SimRig::Ports[0]))
        return 1;

    QList<int> held(2, -1);
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &app, [&] {
        for (int i = 0; i < 2; ++i) {
            const int counts = sim.Instruments[i].Setpoint_counts();
            if (counts == held[i])
                continue;
            held[i] = counts;
            PrintLine(QStringLiteral("instrument %1 setpoint %2")
                          .arg(SimRig::Ports[i])
                          .arg(100.0 * counts / VirtualMFC::CountsFullScale));
        }
    });
    look.start(InstrumentLookMS);
    return ServeWebRig(remote, app.arguments().mid(1), [&] {
        look.stop();
        sim.Close();
    });
}
