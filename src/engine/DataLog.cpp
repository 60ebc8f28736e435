/*
 * Keeps the data table as lines in a TDataLogBytes store, shows each appended line through the
 * view sink, and writes snapshots of the store to the chosen log file through an asynchronous
 * TDataLogWriter. FlowDataLogFileEnsure picks a file and takes its process lock. FlowDataSave
 * starts a save when one is due. SaveFinished, called back by the writer, records the save time,
 * reports to the alarm and starts any forced save that arrived while the writer was busy. The free
 * functions build the header, row and marker texts whose widths DataLogFile.cpp measures to read
 * logs back.
 */
#include "engine/DataLog.h"

#include "base/Clock.h"
#include "base/FileWriter.h"
#include "base/ProgramFolder.h"
#include "base/Prompts.h"
#include "base/TextEncoding.h"
#include "base/TextHelpers.h"
#include "engine/WriteAlarm.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace {

Q_LOGGING_CATEGORY(lcDataLog, "DataLog", QtWarningMsg)

constexpr double SaveIntervalDays = 60.0 / SecondsPerDay;
constexpr int FirstColumnWidth = 20;
constexpr int DeviceColumnWidth = 15;
// With the widths above, the first column of every line is 20 + 3 = 23 characters and each device
// cell is 15 + 3 = 18.
const QString CellSeparator = QStringLiteral(" | ");

QString DeviceCell(const QString& text)
{
    return PadLeft(text, DeviceColumnWidth) + CellSeparator;
}

} // namespace

// writer is the last member, so it is built after, and destroyed before, the members its callback
// uses.
TDataLog::TDataLog(MessageSink messageSink, TableSink tableSink, TWriteAlarm* alarm)
    : mm(std::move(messageSink))
    , shown(std::move(tableSink))
    , alarm(alarm)
    , writer([this](const QString& error) { SaveFinished(error); })
{
}

void TDataLog::AppendDataLines(const QStringList& lines)
{
    // The store is filled before the view is told, so the view only ever shows lines that a save
    // would also write.
    bytes.Append(lines);
    if (shown)
        shown(lines);
}

QStringList TDataLog::DataTable() const
{
    QStringList lines;
    lines.reserve(bytes.LineCount());
    for (qsizetype i = 0; i < bytes.LineCount(); ++i)
        lines << bytes.Line(i);
    return lines;
}

// The key is the line the block is about to start at, which is LineCount before the append, so
// HeaderBlockDevices(firstLine) finds it.
void TDataLog::AppendHeaderBlock(const QList<TDeviceInfo>& devices)
{
    QList<TDataColumnDevice> columns;
    for (const TDeviceInfo& device : devices)
        columns.append({device.COMPort, device.NameRole});
    blockDevices.insert(int(bytes.LineCount()), columns);
    AppendDataLines(DataTableColumns(devices));
}

bool TDataLog::FlowDataLogFileEnsure(bool AlwaysAsk)
{
    if (!fileName.isEmpty() && !AlwaysAsk)
        return true;
    // The answer carries over between rounds, so after a refusal the operator edits what they
    // typed. Cancelling keeps whatever file was chosen before.
    QString answer = QStringLiteral("log");
    while (CurrentPrompts().InputQuery(QStringLiteral("Data log file"),
                                       QStringLiteral("Name for the data log file (date and hour are added):"),
                                       answer)) {
        // For example, the answer "run" becomes "run" + "_yyyy-MM-dd-HH" of now + ".txt" inside
        // DataLogFolder.
        const QString name = CleanDataLogName(answer) + DataLogFileSuffix(Now()) + QStringLiteral(".txt");
        const QString path = QDir(DataLogFolder()).filePath(name);
        // A name the file system refuses would fail every save from now on
        // without anything reaching the disk: better refused now.
        QString problem = DataLogNameProblem(path);
        qint64 holder = 0;
        if (problem.isEmpty() && !TakeLog(path, holder))
            problem = QStringLiteral("The data log %1 is in use by Tarvo (process %2): choose another name.")
                          .arg(name, holder != 0 ? QString::number(holder) : QStringLiteral("unknown"));
        if (!problem.isEmpty()) {
            ShowMessage(problem);
            continue;
        }
        fileName = path;
        // A new file counts as never saved, so SaveDue only compares MonotonicNow against one
        // minute.
        lastSave = 0;
        mm(QStringLiteral("Data log file: ") + name);
        break;
    }
    return !fileName.isEmpty();
}

