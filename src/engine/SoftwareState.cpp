/*
 * Moves the operator's set-up between live devices, a TSoftwareState and versioned JSON files, and
 * applies a loaded set-up to the rig. Saving goes CaptureSoftwareState, then SoftwareStateToJson,
 * then SaveSoftwareStateFile. Loading goes ReadSoftwareStateFile and SoftwareStateFromJson, can be
 * checked with SoftwareStateStartProblem, and ends in LoadSoftwareState. Devices are found again
 * by serial number through IndexOfSerial, which searches the shared DevicesLocal list. The page's
 * JSON keys are written in PageToJson and read in PageFromJson, so the two must name the same
 * keys.
 */
#include "engine/SoftwareState.h"

#include "base/Errors.h"
#include "base/Prompts.h"
#include "base/TextHelpers.h"
#include "devices/DeviceRegistry.h"
#include "segments/SegmentProgramFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

QJsonObject PageToJson(const TConfigurePage& page)
{
    // The keys here are the ones PageFromJson reads; renaming one on either side loses that field
    // from older files.
    return QJsonObject{
        {QStringLiteral("configured"), page.FluidChosen},
        {QStringLiteral("fluidID"), page.FluidID},
        {QStringLiteral("flowUnit"), page.FlowUnitName},
        {QStringLiteral("temperatureC"), page.TemperatureC},
        {QStringLiteral("pressureBarA"), page.PressureBarA},
        {QStringLiteral("grams"), page.GramsChosen},
        {QStringLiteral("name"), page.DeviceName},
        // A colour is 32 bits with alpha: a double holds it exactly.
        {QStringLiteral("colour"), static_cast<double>(page.Color)},
        {QStringLiteral("fluidTemperatureC"), page.FluidTemperatureC},
        {QStringLiteral("syringeuL"), page.SyringeSizeuL},
        {QStringLiteral("directSetpoint"), page.DirectSetpoint},
        {QStringLiteral("deviationBandPercent"), page.DeviationBand_pct},
        {QStringLiteral("deviationHoldSeconds"), page.DeviationHold_s},
    };
}

TConfigurePage PageFromJson(const QJsonObject& json)
{
    TConfigurePage page;
    // A missing key reads as false, 0 or empty, apart from the deviation band and hold, which keep
    // the page's defaults.
    page.FluidChosen = json.value(QStringLiteral("configured")).toBool();
    page.FluidID = json.value(QStringLiteral("fluidID")).toInt();
    page.FlowUnitName = json.value(QStringLiteral("flowUnit")).toString();
    page.TemperatureC = json.value(QStringLiteral("temperatureC")).toDouble();
    page.PressureBarA = json.value(QStringLiteral("pressureBarA")).toDouble();
    page.GramsChosen = json.value(QStringLiteral("grams")).toBool();
    page.DeviceName = json.value(QStringLiteral("name")).toString();
    // Clamping to the range of an unsigned 32-bit value before the cast keeps a negative or
    // oversized number from overflowing it; a fraction is truncated.
    page.Color = static_cast<TRtColor>(std::clamp(json.value(QStringLiteral("colour")).toDouble(), 0.0, 4294967295.0));
    page.FluidTemperatureC = json.value(QStringLiteral("fluidTemperatureC")).toDouble();
    page.SyringeSizeuL = json.value(QStringLiteral("syringeuL")).toDouble();
    page.DirectSetpoint = json.value(QStringLiteral("directSetpoint")).toDouble();
    page.DeviationBand_pct = json.value(QStringLiteral("deviationBandPercent")).toDouble(page.DeviationBand_pct);
    page.DeviationHold_s = json.value(QStringLiteral("deviationHoldSeconds")).toDouble(page.DeviationHold_s);
    return page;
}

// The control modes as the file names them; a file without one is idle.
const QString ModeNames[] = {QStringLiteral("segment"), QStringLiteral("direct"), QStringLiteral("idle")};

QString ControlModeName(tDeviceControlMode mode)
{
    return ModeNames[mode];
}

tDeviceControlMode ControlModeFromName(const QString& name)
{
    // Only segment and direct are recognised; any other name, an empty one included, gives idle.
    for (const tDeviceControlMode mode : {dcmSegment, dcmDirect})
        if (name == ModeNames[mode])
            return mode;
    return dcmIdle;
}

} // namespace

