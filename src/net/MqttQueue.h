#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// What goes to the broker in order, kept on disk until the broker has it.
enum class TMqttKind : quint8 { Reading, Row, Alarms, Message, Result };

struct TMqttEntry {
    quint64 Id = 0; // given by the queue, rising
    TMqttKind Kind = TMqttKind::Reading;
    bool Retain = false;
    QString Topic;
    QByteArray Payload;
};

// The store-and-forward queue: entries appended in order to files of about
// one megabyte in one folder, each file named by the id of its first entry,
// each entry with its length and checksum (a torn last entry after a crash
// is cut off on opening). The id up to which the broker has acknowledged
// everything is kept in a small file beside them, so after a restart only
// the unacknowledged entries go out again.
//
// Bounded twice: the bytes it holds, and the free space it leaves on its
// disk. Past either bound it drops the oldest readings it holds (rows, alarm
// changes and message lines stay), and when no reading is left, the oldest
// entries of any kind; an entry that still does not fit is dropped.
//
// Not thread-safe: the owner serialises every call.
class TMqttQueue {
public:
    static constexpr qint64 DefaultLimitBytes = 200LL * 1024 * 1024;
    static constexpr qint64 DefaultDiskFloorBytes = 1024LL * 1024 * 1024;
    static constexpr qint64 FileBytes = 1024 * 1024;

    // Free bytes on the disk of `folder`; replaceable for tests.
    using TFreeSpace = std::function<qint64(const QString& folder)>;

    explicit TMqttQueue(qint64 limitBytes = DefaultLimitBytes, qint64 diskFloorBytes = DefaultDiskFloorBytes,
                        TFreeSpace freeSpace = {});

    // Reads what an earlier run left in `folder` (made when missing).
    bool Open(const QString& folder, QString& error);

    // Appends `entry` (its id is set); false when it was dropped for want of
    // room. Entries dropped to make room are counted in Dropped().
    bool Append(TMqttEntry& entry);
    // Up to `count` entries with ids above `afterId`, oldest first.
    QList<TMqttEntry> Next(quint64 afterId, int count);
    // The broker has every entry up to `id`: files holding only such entries go.
    void Acknowledge(quint64 id);
    // Writes the acknowledged id (at most once a second unless `now`).
    void SaveAcknowledged(bool now);

    quint64 AcknowledgedId() const { return acknowledged; }
    quint64 LastId() const { return nextId - 1; }
    qint64 Bytes() const;
    // Entries dropped to keep within the bounds since the last call.
    qint64 TakeDropped();
    // A write failed (the message names the file and why); empty when all is well.
    QString TakeError();

private:
    struct TFile {
        quint64 FirstId = 0;
        qint64 Bytes = 0;
        bool MayHoldReadings = true;
    };
    QString FilePath(const TFile& file) const;
    QString AcknowledgedPath() const;
    // Reads the entries of a file; `validBytes` ends at the last whole entry.
    QList<TMqttEntry> ReadFile(const TFile& file, qint64* validBytes = nullptr) const;
    bool Fits(qint64 bytes);
    // Frees room: readings of the oldest files first, then the oldest files.
    void MakeRoom(qint64 bytes);
    bool DropReadings(TFile& file);
    void RemoveFile(int index);
    bool Write(const QString& path, const QByteArray& bytes, bool append);
    qint64 FreeBytes();

    qint64 limitBytes;
    qint64 diskFloorBytes;
    TFreeSpace freeSpace;
    QString folder;
    QList<TFile> files;
    quint64 nextId = 1;
    quint64 acknowledged = 0;
    quint64 acknowledgedSaved = 0;
    qint64 acknowledgedSavedAt = 0;
    qint64 freeBytes = -1; // as last read, less what was written since
    qint64 freeBytesReadAt = 0;
    qint64 dropped = 0;
    QString error;
    // Where Next left off: the file index and offset of the entry after `cursorId`.
    quint64 cursorId = 0;
    int cursorFile = -1;
    qint64 cursorOffset = 0;
};

QByteArray EncodeMqttEntry(const TMqttEntry& entry);
// Decodes one entry at `offset`; the bytes it took, or 0 when what is there
// is not a whole, intact entry.
qint64 DecodeMqttEntry(const QByteArray& bytes, qint64 offset, TMqttEntry& entry);
