/*
 * Adapts a running TRig to the remote interface by listening to its signals and keeping what
 * remote clients ask for, all keyed by port: the last flow, the status codes, the chart point of
 * the current tick, the alarms, and the device record last reported. Data table lines are parsed
 * into numbered rows and message lines are numbered; the newest of each are held in bounded deques
 * that RowsSince and MessagesSince search. Run installs TRemotePrompts so the run-control paths
 * never show a dialog, narrows the selection to the target device for the duration of the command,
 * and then re-checks every device. CheckDevice emits DeviceChanged only when a device's JSON, with
 * the flow left out, differs from what was last reported.
 */
#include "net/RigRemote.h"

#include "base/Clock.h"
#include "base/Prompts.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceRegistry.h"
#include "engine/DataLogFile.h"
#include "engine/DataTableCsv.h"
#include "engine/DeviceConfiguration.h"
#include "net/RemoteCommand.h"
#include "net/RemoteJson.h"
#include "rig/Rig.h"
#include "segments/SegmentProgram.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// The questions the run-control paths ask, answered without the operator:
// the data log's name is the client's (asked once: a refused name is not
// tried again), every other question is answered No, and the first message
// box becomes the command's refusal.
class TRemotePrompts final : public Prompts {
public:
    // Installs itself as the active Prompts and remembers the previous one, which the destructor
    // puts back, so the instance must live exactly as long as the command it answers.
    explicit TRemotePrompts(const QString& log)
        : log(log)
        , before(InstalledPrompts())
    {
        SetPrompts(this);
    }
    ~TRemotePrompts() override { SetPrompts(before); }
    TRemotePrompts(const TRemotePrompts&) = delete;
    TRemotePrompts& operator=(const TRemotePrompts&) = delete;

    // Only the first message box is kept, because later boxes usually follow from the first
    // refusal.
    void ShowMessage(const QString& text) override
    {
        if (refusal.isEmpty())
            refusal = text;
    }
    bool AskYesNo(const QString&) override { return false; }
    // The first call hands over the client's log name, and an empty name marks the command as
    // refused. Any later call answers No, so a name the rig rejected is not offered again.
    bool InputQuery(const QString&, const QString&, QString& value) override
    {
        if (asked)
            return false;
        asked = true;
        noLog = log.isEmpty();
        value = log;
        return !noLog;
    }
    bool SaveFileName(const FileDialogRequest&, QString&) override { return false; }
    bool OpenFileName(const FileDialogRequest&, QString&) override { return false; }

    // A missing log name takes precedence over any message box text.
    QString Refusal() const { return noLog ? QStringLiteral("no data log chosen") : refusal; }

private:
    QString log;
    Prompts* before;
    QString refusal;
    bool asked = false;
    bool noLog = false;
};

// The setpoint the device follows now, in percent of full scale.
double SetpointNow(const TDeviceInfo& device)
{
    // A running segment program follows the program at the elapsed minutes; in every other case
    // the stored setpoint applies.
    if (device.ControlMode == dcmSegment && HasWorkerThread(device))
        return SetpointAtTime(device.SegmentProgram, DeviceElapsedMinutes(device)).Setpoint;
    return device.Setpoint_pct;
}

// The running program's time 0, to the second: worked out from the time
// elapsed, it would otherwise wander by a millisecond from one look to the
// next.
QDateTime ProgramStart(const TDeviceInfo& device)
{
    if (device.ControlMode != dcmSegment || !HasWorkerThread(device))
        return QDateTime();
    // Now() counts in days, so the elapsed minutes are divided by MinutesPerDay. Rounding to the
    // nearest second: with ms ending in 499, adding 500 and truncating drops 499 ms; with ms
    // ending in 500, it adds 500 ms up to the next second.
    const QDateTime start = DaysToDateTime(Now() - DeviceElapsedMinutes(device) / MinutesPerDay);
    const qint64 ms = start.toMSecsSinceEpoch();
    return start.addMSecs((ms + 500) / 1000 * 1000 - ms);
}