QString SavedDeviceName(const TSavedDevice& saved)
{
    return saved.Page.DeviceName + QStringLiteral(" (serial ") + saved.Serial + u')';
}

int IndexOfSerial(const QString& serial)
{
    // An empty serial never matches, even if a device in the list has one.
    if (serial.isEmpty())
        return -1;
    // The first device with the serial is returned.
    for (int i = 0; i < DevicesLocal.size(); ++i) {
        if (DevicesLocal.at(i).Serial == serial)
            return i;
    }
    return -1;
}

TConfigurePage DeviceToPage(const TDeviceInfo& device)
{
    TConfigurePage page;
    // A device counts as configured when it has a worker thread.
    page.FluidChosen = HasWorkerThread(device);
    page.FluidID = device.FluidID;
    page.FlowUnitName = device.FlowUnitUser.Name;
    page.TemperatureC = device.FlowUnitUser.Temperature;
    page.PressureBarA = device.FlowUnitUser.Pressure_BarA;
    page.GramsChosen = device.FlowUnitUser.GasFlowType == gfuGrams;
    page.DeviceName = device.NameRole;
    page.Color = device.Color;
    page.FluidTemperatureC = device.FluidTemperatureC;
    page.SyringeSizeuL = device.SyringeSizeuL;
    // The direct setpoint saved is the one shown in the window, not the applied Setpoint_pct.
    page.DirectSetpoint = device.Setpoint_gui;
    page.DeviationBand_pct = device.DeviationBand_pct;
    page.DeviationHold_s = device.DeviationHold_s;
    return page;
}

TSoftwareState CaptureSoftwareState(const QList<TDeviceInfo>& devices)
{
    TSoftwareState state;
    for (const TDeviceInfo& device : devices) {
        TSavedDevice saved{device.Serial, DeviceToPage(device), device.SegmentProgram};
        // Only a running device records its mode; the rest stay idle with setpoint 0. A running
        // segment device also keeps 0, because its program gives the setpoint.
        if (IsRunning(device)) {
            saved.ControlMode = device.ControlMode;
            if (device.ControlMode == dcmDirect)
                saved.Setpoint_pct = device.Setpoint_pct;
        }
        state.Devices.append(saved);
    }
    return state;
}

QByteArray SoftwareStateToJson(const TSoftwareState& state)
{
    QJsonArray devices;
    for (const TSavedDevice& device : state.Devices) {
        devices.append(QJsonObject{{QStringLiteral("serial"), device.Serial},
                                   {QStringLiteral("configuration"), PageToJson(device.Page)},
                                   {QStringLiteral("segmentProgram"), device.SegmentProgram},
                                   {QStringLiteral("controlMode"), ControlModeName(device.ControlMode)},
                                   {QStringLiteral("setpointPercent"), device.Setpoint_pct}});
    }
    QJsonArray splitters;
    for (const QByteArray& layout : state.SplitterLayout)
        splitters.append(QString::fromLatin1(layout.toBase64()));
    const QJsonObject root{{QStringLiteral("version"), SoftwareStateVersion},
                           {QStringLiteral("timeUnit"), state.TimeUnit},
                           {QStringLiteral("splitters"), splitters},
                           {QStringLiteral("devices"), devices}};
    return QJsonDocument(root).toJson();
}