bool TDataLog::SaveDue(bool ForceSave) const
{
    return !fileName.isEmpty() && (ForceSave || MonotonicNow() > lastSave + SaveIntervalDays);
}

void TDataLog::FlowDataSave(bool ForceSave)
{
    // A blank table is never written. While the writer is busy an unforced request is dropped,
    // since the next tick asks again, but a forced one is remembered.
    if (!SaveDue(ForceSave) || bytes.Blank())
        return;
    if (writer.Busy()) {
        forcedSavePending = forcedSavePending || ForceSave;
        return;
    }
    StartSave();
}

bool TDataLog::TakeLog(const QString& name, qint64& holder)
{
    // Choosing the same name again reuses the lock already held instead of acquiring it a second
    // time.
    if (name == lockedFile && fileLock.IsHeld())
        return true;
    // Two processes saving one log would each overwrite the other's rows.
    TProcessLock taken;
    if (!taken.Acquire(WriterLockFilePath(name), holder))
        return false;
    // The lock is moved in only after it was acquired, so a refusal leaves the lock held so far in
    // place.
    fileLock = std::move(taken);
    lockedFile = name;
    return true;
}

void TDataLog::ContinueLog(const QString& name, const QStringList& earlierLines)
{
    fileName = name;
    lastSave = 0;
    // Rebuilt once: the earlier rows go before those recorded since start-up.
    TDataLogBytes continued;
    continued.Append(earlierLines);
    continued.Append(DataTable());
    bytes = std::move(continued);
    QHash<int, QList<TDataColumnDevice>> moved;
    for (auto block = blockDevices.cbegin(); block != blockDevices.cend(); ++block)
        moved.insert(block.key() + int(earlierLines.size()), block.value());
    blockDevices = std::move(moved);
}

void TDataLog::StartSave()
{
    // savingSince is taken before the snapshot, so lines appended while the write runs still count
    // as newer than this save.
    savingFile = fileName;
    savingSince = MonotonicNow();
    writer.Start(fileName, bytes.Snapshot());
}

void TDataLog::SaveFinished(const QString& error)
{
    if (error.isEmpty()) {
        // A file chosen meanwhile has not been saved yet.
        if (savingFile == fileName)
            lastSave = savingSince;
        qCDebug(lcDataLog) << "saved" << savingFile;
        if (alarm)
            alarm->Succeeded(TWriteAlarm::DataLogWriter);
        if (saved)
            saved();
    } else {
        mm(QStringLiteral("Saving data log failed: ") + error);
        if (alarm)
            alarm->Failed(TWriteAlarm::DataLogWriter,
                          QStringLiteral("The data log has not been saved for a minute: ") + error,
                          SaveAlarmSeconds);
    }
    // FlowDataSave checks again that a save is due and the table is not blank before chaining the
    // forced save.
    if (forcedSavePending) {
        forcedSavePending = false;
        FlowDataSave(true);
    }
}

// A loop, not one wait: SaveFinished may start the pending forced save, which keeps the writer
// busy again.
void TDataLog::WaitForSaves()
{
    // A forced save waiting behind the one in flight starts when that one is reported.
    while (writer.Busy())
        writer.Wait();
}

QString TDataLog::FlowDataLogFileCaption() const
{
    return QStringLiteral("Data log file: ")
         + (fileName.isEmpty() ? QStringLiteral("<not set>") : QFileInfo(fileName).fileName());
}

