/*
 * Tests TMqttQueue, the on-disk store of entries waiting to be published. Appended entries get
 * rising ids and are spread over several .mqq files, Next reads on from the id after which to
 * start, and Acknowledge removes what was sent, deleting files once nothing in them is left. The
 * acknowledged id is saved and loaded again on Open, a torn last entry is cut off when opening,
 * and decoding rejects any damaged entry. Size and free-disk bounds drop the oldest readings first
 * and rows only when nothing else is left, counting each drop for TakeDropped.
 */
#include "net/MqttQueue.h"

#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TMqttEntry Entry(TMqttKind kind, const QString& topic, const QByteArray& payload)
{
    TMqttEntry entry;
    entry.Kind = kind;
    entry.Topic = topic;
    entry.Payload = payload;
    return entry;
}

QStringList Topics(const QList<TMqttEntry>& entries)
{
    QStringList topics;
    for (const TMqttEntry& entry : entries)
        topics.append(entry.Topic);
    return topics;
}

// Next gives entries with ids after the one given, up to the count, so starting from
// AcknowledgedId returns everything still waiting.
QList<TMqttEntry> All(TMqttQueue& queue)
{
    return queue.Next(queue.AcknowledgedId(), 1 << 30);
}

// A reading or a row of about 1 kB, numbered by its topic.
void Fill(TMqttQueue& queue, TMqttKind kind, const QString& name, int count)
{
    for (int i = 0; i < count; ++i) {
        TMqttEntry entry = Entry(kind, name + QString::number(i), QByteArray(1000, 'x'));
        queue.Append(entry);
    }
}

TEST(MqttQueue, EntriesComeBackInOrderAcrossFilesAndAfterReopening)
{
    TempFolder folder;
    const QString path = folder.FilePath(QStringLiteral("queue"));
    {
        TMqttQueue queue;
        QString error;
        ASSERT_TRUE(queue.Open(path, error)) << error.toStdString();
        // 3000 entries of about 1 kB: three files.
        Fill(queue, TMqttKind::Reading, QStringLiteral("r"), 3000);
        EXPECT_GE(QDir(path).entryList({QStringLiteral("*.mqq")}).size(), 3);
        const QList<TMqttEntry> first = queue.Next(0, 10);
        ASSERT_EQ(first.size(), 10);
        // Ids start at 1 in an empty queue.
        EXPECT_EQ(first.first().Id, 1u);
        EXPECT_EQ(first.last().Topic, QStringLiteral("r9"));
        // Reading on from where it left off, across a file boundary.
        const QList<TMqttEntry> rest = queue.Next(first.last().Id, 5000);
        // 10 plus 2990 makes all 3000: nothing is lost or repeated where one file ends and the
        // next begins.
        ASSERT_EQ(rest.size(), 2990);
        EXPECT_EQ(rest.first().Topic, QStringLiteral("r10"));
        EXPECT_EQ(rest.last().Topic, QStringLiteral("r2999"));
        // Acknowledge(1500) marks ids 1 to 1500 done and SaveAcknowledged writes that mark, so the
        // reopened queue starts at r1500, the entry with id 1501.
        queue.Acknowledge(1500);
        queue.SaveAcknowledged(true);
    }
    TMqttQueue reopened;
    QString error;
    ASSERT_TRUE(reopened.Open(path, error));
    EXPECT_EQ(reopened.AcknowledgedId(), 1500u);
    const QList<TMqttEntry> left = All(reopened);
    ASSERT_EQ(left.size(), 1500);
    EXPECT_EQ(left.first().Topic, QStringLiteral("r1500"));
    TMqttEntry next = Entry(TMqttKind::Row, QStringLiteral("row"), "1");
    ASSERT_TRUE(reopened.Append(next));
    // The new id follows the highest one written, 3000, not the count of entries left, 1500.
    EXPECT_EQ(next.Id, 3001u) << "ids keep rising after a restart";
    // Everything acknowledged: no file is left.
    reopened.Acknowledge(next.Id);
    EXPECT_TRUE(QDir(path).entryList({QStringLiteral("*.mqq")}).isEmpty());
    EXPECT_EQ(reopened.Bytes(), 0);
}

TEST(MqttQueue, TornLastEntryIsCutOffOnOpening)
{
    TempFolder folder;
    const QString path = folder.FilePath(QStringLiteral("queue"));
    {
        TMqttQueue queue;
        QString error;
        ASSERT_TRUE(queue.Open(path, error));
        Fill(queue, TMqttKind::Reading, QStringLiteral("r"), 3);
    }
    // A crash in the middle of the fourth entry's write.
    const QString file = QDir(path).entryInfoList({QStringLiteral("*.mqq")}).first().filePath();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    TMqttEntry fourth = Entry(TMqttKind::Reading, QStringLiteral("r3"), "payload");
    fourth.Id = 4;
    f.write(EncodeMqttEntry(fourth).left(15));
    f.close();

    TMqttQueue queue;
    QString error;
    ASSERT_TRUE(queue.Open(path, error));
    // Opening drops the partial bytes, and the next append takes id 4 in their place, so nothing
    // of the torn entry shows again.
    EXPECT_EQ(Topics(All(queue)), (QStringList{"r0", "r1", "r2"}));
    TMqttEntry next = Entry(TMqttKind::Row, QStringLiteral("row"), "1");
    ASSERT_TRUE(queue.Append(next));
    EXPECT_EQ(next.Id, 4u);
    EXPECT_EQ(Topics(All(queue)), (QStringList{"r0", "r1", "r2", "row"})) << "the new entry follows the cut";
}

