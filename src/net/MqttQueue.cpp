/*
 * Keeps outgoing MQTT messages on disk as a chain of append-only files, each named after the id of
 * its first entry and holding checksummed entries. Append gives each entry the next id and writes
 * it to the newest file, first making room when the byte limit or the disk floor would be crossed.
 * Next reads forward from a given id through a cached file and offset. Acknowledge deletes files
 * whose ids the broker has all confirmed, and SaveAcknowledged stores that id so Open can resume
 * from it. Errors and counts of dropped entries build up until TakeError and TakeDropped hand them
 * over.
 */
#include "net/MqttQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStorageInfo>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 EntryMagic = 0x54514D31; // "TQM1"
constexpr qint64 HeaderBytes = 12;         // magic, body length, checksum (16 bits in 32)
// A larger length field counts as damage, so a read stops there instead of trusting it.
constexpr qint64 MaxEntryBytes = 16 * 1024 * 1024;
// While the queue holds no more than this it ignores the disk floor: a
// connected client passes each entry through the queue, and a nearly full
// disk must not silence it.
constexpr qint64 SlackBytes = 2 * TMqttQueue::FileBytes;
// Between queries, Write, RemoveFile and DropReadings adjust the cached free space by the bytes
// they add or free.
constexpr qint64 FreeSpaceReadEveryMS = 1000;
constexpr qint64 AcknowledgedSaveEveryMS = 1000;
constexpr qint64 ReadChunkBytes = 64 * 1024;
const QString FileSuffix = QStringLiteral(".mqq");

qint64 DiskFreeBytes(const QString& folder)
{
    QStorageInfo storage(folder);
    storage.refresh();
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

} // namespace

// The body is an 8-byte id, a kind byte, a retain byte, a 2-byte topic length, the topic and then
// the payload, with multi-byte fields little-endian. For topic "a/b" and a 5-byte payload, the
// body is 12+3+5 = 20 bytes and the whole entry is 32.
QByteArray EncodeMqttEntry(const TMqttEntry& entry)
{
    const QByteArray topic = entry.Topic.toUtf8();
    QByteArray body(12 + topic.size() + entry.Payload.size(), Qt::Uninitialized);
    char* p = body.data();
    qToLittleEndian<quint64>(entry.Id, p);
    p[8] = char(entry.Kind);
    p[9] = entry.Retain ? 1 : 0;
    qToLittleEndian<quint16>(quint16(topic.size()), p + 10);
    std::copy(topic.begin(), topic.end(), p + 12);
    std::copy(entry.Payload.begin(), entry.Payload.end(), p + 12 + topic.size());

    QByteArray bytes(HeaderBytes, Qt::Uninitialized);
    qToLittleEndian<quint32>(EntryMagic, bytes.data());
    qToLittleEndian<quint32>(quint32(body.size()), bytes.data() + 4);
    qToLittleEndian<quint32>(qChecksum(body), bytes.data() + 8);
    return bytes + body;
}

// Returns the entry's full size, or 0 for short data, a wrong magic, an implausible length, a
// checksum mismatch, an overlong topic or an unknown kind. The readers here treat 0 as the end of
// usable data.
qint64 DecodeMqttEntry(const QByteArray& bytes, qint64 offset, TMqttEntry& entry)
{
    if (offset < 0 || bytes.size() - offset < HeaderBytes)
        return 0;
    const char* header = bytes.constData() + offset;
    if (qFromLittleEndian<quint32>(header) != EntryMagic)
        return 0;
    const qint64 length = qFromLittleEndian<quint32>(header + 4);
    if (length < 12 || length > MaxEntryBytes || bytes.size() - offset - HeaderBytes < length)
        return 0;
    const QByteArrayView body(header + HeaderBytes, length);
    if (qFromLittleEndian<quint32>(header + 8) != qChecksum(body))
        return 0;
    const char* p = body.data();
    const qint64 topicBytes = qFromLittleEndian<quint16>(p + 10);
    const auto kind = quint8(p[8]);
    if (12 + topicBytes > length || kind > quint8(TMqttKind::Result))
        return 0;
    entry.Id = qFromLittleEndian<quint64>(p);
    entry.Kind = TMqttKind(kind);
    entry.Retain = p[9] != 0;
    entry.Topic = QString::fromUtf8(p + 12, topicBytes);
    entry.Payload = QByteArray(p + 12 + topicBytes, length - 12 - topicBytes);
    return HeaderBytes + length;
}

