/*
 * Exercises the data log through a fixture that owns a temporary program folder, a fixed test
 * clock, scripted prompt answers and a list of every line the log reports. A test picks the log
 * file by queuing an answer before FlowDataLogFileEnsure, appends rows, and saves through
 * SaveAndWait so the background save has finished before files are read back. The tests cover how
 * answers become file names, refused names and logs held by another writer, the once-a-minute save
 * limit and its alarm, backup rotation and encoding, and the fixed-width cells of the table.
 */
#include "engine/DataLog.h"

#include "base/Clock.h"
#include "base/TextHelpers.h"
#include "engine/MessageFile.h"
#include "engine/WriteAlarm.h"
#include "support/FailingFileWriter.h"
#include "support/RecordingPrompts.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Saves are written on a thread of their own; the tests look at the outcome.
void SaveAndWait(TDataLog& log, bool force)
{
    // Without the wait the test could read the file while the save thread is still writing it.
    log.FlowDataSave(force);
    log.WaitForSaves();
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array, which the comparisons then report as a
    // mismatch.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A data log in a throwaway program folder, on a clock set to
// 2026-10-16 09:00, with the operator's name answer scripted.
class DataLogTest : public ::testing::Test {
protected:
    // Declared ahead of log, so these members are constructed before it and destroyed after it.
    TempFolder folder;
    TestClock clock;
    RecordingPrompts prompts;
    // Every line the log reports through its callback, in order; tests look at the last entry or
    // filter by text.
    QStringList logged;
    TDataLog log{[this](const QString& line) { logged << line; }};

    // The expected path for the answer run at the clock's hour; the extension selects the log
    // itself or its .bak1, .bak2 or .tmp companions.
    QString LogPath(const QString& extension = QStringLiteral(".txt")) const
    {
        return folder.FilePath(QStringLiteral("Logs/run_2026-10-16-09") + extension);
    }

    // Queues one answer and forces the question; an ASSERT failure inside this void helper only
    // returns from the helper, not from the calling test.
    void ChooseFile(const QString& answer = QStringLiteral("run"))
    {
        prompts.InputAnswers.enqueue(answer);
        ASSERT_TRUE(log.FlowDataLogFileEnsure(true));
    }
};

TEST_F(DataLogTest, AnswerBecomesFileNameInLogsFolderWithDateAndHour)
{
    struct Case {
        const char* answer;
        const char* fileName;
    };
    // The answer is cleaned before the date-and-hour suffix is added: slashes, colons, quotes,
    // wildcards, whitespace and control bytes are dropped while dots stay. For example,
    // ../../etc/passwd becomes ....etcpasswd, and an answer with nothing left becomes log.
    const Case cases[] = {
        {"run", "run_2026-10-16-09.txt"},
        {"<>", "log_2026-10-16-09.txt"},     // nothing left after cleaning
        {"a/b:c", "abc_2026-10-16-09.txt"},  // no way into another folder
        {" \t\"x*?|\\y\" ", "xy_2026-10-16-09.txt"},
        {"night\r\nrun\t2", "nightrun2_2026-10-16-09.txt"}, // a pasted name with its line break
        {"..", ".._2026-10-16-09.txt"},                     // stays in Logs: the suffix follows
        {"../../etc/passwd", "....etcpasswd_2026-10-16-09.txt"},
        {"\x1b[2J\x7f\x01run", "[2Jrun_2026-10-16-09.txt"},    // terminal escapes lose their control bytes
    };
    // One log is asked again for every case, so each answer replaces the previous choice, and the
    // logged line and the caption follow the latest one.
    for (const Case& c : cases) {
        prompts.InputAnswers.enqueue(QString::fromUtf8(c.answer));
        EXPECT_TRUE(log.FlowDataLogFileEnsure(true)) << c.answer;
        EXPECT_EQ(log.DataLogFileName(), folder.FilePath(QStringLiteral("Logs/") + c.fileName)) << c.answer;
        EXPECT_EQ(logged.last(), QStringLiteral("Data log file: ") + c.fileName);
        EXPECT_EQ(log.FlowDataLogFileCaption(), QStringLiteral("Data log file: ") + c.fileName);
    }
    // Questions keeps every question asked, so its first entry comes from the first case.
    EXPECT_EQ(prompts.Questions.first(), QStringLiteral("Name for the data log file (date and hour are added):"));
}

TEST_F(DataLogTest, AsksOnlyWhenNeededAndCancelKeepsTheFile)
{
    EXPECT_EQ(log.FlowDataLogFileCaption(), QStringLiteral("Data log file: <not set>"));
    // Not forced and nothing chosen, so it asks; the empty answer queue acts as a cancel, and the
    // result is false.
    EXPECT_FALSE(log.FlowDataLogFileEnsure(false)); // cancelled, nothing chosen
    EXPECT_TRUE(log.DataLogFileName().isEmpty());

    ChooseFile();
    const int questions = prompts.Questions.size();
    // Not forced with a file already chosen: it reuses the file without asking.
    EXPECT_TRUE(log.FlowDataLogFileEnsure(false));
    EXPECT_EQ(prompts.Questions.size(), questions); // a chosen file is not asked again

    // Forced, but cancelled: the earlier choice stays, so the result is true and the path is
    // unchanged.
    EXPECT_TRUE(log.FlowDataLogFileEnsure(true)); // asked, cancelled
    EXPECT_EQ(prompts.Questions.size(), questions + 1);
    EXPECT_EQ(log.DataLogFileName(), LogPath());
}

TEST_F(DataLogTest, NameWhoseFilesCannotBeWrittenIsRefusedAndAskedAgain)
{
    struct Case {
        const char* name;
        QString answer;
        const char* failingPath; // the writer fails on paths containing this
        const char* message;
    };
    // The first name fails on the file system itself at 300 characters; the second fails through
    // the scripted writer, which fails any path containing the given text.
    const Case cases[] = {
        {"longer than a file name may be", QString(300, QLatin1Char('n')), nullptr,
         "Name too long for this file system"},
        {"disk full", QStringLiteral("run"), "_messages", "No space left on device"},
    };
    for (const Case& c : cases) {
        // A fresh writer for each case, so no failure rule carries over from the previous case.
        FailingFileWriter writer;
        if (c.failingPath)
            writer.Fail(QString::fromLatin1(c.failingPath));
        prompts.Messages.clear();
        prompts.Questions.clear();
        // One answer and then an empty queue: the refused name leads to a second question, which
        // is cancelled, giving two questions and false.
        prompts.InputAnswers.enqueue(c.answer); // then cancelled

        EXPECT_FALSE(log.FlowDataLogFileEnsure(true)) << c.name;
        EXPECT_TRUE(log.DataLogFileName().isEmpty()) << c.name;
        EXPECT_EQ(prompts.Questions.size(), 2) << c.name;
        ASSERT_EQ(prompts.Messages.size(), 1) << c.name;
        EXPECT_TRUE(prompts.Messages.first().contains(QString::fromLatin1(c.message))) << c.name;
    }
    // The test file is gone again; nothing else was left behind.
    EXPECT_TRUE(QDir(folder.FilePath(QStringLiteral("Logs"))).isEmpty());
}

// Two writers of one log would each overwrite the other's rows at every
// save (two copies of the program on one folder): a log another writer has
// is refused, naming its process, until that writer lets go of it.
TEST_F(DataLogTest, ALogAnotherWriterHasIsRefusedUntilItIsLetGo)
{
    ChooseFile();
    TDataLog second([](const QString&) {});
    // Answers in order: run is refused because the first log holds it, and other is taken.
    prompts.InputAnswers << QStringLiteral("run") << QStringLiteral("other");
    ASSERT_TRUE(second.FlowDataLogFileEnsure(true));
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("The data log run_2026-10-16-09.txt is in use by Tarvo "
                                                           "(process %1): choose another name.")
                                                .arg(QCoreApplication::applicationPid())});
    EXPECT_EQ(second.DataLogFileName(), folder.FilePath(QStringLiteral("Logs/other_2026-10-16-09.txt")));
    // DataLogWriter gives the id of the holding process, which here is this test's own because
    // both logs share it; 0 means the log is not held.
    EXPECT_EQ(DataLogWriter(LogPath()), QCoreApplication::applicationPid());
    qint64 holder = 0;
    // TakeLog fails on a held log and fills holder with the holder's process id.
    EXPECT_FALSE(second.TakeLog(LogPath(), holder));
    EXPECT_EQ(holder, QCoreApplication::applicationPid());

    // Choosing a new name makes the first log let go of run.
    ChooseFile(QStringLiteral("next")); // the first writer moves on and lets go
    EXPECT_EQ(DataLogWriter(LogPath()), 0);
    // The second log now holds run, so when the first log asks for run again it gets the second
    // refusal message, and after the cancel it keeps next.
    EXPECT_TRUE(second.TakeLog(LogPath(), holder));
    prompts.InputAnswers << QStringLiteral("run"); // then cancelled
    EXPECT_TRUE(log.FlowDataLogFileEnsure(true));
    EXPECT_EQ(prompts.Messages.size(), 2) << "now the second writer's";
    EXPECT_EQ(log.DataLogFileName(), folder.FilePath(QStringLiteral("Logs/next_2026-10-16-09.txt")));
}