QString DataLogFolder()
{
    return QDir(ProgramFolder()).filePath(QStringLiteral("Logs"));
}

qint64 DataLogWriter(const QString& fileName)
{
    return ProcessLockHolder(WriterLockFilePath(fileName));
}

QStringList ReadDataLogLines(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Lines are split only on CR LF. A line ending in a lone LF stays part of the line before it.
    QStringList lines = DecodeTextFileBytes(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // after the last line's CR LF
    return lines;
}

QString CleanDataLogName(const QString& answer)
{
    // Removes the characters that file names on Windows may not hold, and every control character;
    // an answer left empty becomes "log".
    static const QRegularExpression forbidden(QStringLiteral(R"(["*/:<>?\\|]|\p{Cc})"));
    QString name = TrimControl(answer);
    name.remove(forbidden);
    return name.isEmpty() ? QStringLiteral("log") : name;
}

QString DataLogMessageFileName(const QString& dataLogFileName)
{
    return DataLogCompanionFile(dataLogFileName, QStringLiteral("_messages.txt"));
}

QString DataLogNameProblem(const QString& dataLogFileName)
{
    // Probing with the message file, the longest companion name, shows whether every companion
    // name fits.
    const QFileInfo longest(DataLogMessageFileName(dataLogFileName));
    if (!FileNameFits(longest.path(), longest.fileName()))
        return QStringLiteral("Name too long for this file system");
    FileWriter& writer = CurrentFileWriter();
    QString error;
    const bool existed = longest.exists();
    // Appending nothing creates the file if needed without changing an existing one. A file that
    // did not exist before is removed again.
    if (!writer.MakeFolder(longest.path(), error) || !writer.AppendFile(longest.filePath(), {}, error))
        return error;
    if (!existed)
        writer.RemoveFile(longest.filePath(), error);
    return {};
}

QString DataLogFileSuffix(double moment)
{
    return DaysToDateTime(moment).toString(QStringLiteral("_yyyy-MM-dd-HH"));
}

// With no devices, only the 23-character prefixes are returned. Each device adds an 18-character
// cell to all five lines. A device without a worker thread shows "Undefined" for unit and gas.
QStringList DataTableColumns(const QList<TDeviceInfo>& devices)
{
    QString rule = QStringLiteral("---------------------+-");
    QString device = QStringLiteral("-             Device | ");
    QString unit = QStringLiteral("-               Unit | ");
    QString gas = QStringLiteral("-                Gas | ");
    const QString undefined = QStringLiteral("Undefined");
    for (const TDeviceInfo& entry : devices) {
        const bool configured = HasWorkerThread(entry);
        rule += QStringLiteral("----------------+-");
        device += DeviceCell(DeviceTypeName(entry.DevType));
        unit += DeviceCell(configured ? entry.FlowUnitUser.Name : undefined);
        gas += DeviceCell(configured ? entry.FlowUnitUser.GasName : undefined);
    }
    return {rule, device, unit, gas, rule};
}

QString DataRowTimeColumn(double moment)
{
    // The 19-character date-time is padded to 20 and followed by " | ", giving the 23 characters
    // of the header prefixes.
    return PadLeft(DaysToDateTime(moment).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), FirstColumnWidth)
         + CellSeparator;
}

QString ResumeMarkerRow(double moment)
{
    // Laid out as the header block's first column, so it stands apart from rows.
    return QStringLiteral("-") + PadLeft(QStringLiteral("Resumed"), FirstColumnWidth - 1) + CellSeparator
         + DaysToDateTime(moment).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DataRowValueColumn(double value)
{
    constexpr double LowestReading = -9999; // the no-reading marker lies far below
    // A value of -10000 prints "?"; -9999 itself is still printed as a number.
    return DeviceCell(value < LowestReading ? QStringLiteral("?") : FormatFloatDecimals(value, 1, 6));
}