TMqttQueue::TMqttQueue(qint64 limitBytes, qint64 diskFloorBytes, TFreeSpace freeSpace)
    : limitBytes(limitBytes)
    , diskFloorBytes(diskFloorBytes)
    , freeSpace(freeSpace ? std::move(freeSpace) : TFreeSpace(DiskFreeBytes))
{
}

QString TMqttQueue::FilePath(const TFile& file) const
{
    return folder + QLatin1Char('/') + QStringLiteral("%1").arg(file.FirstId, 16, 16, QLatin1Char('0')) + FileSuffix;
}

QString TMqttQueue::AcknowledgedPath() const
{
    return folder + QStringLiteral("/acknowledged");
}

// Takes nextId from the higher of acknowledged + 1 and the id after the newest file's last whole
// entry. Only the newest file is scanned and cut back to whole entries, since Append only writes
// to the newest file.
bool TMqttQueue::Open(const QString& path, QString& openError)
{
    folder = path;
    files.clear();
    cursorFile = -1;
    if (!QDir().mkpath(folder)) {
        openError = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    QFile ackFile(AcknowledgedPath());
    if (ackFile.open(QIODevice::ReadOnly))
        acknowledged = ackFile.readAll().trimmed().toULongLong();
    acknowledgedSaved = acknowledged;
    nextId = acknowledged + 1;

    const QStringList names =
        QDir(folder).entryList({QLatin1Char('*') + FileSuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        bool ok = false;
        const quint64 firstId = name.chopped(FileSuffix.size()).toULongLong(&ok, 16);
        if (ok && firstId > 0)
            files.append({firstId, QFileInfo(folder + QLatin1Char('/') + name).size(), true});
    }
    std::sort(files.begin(), files.end(), [](const TFile& a, const TFile& b) { return a.FirstId < b.FirstId; });
    if (!files.isEmpty()) {
        TFile& last = files.last();
        qint64 valid = 0;
        const QList<TMqttEntry> entries = ReadFile(last, &valid);
        if (valid < last.Bytes) {
            QFile torn(FilePath(last));
            if (!torn.resize(valid)) {
                openError = QStringLiteral("cannot cut the torn end of %1").arg(torn.fileName());
                return false;
            }
            last.Bytes = valid;
        }
        // A newest file with no whole entry still sets nextId to at least its first id, so the
        // next entry matches that file's name.
        nextId = std::max(nextId, entries.isEmpty() ? last.FirstId : entries.last().Id + 1);
    }
    // Files the broker has seen whole are left over from a crash between the
    // acknowledgement and their removal.
    Acknowledge(acknowledged);
    return true;
}

QList<TMqttEntry> TMqttQueue::ReadFile(const TFile& file, qint64* validBytes) const
{
    QList<TMqttEntry> entries;
    QFile f(FilePath(file));
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    qint64 offset = 0;
    TMqttEntry entry;
    while (const qint64 used = DecodeMqttEntry(bytes, offset, entry)) {
        entries.append(entry);
        offset += used;
    }
    if (validBytes)
        *validBytes = offset;
    return entries;
}

qint64 TMqttQueue::Bytes() const
{
    qint64 total = 0;
    for (const TFile& file : files)
        total += file.Bytes;
    return total;
}

qint64 TMqttQueue::FreeBytes()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (freeBytes < 0 || now - freeBytesReadAt >= FreeSpaceReadEveryMS) {
        freeBytes = freeSpace(folder);
        freeBytesReadAt = now;
    }
    return freeBytes;
}

// A queue that stays at or under SlackBytes passes without asking the disk. Beyond that, the free
// space less the new bytes must stay at or above the floor, unless the free space is unknown (-1).
bool TMqttQueue::Fits(qint64 bytes)
{
    const qint64 after = Bytes() + bytes;
    if (after > limitBytes)
        return false;
    if (after <= SlackBytes)
        return true;
    const qint64 free = FreeBytes();
    return free < 0 || free - bytes >= diskFloorBytes;
}

bool TMqttQueue::Write(const QString& path, const QByteArray& bytes, bool append)
{
    QFile f(path);
    const auto mode = append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate);
    if (!f.open(mode) || f.write(bytes) != bytes.size() || !f.flush()) {
        error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    if (freeBytes >= 0)
        freeBytes -= bytes.size();
    return true;
}

// nextId advances only after a successful write, so a dropped entry's id goes to the next entry. A
// new file starts once the last one reaches FileBytes, so a file can exceed that size by one
// entry.
bool TMqttQueue::Append(TMqttEntry& entry)
{
    entry.Id = nextId;
    const QByteArray bytes = EncodeMqttEntry(entry);
    if (!Fits(bytes.size()))
        MakeRoom(bytes.size());
    if (!Fits(bytes.size())) {
        ++dropped;
        return false;
    }
    if (files.isEmpty() || files.last().Bytes >= FileBytes)
        files.append({entry.Id, 0, false});
    TFile& file = files.last();
    if (!Write(FilePath(file), bytes, true)) {
        if (file.Bytes == 0)
            files.removeLast();
        ++dropped;
        return false;
    }
    file.Bytes += bytes.size();
    file.MayHoldReadings = file.MayHoldReadings || entry.Kind == TMqttKind::Reading;
    ++nextId;
    return true;
}

// Working from the oldest file first, strips unacknowledged readings from files that may hold them
// and removes files left empty. If that does not free enough, or a rewrite fails, it deletes whole
// files from the front and counts their unacknowledged entries as dropped.
void TMqttQueue::MakeRoom(qint64 bytes)
{
    for (int i = 0; i < files.size() && !Fits(bytes);) {
        if (files[i].MayHoldReadings && !DropReadings(files[i]))
            break;
        if (files[i].Bytes == 0)
            RemoveFile(i);
        else
            ++i;
    }
    while (!files.isEmpty() && !Fits(bytes)) {
        for (const TMqttEntry& entry : ReadFile(files.first()))
            dropped += entry.Id > acknowledged ? 1 : 0;
        RemoveFile(0);
    }
}

// Rewrites the file through a temporary copy that keeps only the unacknowledged entries that are
// not readings. The cursor is reset because offsets in this file change.
bool TMqttQueue::DropReadings(TFile& file)
{
    QByteArray kept;
    for (const TMqttEntry& entry : ReadFile(file)) {
        if (entry.Id <= acknowledged)
            continue;
        if (entry.Kind == TMqttKind::Reading)
            ++dropped;
        else
            kept += EncodeMqttEntry(entry);
    }
    cursorFile = -1;
    file.MayHoldReadings = false;
    const QString path = FilePath(file);
    const QString temporary = path + QStringLiteral(".new");
    if (!Write(temporary, kept, false))
        return false;
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        error = QStringLiteral("%1: cannot replace it").arg(path);
        return false;
    }
    if (freeBytes >= 0)
        freeBytes += file.Bytes;
    file.Bytes = kept.size();
    return true;
}