// Copies of the program started within one minute would write their
// messages into one file: each gets a file of its own.
TEST_F(DataLogTest, CopiesStartedInOneMinuteWriteMessageFilesOfTheirOwn)
{
    TWriteAlarm alarm([](bool, const QString&) {});
    // Both message files are opened in the same minute, so the second gets a _2 suffix instead of
    // sharing the first file.
    TMessageFile first(Now(), alarm);
    TMessageFile second(Now(), alarm);
    EXPECT_EQ(first.FileName(), folder.FilePath(QStringLiteral("Logs/messages_2026-10-16-09-00.txt")));
    EXPECT_EQ(second.FileName(), folder.FilePath(QStringLiteral("Logs/messages_2026-10-16-09-00_2.txt")));
    first.Append({QStringLiteral("first")});
    second.Append({QStringLiteral("second")});
    EXPECT_EQ(ReadBytes(first.FileName()), QByteArray("first\r\n"));
    EXPECT_EQ(ReadBytes(second.FileName()), QByteArray("second\r\n"));
}

TEST_F(DataLogTest, SavesFailingForAMinuteRaiseTheAlarmOncePerEpisode)
{
    QStringList shown;
    // shown gets the reasons text each time the alarm is raised and an empty string each time it
    // clears.
    TWriteAlarm alarm([&](bool raised, const QString& reasons) { shown << (raised ? reasons : QString()); });
    // Built with the alarm as its third argument; the second argument is left empty.
    TDataLog watched([this](const QString& line) { logged << line; }, {}, &alarm);
    prompts.InputAnswers.enqueue(QStringLiteral("run"));
    ASSERT_TRUE(watched.FlowDataLogFileEnsure(false));
    watched.AppendDataLines({QStringLiteral("row")});
    FailingFileWriter writer;

    for (int episode = 1; episode <= 2; ++episode) {
        // Only the temporary file fails, so each save fails before the log itself is touched.
        writer.Fail(QStringLiteral(".tmp"));
        logged.clear();
        // Sixty failed unforced saves, one a second from 0 s to 59 s; each is tried because a
        // failed save leaves the next one due.
        for (int second = 0; second < 60; ++second) {
            SaveAndWait(watched, false);
            clock.AdvanceSeconds(1);
        }
        EXPECT_FALSE(alarm.Raised()) << "59 s of failures are not yet an alarm";
        EXPECT_EQ(logged.filter(QStringLiteral("Saving data log failed: ")).size(), 60) << "every try is logged";
        // At 60 s the failures have lasted a full minute, so this save raises the alarm.
        SaveAndWait(watched, false);
        EXPECT_TRUE(alarm.Raised());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().contains(QStringLiteral("No space left on device"))) << shown.last().toStdString();
        // Thirty seconds later it is still failing, but no second message box appears: Messages
        // grows by one per episode.
        clock.AdvanceSeconds(30);
        SaveAndWait(watched, false);
        EXPECT_EQ(prompts.Messages.size(), episode) << "one message box per episode";

        // Heal removes the failure rule; the next save succeeds, clears the alarm and adds an
        // empty entry to shown.
        writer.Heal();
        clock.AdvanceSeconds(1);
        SaveAndWait(watched, false);
        EXPECT_FALSE(alarm.Raised()) << "cleared by the next good save";
        EXPECT_TRUE(shown.last().isEmpty());
        // 61 s after the good save, so the next episode starts with an unforced save already due.
        clock.AdvanceSeconds(61);
    }
}