QDateTime ProgramEnd(const TDeviceInfo& device)
{
    // Empty unless a valid program is running. For example, a program that ends at 60 min with 45
    // min elapsed gives a time 15 minutes from now.
    if (device.ControlMode != dcmSegment || !HasWorkerThread(device) || !ValidateSegmentProgram(device.SegmentProgram))
        return QDateTime();
    const double left = ProgramEndTime(device.SegmentProgram) - DeviceElapsedMinutes(device);
    return DaysToDateTime(Now() + left / MinutesPerDay);
}

// A message line without the time stamp the rig puts before it
// ("hh:mm:ss:zzz "): the message's own time says it.
QString WithoutTimeStamp(const QString& line)
{
    // Digit positions in the form accept any digit and every other position must match exactly, so
    // "12:34:56:789 Started" becomes "Started". A line that is shorter than the form or does not
    // match it is returned unchanged.
    static const QString form = QStringLiteral("00:00:00:000 ");
    if (line.size() < form.size())
        return line;
    for (qsizetype i = 0; i < form.size(); ++i) {
        if (form[i].isDigit() ? !line[i].isDigit() : line[i] != form[i])
            return line;
    }
    return line.mid(form.size());
}

bool IsResumeMarker(const QString& line)
{
    return line.contains(QLatin1String("Resumed |"));
}

// Blank lines and lines that begin with a dash are not data rows; TakeTableLine treats the
// non-blank ones as header lines.
bool IsTableRow(const QString& line)
{
    return !line.startsWith(u'-') && !line.trimmed().isEmpty();
}

template <typename T>
QList<T> Since(const std::deque<T>& kept, qint64 number, int limit)
{
    QList<T> found;
    // The deque is sorted by Number because Keep only appends increasing numbers. upper_bound
    // finds the first item numbered above `number`, and a `number` below the oldest kept item
    // returns from the oldest.
    auto it = std::upper_bound(kept.begin(), kept.end(), number,
                               [](qint64 wanted, const T& item) { return wanted < item.Number; });
    for (; it != kept.end() && found.size() < limit; ++it)
        found.append(*it);
    return found;
}

template <typename T>
void Keep(std::deque<T>& kept, const T& item, qsizetype bound)
{
    // Drops the oldest items until no more than `bound` remain.
    kept.push_back(item);
    while (qsizetype(kept.size()) > bound)
        kept.pop_front();
}

} // namespace

TRigRemote::TRigRemote(TRig& rig, const QString& rigName, QObject* parent)
    : TRemoteRig(parent)
    , rig(rig)
    , name(rigName)
{
    // The rows recorded before remote access was switched on, the newest
    // of them parsed; emitting nothing, no one listens yet.
    const TDataLog& log = rig.DataLog();
    // Rows are counted first so that every row older than the newest KeptRows is only counted,
    // never parsed, while header lines are still taken. With 25000 rows, the first 5000 only raise
    // rowCount, and the rest are parsed as rows 5001 to 25000.
    qint64 tableRows = 0;
    for (qsizetype i = 0; i < log.DataLineCount(); ++i)
        tableRows += IsTableRow(log.DataLine(i)) ? 1 : 0;
    // Blocks this object's own signals while the existing log is read.
    const QSignalBlocker quiet(this);
    for (qsizetype i = 0; i < log.DataLineCount(); ++i) {
        const QString line = log.DataLine(i);
        if (IsTableRow(line) && rowCount < tableRows - KeptRows) {
            ++rowCount;
            // Marks that a row came last, so that the next header line starts a new block.
            lastLineWasRow = true;
            continue;
        }
        TakeTableLine(line, int(i));
    }

    // The engine hands the window's chart its point before the tick's reading.
    connect(&rig, &TRig::FlowPoint, this,
            [this](const QString& port, double, double percent) { chartPoints.insert(port, percent); });
    // FlowPoint arrives before DeviceValueRead, so TakeReading can attach the stored point and
    // then remove it.
    connect(&rig, &TRig::DeviceValueRead, this, &TRigRemote::TakeReading);
    connect(&rig, &TRig::DeviceChanged, this, &TRigRemote::CheckDevice);
    connect(&rig, &TRig::DeviceStateChanged, this, &TRigRemote::CheckDevice);
    connect(&rig, &TRig::DeviceFound, this, &TRigRemote::CheckDevice);
    connect(&rig, &TRig::AllDevicesUnknown, this, &TRigRemote::CheckDevices);
    connect(&rig, &TRig::StatusCodesChanged, this, &TRigRemote::TakeStatusCodes);
    connect(&rig, &TRig::DeviationAlarmChanged, this, &TRigRemote::TakeDeviation);
    connect(&rig, &TRig::WriteAlarmChanged, this, &TRigRemote::TakeWriteAlarm);
    connect(&rig, &TRig::RowsAdded, this, [this](const QStringList& lines) {
        // The added lines are the last ones in the log. For example, a line count of 100 with 2
        // new lines gives indexes 98 and 99.
        int index = int(this->rig.DataLog().DataLineCount() - lines.size());
        for (const QString& line : lines)
            TakeTableLine(line, index++);
    });
    connect(&rig, &TRig::MessageLines, this, &TRigRemote::TakeMessages);
    // A device search begins, so the per-port caches are emptied and every device that is found
    // again is reported afresh. The busy text stays until BusyEnded clears it.
    connect(&rig, &TRig::DevicesCleared, this, [this] {
        busyWith = QStringLiteral("a device search");
        flows.clear();
        statusCodes.clear();
        told.clear();
    });
    connect(&rig, &TRig::BusyBegun, this, [this] {
        // A more specific reason that is already set, such as a device search, is not overwritten.
        if (busyWith.isEmpty())
            busyWith = QStringLiteral("a tool");
    });
    connect(&rig, &TRig::BusyEnded, this, [this] { busyWith.clear(); });
    connect(&rig, &TRig::ShutdownBegun, this, [this] { busyWith = QStringLiteral("stopping every device"); });
    connect(&rig, &TRig::ShutdownEnded, this, [this] { busyWith.clear(); });
}