void TMqttQueue::RemoveFile(int index)
{
    QFile::remove(FilePath(files[index]));
    if (freeBytes >= 0)
        freeBytes += files[index].Bytes;
    files.removeAt(index);
    cursorFile = -1;
}

// Continues from the stored file and offset when afterId is the id last returned. Otherwise it
// picks the last file whose first id is at most afterId + 1 (or the first file if none is) and
// skips to the entry after afterId. For example, files starting at ids 1 and 50 with afterId 49
// start reading at the top of the second file.
QList<TMqttEntry> TMqttQueue::Next(quint64 afterId, int count)
{
    QList<TMqttEntry> entries;
    if (cursorFile < 0 || cursorId != afterId) {
        // Find the file holding the entry after `afterId`, and its place.
        cursorFile = -1;
        for (int i = 0; i < files.size(); ++i)
            if (files[i].FirstId <= afterId + 1 || i == 0)
                cursorFile = i;
        if (cursorFile < 0)
            return entries;
        cursorOffset = 0;
        cursorId = afterId;
        QFile f(FilePath(files[cursorFile]));
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        TMqttEntry entry;
        while (const qint64 used = DecodeMqttEntry(bytes, cursorOffset, entry)) {
            if (entry.Id > afterId)
                break;
            cursorOffset += used;
        }
    }
    while (entries.size() < count && cursorFile < files.size()) {
        const TFile& file = files[cursorFile];
        if (cursorOffset >= file.Bytes) {
            if (cursorFile + 1 >= files.size())
                break;
            ++cursorFile;
            cursorOffset = 0;
            continue;
        }
        QFile f(FilePath(file));
        if (!f.open(QIODevice::ReadOnly) || !f.seek(cursorOffset))
            break;
        const qint64 remaining = file.Bytes - cursorOffset;
        QByteArray bytes = f.read(std::min(remaining, ReadChunkBytes));
        qint64 offset = 0;
        TMqttEntry entry;
        while (entries.size() < count) {
            qint64 used = DecodeMqttEntry(bytes, offset, entry);
            if (used == 0 && offset == 0 && bytes.size() < remaining) { // an entry larger than the chunk
                bytes += f.read(remaining - bytes.size());
                used = DecodeMqttEntry(bytes, offset, entry);
            }
            if (used == 0)
                break;
            offset += used;
            if (entry.Id > afterId)
                entries.append(entry);
        }
        cursorOffset += offset;
        if (offset == 0) // damaged past here: nothing more to send from this file
            cursorOffset = file.Bytes;
    }
    cursorId = entries.isEmpty() ? afterId : entries.last().Id;
    return entries;
}