TEST_F(DataLogTest, UnforcedSavesAtMostOncePerMinuteForcedAlways)
{
    log.AppendDataLines({QStringLiteral("one")});
    // Forced, but no file is chosen: nothing is written and LastDataLogSave stays 0.
    SaveAndWait(log, true); // no file: nothing happens
    ChooseFile();
    EXPECT_EQ(log.LastDataLogSave(), 0.0);

    // The first unforced save goes ahead at once because no save has been made yet.
    SaveAndWait(log, false);
    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("one\r\n"));
    EXPECT_EQ(log.LastDataLogSave(), clock.Now());

    // 59 s after the last save an unforced save is skipped, while the forced save that follows
    // writes anyway.
    clock.AdvanceSeconds(59);
    log.AppendDataLines({QStringLiteral("two")});
    SaveAndWait(log, false);
    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("one\r\n"));

    SaveAndWait(log, true);
    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("one\r\ntwo\r\n"));

    // 61 s later an unforced save is due again, and no try has failed.
    clock.AdvanceSeconds(61);
    log.AppendDataLines({QStringLiteral("three")});
    SaveAndWait(log, false);
    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("one\r\ntwo\r\nthree\r\n"));
    EXPECT_TRUE(logged.filter(QStringLiteral("failed")).isEmpty());
}

