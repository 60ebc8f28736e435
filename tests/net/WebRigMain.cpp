// A rig without instruments behind the HTTP API, for the web page's browser
// test: one controller running a program, one holding a direct setpoint
// with a status code and a deviation alarm (its name holds markup), an idle
// pump and a controller in error. The running ones give a reading four
// times a second; commands change the devices as a rig would.
//
// tarvo_web_fake_rig --api [ADDRESS:]PORT [--api-token-file FILE] [--api-commands]
// (WebRigHost.h says what it prints.)

#include "net/WebRigHost.h"

#include "net/FakeRemoteRig.h"
#include "segments/SegmentProgram.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace {

constexpr int ReadingIntervalMS = 250;
// The program has run for a while when the page first opens.
constexpr qint64 ProgramRunningS = 150;
constexpr double FullScale_mlpm = 50;

TRemoteDevice Controller(const char* serial, const char* port, const char* type, const QString& name)
{
    TRemoteDevice device;
    device.Serial = QString::fromLatin1(serial);
    device.Port = QString::fromLatin1(port);
    device.Kind = QStringLiteral("controller");
    device.Type = QString::fromLatin1(type);
    device.Name = name;
    device.State = QStringLiteral("Ready");
    device.FlowUnit = QStringLiteral("ml/min");
    return device;
}

QList<TRemoteDevice> Devices()
{
    const QDateTime now = QDateTime::currentDateTime();
    TRemoteDevice carrier = Controller("432389", "COM6", "MFC-A", QStringLiteral("N2 carrier"));
    carrier.State = QStringLiteral("Segment");
    carrier.ControlMode = dcmSegment;
    carrier.Program = QStringLiteral("0 10 Step\r\n2 40 Ramp\r\n4 40 Step\r\n6 20 Ramp\r\n8 20 Step");
    carrier.ProgramStart = now.addSecs(-ProgramRunningS);
    carrier.ProgramEnd = carrier.ProgramStart.addSecs(8 * 60);
    carrier.Setpoint_pct = SetpointAtTime(carrier.Program, ProgramRunningS / 60.0).Setpoint;

    TRemoteDevice oxygen = Controller("432390", "COM7", "MFC-B", QStringLiteral("O2 <script>alert(\"tarvo\")</script>"));
    oxygen.State = QStringLiteral("Direct");
    oxygen.ControlMode = dcmDirect;
    oxygen.Setpoint_pct = 30;
    oxygen.StatusCodes = {QStringLiteral("HLD")};
    oxygen.Alarms = {QStringLiteral("deviation")};

    TRemoteDevice pump = Controller("2020465", "COM8", "Pump", QStringLiteral("Water"));
    pump.Kind = QStringLiteral("pump");
    pump.FlowUnit = QStringLiteral("ug/min");

    TRemoteDevice argon = Controller("432391", "COM9", "MFC-C", QStringLiteral("Ar"));
    argon.State = QStringLiteral("Error");
    return {carrier, oxygen, pump, argon};
}

struct TTaken {
    double Setpoint_pct = 0;
    std::optional<double> Flow_pct; // none: no reading
    bool Plotted = false;           // the chart gets a point
};

// What a device reads: a running one its program's setpoint or the direct
// one, with a little wobble; an idle one nothing flowing; one in error no
// reading at all.
TTaken Take(const TRemoteDevice& device, int tick)
{
    const double wobble = 0.8 * std::sin(tick * 0.7);
    switch (device.ControlMode) {
    case dcmDirect: return {device.Setpoint_pct, device.Setpoint_pct + wobble, true};
    case dcmSegment: {
        const double minutes = device.ProgramStart.msecsTo(QDateTime::currentDateTime()) / 60000.0;
        const double setpoint = SetpointAtTime(device.Program, minutes).Setpoint;
        return {setpoint, std::max(0.0, setpoint + wobble), true};
    }
    case dcmIdle: break;
    }
    return {0, device.State == QLatin1String("Error") ? std::nullopt : std::optional(0.0), false};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeRemoteRig rig;
    rig.Name = QStringLiteral("Lab 2 humidity rig");
    rig.Obeys = true;
    rig.DeviceList = Devices();
    rig.AlarmList = {{QStringLiteral("deviation"), QStringLiteral("432390"), QStringLiteral("COM7"),
                      QStringLiteral("COM7 (MFC-B): the flow has stayed more than 2.5 % of full scale away from "
                                     "its setpoint for 30 s")}};
    for (const char* line : {"Search found 4 instruments.",
                             "COM7 (MFC-B): status code HLD: Valve drive hold enabled (bypass active loop control).",
                             "COM7 (MFC-B): deviation alarm: the flow does not follow the setpoint",
                             "COM9 (MFC-C): no answer; the device shows Error"})
        rig.AddMessage(QString::fromLatin1(line));

    int tick = 0;
    QTimer readings;
    QObject::connect(&readings, &QTimer::timeout, &app, [&] {
        const QDateTime now = QDateTime::currentDateTime();
        for (const TRemoteDevice& device : std::as_const(rig.DeviceList)) {
            const TTaken taken = Take(device, tick);
            const std::optional<double> flow =
                taken.Flow_pct ? std::optional(*taken.Flow_pct * FullScale_mlpm / 100) : std::nullopt;
            emit rig.ReadingTaken({device.Serial, device.Port, now, taken.Setpoint_pct, flow, device.FlowUnit,
                                   device.StatusCodes, taken.Plotted ? taken.Flow_pct : std::nullopt});
        }
        ++tick;
    });
    readings.start(ReadingIntervalMS);
    return ServeWebRig(rig, app.arguments().mid(1), [&readings] { readings.stop(); });
}