TRigRemote::~TRigRemote() = default;

QList<TRemoteDevice> TRigRemote::Devices() const
{
    QList<TRemoteDevice> devices;
    for (const TDeviceInfo& device : DevicesLocal)
        devices.append(Describe(device));
    return devices;
}

TRemoteDevice TRigRemote::Describe(const TDeviceInfo& device) const
{
    TRemoteDevice remote;
    remote.Serial = device.Serial;
    remote.Port = device.COMPort;
    remote.Kind = DeviceKind(device.DevType).KindName();
    remote.Type = DeviceTypeName(device.DevType);
    remote.Name = device.NameRole;
    remote.State = DeviceStateText(device);
    remote.ControlMode = device.ControlMode;
    remote.Setpoint_pct = SetpointNow(device);
    // A port without a reading yields an empty optional.
    remote.Flow = flows.value(device.COMPort);
    remote.FlowUnit = device.FlowUnitUser.Name;
    remote.StatusCodes = statusCodes.value(device.COMPort);
    if (deviationPorts.contains(device.COMPort))
        remote.Alarms << QStringLiteral("deviation");
    remote.ProgramStart = ProgramStart(device);
    remote.ProgramEnd = ProgramEnd(device);
    remote.Program = device.SegmentProgram;
    return remote;
}

QList<TRemoteAlarm> TRigRemote::Alarms() const
{
    QList<TRemoteAlarm> alarms;
    // "Flow does not follow the setpoint:", then a line for each device.
    const QStringList reasons = deviationReasons.split(u'\n', Qt::SkipEmptyParts);
    // The first line of the reasons is the heading. Each alarm's text is that heading followed by
    // the device label; when no device is found for the port, the serial stays empty and the text
    // is the heading alone.
    for (const QString& port : deviationPorts) {
        TDeviceInfo device;
        TRemoteAlarm alarm{QStringLiteral("deviation"), QString(), port, reasons.value(0)};
        if (GetDeviceByPort(port, device)) {
            alarm.Serial = device.Serial;
            alarm.Text += u' ' + DeviceLabel(device);
        }
        alarms.append(alarm);
    }
    if (!writeReasons.isEmpty())
        alarms.append({QStringLiteral("write"), QString(), QString(), writeReasons});
    return alarms;
}

QList<TRemoteRow> TRigRemote::RowsSince(qint64 number, int limit) const
{
    return Since(rows, number, limit);
}

QList<TRemoteMessage> TRigRemote::MessagesSince(qint64 number, int limit) const
{
    return Since(messages, number, limit);
}

QString TRigRemote::Busy() const
{
    // The rig's own reason comes before the window's.
    if (!busyWith.isEmpty())
        return busyWith;
    return busySource ? busySource() : QString();
}