TEST_F(DataLogTest, BlankTableIsNotSaved)
{
    ChooseFile();
    SaveAndWait(log, true);
    // A table of only blank or empty lines counts as blank: even a forced save makes no file.
    log.AppendDataLines({QStringLiteral(" "), QString()});
    SaveAndWait(log, true);
    EXPECT_FALSE(QFile::exists(LogPath()));
}

TEST_F(DataLogTest, KeepsTwoPreviousVersionsAndNoTemporaryFile)
{
    ChooseFile();
    // Three forced saves rotate the files: the log holds all three rows, .bak1 the state after two
    // saves and .bak2 the state after one, and no .tmp file is left.
    for (const char* row : {"first", "second", "third"}) {
        log.AppendDataLines({QString::fromLatin1(row)});
        SaveAndWait(log, true);
    }

    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("first\r\nsecond\r\nthird\r\n"));
    EXPECT_EQ(ReadBytes(LogPath(QStringLiteral(".bak1"))), QByteArray("first\r\nsecond\r\n"));
    EXPECT_EQ(ReadBytes(LogPath(QStringLiteral(".bak2"))), QByteArray("first\r\n"));
    EXPECT_FALSE(QFile::exists(LogPath(QStringLiteral(".tmp"))));
}

TEST_F(DataLogTest, WritesWindows1252WithoutByteOrderMark)
{
    ChooseFile();
    // µ and º each become one byte; the embedded CRLF and the lone CR both end a line, so the file
    // gets three CRLF-terminated rows.
    log.AppendDataLines({QStringLiteral("\u00b5l/min \u00ba\r\n2\r3")});
    SaveAndWait(log, true);
    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("\xb5l/min \xba\r\n2\r\n3\r\n"));
}

TEST_F(DataLogTest, TableGivesBackEveryLineAsAdded)
{
    // Rows long enough to fill several of the blocks the bytes are kept in.
    const QString row = QStringLiteral("2026-10-16 09:00:00 | ") + QString(200, QLatin1Char('7'));
    QStringList table;
    // Rows of over 220 characters each, numbered so that each is distinct.
    for (int i = 0; i < 12000; ++i)
        table << row + QString::number(i);
    const struct {
        const char* name;
        QString line;
    } unusual[] = {
        {"code page", QStringLiteral("\u00b5l/min \u00ba")},
        {"outside the code page", QStringLiteral("N\u2082 \u0394")},
        {"line breaks", QStringLiteral("1\r\n2\r3\n")},
        {"empty", QString()},
    };
    for (const auto& c : unusual)
        table.insert(table.size() / 2, c.line);
    for (qsizetype at = 0; at < table.size(); at += 1000)
        log.AppendDataLines(table.mid(at, 1000));
    ASSERT_EQ(log.DataLineCount(), table.size());
    for (const auto& c : unusual)
        EXPECT_TRUE(log.DataTable().contains(c.line)) << c.name;
    EXPECT_EQ(log.DataTable(), table);
    EXPECT_EQ(log.DataLine(table.size() - 1), table.last());
    // An index one past the end gives an empty string.
    EXPECT_EQ(log.DataLine(table.size()), QString());
}

TEST_F(DataLogTest, FailedTemporaryFileKeepsPreviousLogAndIsRetried)
{
    ChooseFile();
    log.AppendDataLines({QStringLiteral("kept")});
    SaveAndWait(log, true);
    // Remembered so the failed save can be shown not to move it.
    const double savedAt = log.LastDataLogSave();
    // A folder in the way of the temporary file makes its writing fail.
    ASSERT_TRUE(QDir().mkpath(LogPath(QStringLiteral(".tmp"))));

    clock.AdvanceSeconds(61);
    log.AppendDataLines({QStringLiteral("new")});
    // 61 s on, the unforced save is due and fails on the folder in the way.
    SaveAndWait(log, false);
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.last().startsWith(QStringLiteral("Saving data log failed: "))) << logged.last().toStdString();
    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("kept\r\n"));
    EXPECT_EQ(log.LastDataLogSave(), savedAt);
    // Still due, because the failed save did not update the last save time.
    EXPECT_TRUE(log.SaveDue(false)); // the next tick tries again

    ASSERT_TRUE(QDir(LogPath(QStringLiteral(".tmp"))).removeRecursively());
    // With the folder gone, the retry succeeds without the clock moving.
    SaveAndWait(log, false);
    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("kept\r\nnew\r\n"));
}