// DecodeMqttEntry returns how many bytes it used on success and 0 on failure. Flipping bit 0x40 of
// any single byte must give 0, as must an entry one byte short.
TEST(MqttQueue, DecodingRefusesDamagedEntries)
{
    TMqttEntry entry = Entry(TMqttKind::Alarms, QStringLiteral("tarvo/rig/alarms"), "[]");
    entry.Id = 7;
    entry.Retain = true;
    const QByteArray bytes = EncodeMqttEntry(entry);
    TMqttEntry back;
    ASSERT_EQ(DecodeMqttEntry(bytes, 0, back), bytes.size());
    EXPECT_EQ(back.Id, 7u);
    EXPECT_EQ(back.Kind, TMqttKind::Alarms);
    EXPECT_TRUE(back.Retain);
    EXPECT_EQ(back.Topic, entry.Topic);
    EXPECT_EQ(back.Payload, entry.Payload);
    for (int i = 0; i < bytes.size(); ++i) {
        QByteArray damaged = bytes;
        damaged[i] = char(damaged[i] ^ 0x40);
        EXPECT_EQ(DecodeMqttEntry(damaged, 0, back), 0) << "byte " << i;
    }
    EXPECT_EQ(DecodeMqttEntry(bytes.chopped(1), 0, back), 0);
}

// The queue holds 2.5 MB at most (or keeps the disk above its floor): past
// that the oldest readings go first, rows stay, and the drop is counted.
struct BoundCase {
    const char* name;
    qint64 limitBytes;
    qint64 freeBytes; // before the queue writes anything
    // Free disk space the queue must leave untouched.
    qint64 floorBytes;
};

class MqttQueueBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(MqttQueueBounds, OldestReadingsGoFirstAndRowsStay)
{
    const BoundCase& c = GetParam();
    TempFolder folder;
    const QString path = folder.FilePath(QStringLiteral("queue"));
    TMqttQueue* self = nullptr;
    // The free-space callback reports the starting free bytes minus what the queue holds, so each
    // append lowers it; self is set after construction because the lambda cannot name the queue it
    // is passed to.
    TMqttQueue queue(c.limitBytes, c.floorBytes, [&](const QString&) { return c.freeBytes - self->Bytes(); });
    self = &queue;
    QString error;
    ASSERT_TRUE(queue.Open(path, error));
    Fill(queue, TMqttKind::Row, QStringLiteral("row"), 10);
    Fill(queue, TMqttKind::Reading, QStringLiteral("r"), 6000);

    // Allows 100 kB above the 2500 kB that both cases bound the queue to.
    EXPECT_LE(queue.Bytes(), 2600 * 1024);
    const QList<TMqttEntry> left = All(queue);
    const QStringList topics = Topics(left);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(topics.contains(QStringLiteral("row%1").arg(i))) << "row " << i << " was dropped";
    EXPECT_TRUE(topics.contains(QStringLiteral("r5999"))) << "the newest reading was dropped";
    EXPECT_FALSE(topics.contains(QStringLiteral("r0"))) << "the oldest reading was kept";
    // What is left is in order, the newest readings without a gap.
    for (int i = 1; i < left.size(); ++i)
        ASSERT_LT(left[i - 1].Id, left[i].Id);
    // Index of the first reading; everything from there on must be consecutive readings ending at
    // r5999, so if 2400 are kept the first is r3600, that is r(6000 - kept).
    const int firstReading = topics.indexOf(QRegularExpression(QStringLiteral("^r\\d+$")));
    ASSERT_GE(firstReading, 0);
    const int kept = int(topics.size()) - firstReading;
    EXPECT_EQ(topics.last(), QStringLiteral("r5999"));
    EXPECT_EQ(topics[firstReading], QStringLiteral("r%1").arg(6000 - kept));
    // TakeDropped gives the count since the last call and resets it, so a second call gives 0.
    EXPECT_EQ(queue.TakeDropped(), 6000 - kept);
    EXPECT_EQ(queue.TakeDropped(), 0);
}

// Bytes: a 2500 kB limit with free space that is never reached and a 1 kB floor. DiskFloor: a
// limit never reached, but free space starting 2500 kB above a 1000 MB floor, so the floor holds
// the queue to the same 2500 kB.
INSTANTIATE_TEST_SUITE_P(, MqttQueueBounds,
                         ::testing::Values(BoundCase{"Bytes", 2500 * 1024, 1LL << 40, 1024},
                                           BoundCase{"DiskFloor", 1LL << 40, 1000LL * 1024 * 1024 + 2500 * 1024,
                                                     1000LL * 1024 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

// With only rows queued there is nothing else to drop, so the oldest rows go: row0 is gone,
// row3999 is kept and the drop count matches what is missing.
TEST(MqttQueue, OnlyRowsLeftThenTheOldestEntriesGo)
{
    TempFolder folder;
    TMqttQueue queue(2500 * 1024, 0, [](const QString&) { return qint64(1) << 40; });
    QString error;
    ASSERT_TRUE(queue.Open(folder.FilePath(QStringLiteral("queue")), error));
    Fill(queue, TMqttKind::Row, QStringLiteral("row"), 4000);
    const QStringList topics = Topics(All(queue));
    EXPECT_LE(queue.Bytes(), 2500 * 1024);
    EXPECT_EQ(topics.last(), QStringLiteral("row3999"));
    EXPECT_FALSE(topics.contains(QStringLiteral("row0")));
    EXPECT_EQ(queue.TakeDropped(), 4000 - topics.size());
}

} // namespace