TRemoteResult TRigRemote::Run(const TRemoteCommand& command)
{
    // Installed for the whole call and restored on every return, the early unknown-device return
    // included.
    TRemotePrompts prompts(command.Log);
    TRemoteResult result;
    if (command.Kind == TRemoteCommandKind::StopAll) {
        QStringList ports;
        for (const TDeviceInfo& device : DevicesLocal) {
            // Only devices that have a worker are stopped.
            if (HasWorkerThread(device))
                ports << device.COMPort;
        }
        rig.RunControl().StopDevices(ports);
    } else {
        TDeviceInfo device;
        if (!GetDeviceByPort(command.Device, device))
            return {false, QStringLiteral("unknown device: ") + command.Device};
        result = RunOnDevice(command, device);
    }
    // A message box or a missing log name only turns a success into a refusal; a failure that
    // RunOnDevice reported keeps its own text.
    if (result.Ok && !prompts.Refusal().isEmpty())
        result = {false, prompts.Refusal()};
    // Reports whatever the command changed, even when the rig sent no signal for it.
    CheckDevices();
    return result;
}

TRemoteResult TRigRemote::RunOnDevice(const TRemoteCommand& command, TDeviceInfo& device)
{
    if (command.Kind == TRemoteCommandKind::Program) {
        // Storing a program does not need a worker. If saving fails, the rig is not refreshed.
        device.SegmentProgram = command.Program;
        if (!StoreDevice(device))
            return {false, QStringLiteral("Saving device configuration failed")};
        rig.RefreshDevice(device);
        rig.MemoSegmentsUpdate();
        return {};
    }
    // The buttons pass over a device without its worker: the client hears why.
    if (!HasWorkerThread(device)) {
        const QString verb = command.Kind == TRemoteCommandKind::Direct ? QStringLiteral("apply to")
                           : command.Kind == TRemoteCommandKind::Start  ? QStringLiteral("start")
                                                                        : QStringLiteral("stop");
        return {false, QStringLiteral("Cannot %1 unconfigured device: %2").arg(verb, device.NameRole)};
    }
    // The buttons act on the operator's selection: for the moment of the
    // command it is this device alone.
    const QStringList selected = rig.SelectedPorts();
    const QString focused = rig.FocusedPort();
    rig.SetSelection({device.COMPort}, device.COMPort);
    // Restores the operator's selection and focus on return, after the button handler has run.
    const auto restore = qScopeGuard([&] { rig.SetSelection(selected, focused); });
    TRunControl& control = rig.RunControl();
    switch (command.Kind) {
    case TRemoteCommandKind::Direct:
        control.DesiredFlowChanged(command.Setpoint_pct);
        control.ButtonApplyFlowClick();
        break;
    case TRemoteCommandKind::Start: control.ButtonSegmentProgramStartClick(); break;
    case TRemoteCommandKind::Stop: control.ButtonSegmentProgramStopClick(); break;
    // These kinds are handled before this function is reached, and listing them covers every
    // enumerator.
    case TRemoteCommandKind::StopAll:
    case TRemoteCommandKind::Program: break;
    }
    return {};
}

void TRigRemote::Log(const QString& line)
{
    rig.MM(line);
}

void TRigRemote::TakeReading(const QString& port, double value)
{
    TDeviceInfo device;
    if (!GetDeviceByPort(port, device))
        return;
    TRemoteReading reading;
    reading.Serial = device.Serial;
    reading.Port = device.COMPort;
    reading.Time = DaysToDateTime(Now());
    reading.Setpoint_pct = SetpointNow(device);
    // A value at or below NoReading leaves Flow empty.
    if (value > TEngineTick::NoReading)
        reading.Flow = value;
    reading.FlowUnit = device.FlowUnitUser.Name;
    reading.StatusCodes = statusCodes.value(device.COMPort);
    if (chartPoints.contains(device.COMPort))
        reading.Flow_pct = chartPoints.take(device.COMPort);
    // An empty reading is stored too, so a missed reading clears the last flow.
    flows.insert(device.COMPort, reading.Flow);
    emit ReadingTaken(reading);
    CheckDevice(port);
}

