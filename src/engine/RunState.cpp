/*
 * Keeps a run-state file beside the data log and reads it back. CaptureRunState takes the running
 * devices from live records, RunStateToJson and RunStateFromJson convert to and from a versioned
 * JSON form that embeds the set-up, and WriteRunStateFile writes through a temporary file. Starts
 * are stored as wall-clock times with their offset. On capture they are reckoned back from each
 * device's elapsed time, and on resume ElapsedMinutesSince reckons forward from them. The text
 * helpers name a run by its earliest start and its log file name.
 */
#include "engine/RunState.h"

#include "base/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Written into every file and required to match exactly on reading, so any other version is
// refused.
constexpr int RunStateVersion = 1;
const QString RunStateSuffix = QStringLiteral(".run.json");

} // namespace

QString RunStateFileName(const QString& dataLogFileName)
{
    return dataLogFileName + RunStateSuffix;
}

QStringList FindRunStateFiles(const QString& folder)
{
    QStringList files;
    // QDir::Time sorts by modification time with the newest first.
    const QFileInfoList found
        = QDir(folder).entryInfoList({QLatin1Char('*') + RunStateSuffix}, QDir::Files, QDir::Time);
    for (const QFileInfo& file : found)
        files.append(file.filePath());
    return files;
}

QString RunStateDataLog(const QString& runStateFileName)
{
    // Drops as many characters as the suffix has: "log.csv.run.json" gives "log.csv".
    return runStateFileName.chopped(RunStateSuffix.size());
}

TRunState CaptureRunState(const QString& dataLogFileName, const TSoftwareState& setup,
                          const QList<TDeviceInfo>& devices, const QDateTime& wallClockNow)
{
    TRunState state{dataLogFileName, setup, {}};
    // Converting to the offset in force now fixes each start to that offset, so the stored string
    // names an instant rather than following local-time rules.
    const QDateTime now = wallClockNow.toOffsetFromUtc(wallClockNow.offsetFromUtc());
    for (const TDeviceInfo& device : devices) {
        if (!IsRunning(device))
            continue;
        // Minutes become rounded milliseconds: 2.5 minutes gives 150000 ms, so the start is now
        // minus 150 seconds.
        const qint64 elapsedMS = std::llround(DeviceElapsedMinutes(device) * 60000.0);
        state.Running.append({device.Serial, device.ControlMode, now.addMSecs(-elapsedMS), device.Setpoint_pct});
    }
    return state;
}

QByteArray RunStateToJson(const TRunState& state)
{
    QJsonArray running;
    for (const TRunningDevice& device : state.Running) {
        // Only direct or not is stored, so any mode other than direct reads back as segment.
        running.append(QJsonObject{{QStringLiteral("serial"), device.Serial},
                                   {QStringLiteral("direct"), device.ControlMode == dcmDirect},
                                   {QStringLiteral("started"), device.Started.toString(Qt::ISODateWithMs)},
                                   {QStringLiteral("setpointPercent"), device.Setpoint_pct}});
    }
    const QJsonObject root{
        {QStringLiteral("version"), RunStateVersion},
        {QStringLiteral("dataLog"), state.DataLogFileName},
        {QStringLiteral("setup"), QJsonDocument::fromJson(SoftwareStateToJson(state.Setup)).object()},
        {QStringLiteral("running"), running}};
    return QJsonDocument(root).toJson();
}

bool RunStateFromJson(const QByteArray& json, TRunState& state, QString& error)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonObject root = document.object();
    // A document that is not an object, or has no version, gives version 0 and is refused.
    if (!document.isObject() || root.value(QStringLiteral("version")).toInt() != RunStateVersion) {
        error = QStringLiteral("Not a run-state file this program can read");
        return false;
    }
    TRunState read;
    read.DataLogFileName = root.value(QStringLiteral("dataLog")).toString();
    // The nested set-up is turned back into bytes so that SoftwareStateFromJson applies its own
    // checks; a missing set-up is an empty object, which has no version and fails there.
    const QByteArray setup = QJsonDocument(root.value(QStringLiteral("setup")).toObject()).toJson();
    if (!SoftwareStateFromJson(setup, read.Setup, error))
        return false;
    for (const QJsonValue& value : root.value(QStringLiteral("running")).toArray()) {
        const QJsonObject device = value.toObject();
        const QDateTime started
            = QDateTime::fromString(device.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
        // One unreadable start refuses the whole file rather than dropping just that device.
        if (!started.isValid()) {
            error = QStringLiteral("Run-state file holds an unreadable start time");
            return false;
        }
        // The setpoint is clamped to 0–100: a stored 150 reads as 100, and a missing value reads
        // as 0.
        read.Running.append({device.value(QStringLiteral("serial")).toString(),
                             device.value(QStringLiteral("direct")).toBool() ? dcmDirect : dcmSegment, started,
                             std::clamp(device.value(QStringLiteral("setpointPercent")).toDouble(), 0.0, 100.0)});
    }
    // `state` changes only once everything has been read, so a failure leaves it as it was.
    state = read;
    return true;
}

bool WriteRunStateFile(const QString& fileName, const TRunState& state, QString& error)
{
    FileWriter& writer = CurrentFileWriter();
    const QString tmp = fileName + QStringLiteral(".tmp");
    QString ignored;
    // A failure in either step removes the temporary file, and `error` keeps the reason from the
    // step that failed; the result of the removal is discarded.
    if (writer.WriteFile(tmp, RunStateToJson(state), error) && writer.ReplaceFile(tmp, fileName, error))
        return true;
    writer.RemoveFile(tmp, ignored);
    return false;
}

bool ReadRunStateFile(const QString& fileName, TRunState& state, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Reading the run state failed: ") + file.errorString();
        return false;
    }
    return RunStateFromJson(file.readAll(), state, error);
}

double ElapsedMinutesSince(const QDateTime& started, const QDateTime& wallClockNow)
{
    // msecsTo compares instants, so offsets cancel out: a start at 10:00+02:00 and a now of
    // 09:30+01:00 are 30 minutes apart. A negative span counts as 0.
    return std::max<qint64>(0, started.msecsTo(wallClockNow)) / 60000.0;
}

namespace {

// "run of <time> (log <name>)": the time of the earliest start.
QString RunTitle(const TRunState& state)
{
    QDateTime first;
    for (const TRunningDevice& device : state.Running) {
        // A QDateTime comparison orders instants, so starts with different offsets compare
        // correctly.
        if (!first.isValid() || device.Started < first)
            first = device.Started;
    }
    return QStringLiteral("run of %1 (log %2)")
        .arg(first.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             QFileInfo(state.DataLogFileName).fileName());
}

} // namespace

QString ResumeQuestion(const TRunState& state)
{
    return QStringLiteral("Resume the ") + RunTitle(state) + u'?';
}

QString RunOwnedElsewhereText(const TRunState& state, qint64 pid)
{
    return QStringLiteral("The %1 belongs to Tarvo process %2, which is running.").arg(RunTitle(state)).arg(pid);
}

QStringList MissingRunningDevices(const TRunState& state)
{
    QStringList missing;
    for (const TRunningDevice& device : state.Running) {
        // IndexOfSerial gives -1 for an empty serial, so a device with no serial is always listed
        // as missing.
        if (IndexOfSerial(device.Serial) < 0)
            missing.append(device.Serial);
    }
    return missing;
}