// A file is removed only when every id it can hold is acknowledged: up to one below the next
// file's first id, or nextId - 1 for the newest file. With files starting at 1 and 50,
// acknowledged 60 and nextId 71, the first file goes and the second stays.
void TMqttQueue::Acknowledge(quint64 id)
{
    acknowledged = std::max(acknowledged, id);
    while (!files.isEmpty()) {
        const quint64 lastId = files.size() > 1 ? files[1].FirstId - 1 : nextId - 1;
        if (lastId > acknowledged)
            break;
        RemoveFile(0);
    }
}

// Writes at most once per second unless `now` is set. QSaveFile replaces the file only on commit,
// so a failed save leaves the previous number whole.
void TMqttQueue::SaveAcknowledged(bool now)
{
    if (acknowledged == acknowledgedSaved || folder.isEmpty())
        return;
    const qint64 clock = QDateTime::currentMSecsSinceEpoch();
    if (!now && clock - acknowledgedSavedAt < AcknowledgedSaveEveryMS)
        return;
    QSaveFile file(AcknowledgedPath());
    if (file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(acknowledged)) > 0 && file.commit()) {
        acknowledgedSaved = acknowledged;
        acknowledgedSavedAt = clock;
    } else {
        error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    }
}

// Each drop and each error is reported once, then the count or message is reset.
qint64 TMqttQueue::TakeDropped()
{
    return std::exchange(dropped, 0);
}

QString TMqttQueue::TakeError()
{
    return std::exchange(error, QString());
}