void TRigRemote::TakeStatusCodes(const QString& port, const QString& explanations)
{
    // One code a line: "HLD: valve hold ...".
    QStringList codes;
    for (const QString& line : explanations.split(u'\n', Qt::SkipEmptyParts))
        codes << line.section(u':', 0, 0).trimmed();
    statusCodes.insert(port, codes);
    CheckDevice(port);
}

void TRigRemote::TakeDeviation(const QStringList& ports, const QString& reasons)
{
    // The whole set is replaced. AlarmsChanged is emitted before the devices are checked, and each
    // device's "deviation" entry then follows.
    deviationPorts = ports;
    deviationReasons = reasons;
    emit AlarmsChanged(Alarms());
    CheckDevices();
}

void TRigRemote::TakeWriteAlarm(bool raised, const QString& reasons)
{
    // A raised alarm with no reasons gets a default text, because Alarms skips an empty
    // writeReasons.
    writeReasons = raised ? (reasons.isEmpty() ? QStringLiteral("files are not being written") : reasons) : QString();
    emit AlarmsChanged(Alarms());
}

void TRigRemote::TakeTableLine(const QString& line, int index)
{
    if (!IsTableRow(line)) {
        if (line.trimmed().isEmpty())
            return;
        // A header block after rows begins a new one; a "Resumed" row keeps
        // the columns it follows.
        if (lastLineWasRow && !IsResumeMarker(line))
            headerLines.clear();
        if (headerLines.isEmpty())
            headerFirstLine = index;
        headerLines << line;
        lastLineWasRow = false;
        return;
    }
    lastLineWasRow = true;
    TRemoteRow row;
    // The number is taken before parsing, so a row that fails to parse leaves a gap in the
    // numbering.
    row.Number = ++rowCount;
    TDataLogContent content;
    QString error;
    // Parses the current header together with this single line, and uses the last row of the last
    // block.
    if (!ParseDataLogLines(headerLines + QStringList{line}, content, error) || content.Blocks.isEmpty()
        || content.Blocks.last().Rows.isEmpty())
        return;
    const TDataLogBlock& block = content.Blocks.last();
    const TDataLogRow& parsed = block.Rows.last();
    const QList<TDataColumnDevice> devices = rig.DataLog().HeaderBlockDevices(headerFirstLine);
    row.Time = parsed.Time;
    for (qsizetype i = 0; i < block.Columns.size() && i < parsed.Values.size(); ++i) {
        TRemoteRowValue value;
        // Columns beyond the header's device list get no port, name or serial.
        if (i < devices.size()) {
            value.Port = devices[i].Port;
            value.Name = devices[i].Name;
            TDeviceInfo device;
            if (GetDeviceByPort(value.Port, device))
                value.Serial = device.Serial;
        }
        TDataLogColumn column = block.Columns[i];
        // The device's port and name are removed so that Column names only what the column
        // measures.
        column.Port.clear();
        column.Name.clear();
        value.Column = DataLogColumnName(column);
        value.Value = parsed.Values[i];
        row.Values.append(value);
    }
    Keep(rows, row, KeptRows);
    emit RowAdded(row);
}

void TRigRemote::TakeMessages(const QStringList& lines)
{
    // Every line in one batch shares the same time and gets consecutive numbers.
    const QDateTime now = DaysToDateTime(Now());
    for (const QString& line : lines) {
        const TRemoteMessage message{++messageCount, now, WithoutTimeStamp(line)};
        Keep(messages, message, KeptMessages);
        emit MessageAdded(message);
    }
}

void TRigRemote::CheckDevice(const QString& port)
{
    TDeviceInfo current;
    if (!GetDeviceByPort(port, current))
        return;
    const TRemoteDevice remote = Describe(current);
    QJsonObject json = DeviceJson(remote);
    // The flow changes with every reading, so it is left out of the comparison.
    json.remove(QStringLiteral("flow"));
    json.insert(QStringLiteral("program"), remote.Program);
    auto it = told.find(current.COMPort);
    // The first record for a port is always emitted; after that, only a different record is.
    if (it != told.end() && *it == json)
        return;
    told.insert(current.COMPort, json);
    emit DeviceChanged(remote);
}

void TRigRemote::CheckDevices()
{
    for (const TDeviceInfo& device : DevicesLocal)
        CheckDevice(device.COMPort);
}