bool SoftwareStateFromJson(const QByteArray& json, TSoftwareState& state, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // An array or a parse failure both end here. For valid JSON that is not an object, the parse
    // error's text is the no-error message.
    if (!document.isObject()) {
        error = QStringLiteral("Not a software state file: ") + parseError.errorString();
        return false;
    }
    const QJsonObject root = document.object();
    const int version = root.value(QStringLiteral("version")).toInt(0);
    // Older versions from 1 up are accepted; a missing version reads as 0 and is refused.
    if (version < 1 || version > SoftwareStateVersion) {
        error = QStringLiteral("Software state version %1 is not supported").arg(version);
        return false;
    }
    TSoftwareState read;
    // A file without a time unit keeps the default "MINUTE".
    read.TimeUnit = root.value(QStringLiteral("timeUnit")).toString(read.TimeUnit);
    for (const QJsonValue& layout : root.value(QStringLiteral("splitters")).toArray())
        read.SplitterLayout.append(QByteArray::fromBase64(layout.toString().toLatin1()));
    for (const QJsonValue& value : root.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject device = value.toObject();
        TSavedDevice saved;
        saved.Serial = device.value(QStringLiteral("serial")).toString();
        saved.Page = PageFromJson(device.value(QStringLiteral("configuration")).toObject());
        saved.SegmentProgram = device.value(QStringLiteral("segmentProgram")).toString();
        // A missing or unknown mode reads as idle, so loading such a device starts nothing.
        saved.ControlMode = ControlModeFromName(device.value(QStringLiteral("controlMode")).toString());
        saved.Setpoint_pct = device.value(QStringLiteral("setpointPercent")).toDouble();
        read.Devices.append(saved);
    }
    // `state` changes only after the whole document has been read.
    state = read;
    return true;
}

QString SoftwareStateStartProblem(const TSoftwareState& state)
{
    for (const TSavedDevice& saved : state.Devices) {
        // The negated range test also rejects NaN, which fails both comparisons; a setpoint of 150
        // is rejected too. Only direct devices are checked here.
        if (saved.ControlMode == dcmDirect && !(saved.Setpoint_pct >= 0 && saved.Setpoint_pct <= 100))
            return SavedDeviceName(saved) + QStringLiteral(": direct setpoint %1 % is outside 0-100")
                                          .arg(FloatToStr(saved.Setpoint_pct));
        QString said;
        QString program;
        QString error;
        // Text the checker sends as a message is caught in `said`, because an invalid program is
        // explained that way, while a disordered one is explained through `error`.
        const MessageRedirect validatorMessage([&said](const QString& text) { said = text; });
        // The checked program is normalised first; its output in `program` is not used.
        const TSegmentFileLoad check = CheckSegmentProgramText(NormalizedProgramText(saved.SegmentProgram), program, error);
        if (check == sflInvalid || check == sflDisordered)
            return SavedDeviceName(saved) + QStringLiteral(": ") + (check == sflInvalid ? said : error);
    }
    return QString();
}

bool LoadSoftwareState(const TSoftwareState& state, TRunControl& runControl, TEngineTick& engine,
                       TDeviceConfigurationView& view, QStringList& unplaced)
{
    // While any device runs, nothing is changed and nothing is listed in `unplaced`.
    if (std::any_of(DevicesLocal.cbegin(), DevicesLocal.cend(), IsRunning))
        return false;
    for (const TSavedDevice& saved : state.Devices) {
        const int index = IndexOfSerial(saved.Serial);
        if (index < 0) {
            unplaced.append(SavedDeviceName(saved));
            continue;
        }
        // The program is stored with the record before configuration, so the stored record carries
        // it.
        TDeviceInfo device = DevicesLocal.at(index);
        device.SegmentProgram = saved.SegmentProgram;
        StoreDevice(device);
        // A device never configured only gets its program and a refresh.
        if (saved.Page.FluidChosen) {
            try {
                ApplyConfiguration(device, saved.Page, runControl, engine, view);
            } catch (const TarvoError& error) {
                unplaced.append(SavedDeviceName(saved) + QStringLiteral(": ") + error.Message());
                continue;
            }
            // The record is read again, so the view shows the stored record as configuration left
            // it.
            GetDeviceByPort(device.COMPort, device);
        }
        view.RefreshDevice(device);
    }
    return true;
}

bool SaveSoftwareStateFile(const QString& fileName, const TSoftwareState& state, QString& error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves the old file whole.
    QSaveFile file(fileName);
    // The steps short-circuit, so the error string comes from the first one that failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(SoftwareStateToJson(state)) < 0 || !file.commit()) {
        error = QStringLiteral("Saving the software state failed: ") + file.errorString();
        return false;
    }
    return true;
}

bool ReadSoftwareStateFile(const QString& fileName, TSoftwareState& state, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Reading the software state failed: ") + file.errorString();
        return false;
    }
    return SoftwareStateFromJson(file.readAll(), state, error);
}