TEST_F(DataLogTest, LogThatCannotBeReplacedIsReportedNotCountedAsSaved)
{
    ChooseFile();
    log.AppendDataLines({QStringLiteral("first")});
    SaveAndWait(log, true);
    log.AppendDataLines({QStringLiteral("second")});
    SaveAndWait(log, true);
    // A folder that cannot be deleted where ".bak2" goes blocks the rotation,
    // so the new table cannot take the log file's place.
    ASSERT_TRUE(QDir().mkpath(LogPath(QStringLiteral(".bak2")) + QStringLiteral("/inside")));
    const double savedAt = log.LastDataLogSave();
    logged.clear();

    log.AppendDataLines({QStringLiteral("third")});
    // Rotation fails at .bak2, giving exactly one failure line, while the log keeps its two
    // earlier rows and the save time stays.
    SaveAndWait(log, true);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("Saving data log failed: ")));
    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("first\r\nsecond\r\n"));
    EXPECT_EQ(log.LastDataLogSave(), savedAt);
}

TEST_F(DataLogTest, CreatesMissingLogsFolder)
{
    ChooseFile();
    // The save must create the folder again on its own.
    ASSERT_TRUE(QDir(folder.FilePath(QStringLiteral("Logs"))).removeRecursively()); // removed since it was chosen
    log.AppendDataLines({QStringLiteral("row")});
    SaveAndWait(log, true);
    EXPECT_EQ(ReadBytes(LogPath()), QByteArray("row\r\n"));
}

TEST(DataTable, HeaderAndRowsLineUpInFixedWidthColumns)
{
    TDeviceInfo demo;
    demo.DevType = dtMFCDemo;
    demo.FlowUnitUser.Name = QStringLiteral("ml/min");
    TDeviceInfo pump;
    pump.DevType = dtPump;
    pump.FlowUnitUser.Name = QStringLiteral("ul/min");
    pump.FlowUnitUser.GasName = QStringLiteral("Water");
    pump.ThreadPump = reinterpret_cast<TPSD4Thread*>(&pump); // configured: only its presence counts

    // Each device column is 15 characters plus a separator, with labels aligned right; the
    // demonstration device shows MFC with Undefined unit and gas, and the pump shows its own unit
    // and gas.
    const QStringList header = DataTableColumns({demo, pump});
    const QStringList expected = {
        "---------------------+-----------------+-----------------+-",
        "-             Device |             MFC |            Pump | ",
        "-               Unit |       Undefined |          ul/min | ",
        "-                Gas |       Undefined |           Water | ",
        "---------------------+-----------------+-----------------+-",
    };
    EXPECT_EQ(header, expected);

    // -999999 is below the lowest value written as a number, so its cell shows ?; three seconds
    // added to the day number give 09:00:03.
    const QString row = DataRowTimeColumn(46311.375 + 3.0 / SecondsPerDay) + DataRowValueColumn(-999999)
                      + DataRowValueColumn(12.5);
    EXPECT_EQ(row, QStringLiteral(" 2026-10-16 09:00:03 |               ? |            12.5 | "));
    for (const QString& line : header)
        EXPECT_EQ(line.size(), row.size());
    // 23 characters for the time cell plus 18 for each value cell: 23 + 2 × 18 = 59, the width of
    // every header line.
    EXPECT_EQ(row.size(), 59);
}

TEST(DataTable, ValueColumn)
{
    struct Case {
        double value;
        const char* cell;
    };
    // Values from -9999 up are written as numbers and lower ones as ?. Numbers keep at least one
    // decimal and at most six, and a text longer than 15 characters keeps only its last 15, so
    // 12345678901234.5 loses its leading 1.
    const Case cases[] = {
        {-9999, "-9999.0"},  // the lowest value still written as a number
        {-10000, "?"},
        {0, "0.0"},
        {1.23456789, "1.234568"},
        {12345678901234.5, "2345678901234.5"}, // a longer text keeps its last 15 characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataRowValueColumn(c.value), PadLeft(QString::fromLatin1(c.cell), 15) + " | ") << c.value;
}

} // namespace
