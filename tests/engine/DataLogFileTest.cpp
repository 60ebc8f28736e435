/*
 * Tests how data logs are written, read back and exported. DataTableTest builds a TDataLog with
 * two header blocks and four rows of mixed values and remembers each row it wrote. Tests then
 * check that the saved file, the live table and the parsed lines give the same times and values,
 * with NoReading read back as an empty optional. The free tests feed hand-built lines to cover an
 * hour repeated at the end of daylight saving, "Resumed" markers in any position, and files
 * refused with a stated reason.
 */
#include "engine/DataLogFile.h"

#include "base/Clock.h"
#include "engine/DataLog.h"
#include "engine/DataTableCsv.h"
#include "support/FailingFileWriter.h"
#include "support/RecordingPrompts.h"
#include "support/ScopedTimeZone.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

constexpr double NoReading = -1e9; // the engine's marker for a device without a value
constexpr double Start = 46311.375; // 2026-10-16 09:00

// A device as the header block shows it; `unit` set means configured.
TDeviceInfo Device(const char* port, tDeviceType type, const char* name, const char* unit = nullptr,
                   const char* gas = nullptr)
{
    // Only the fields the header block shows are set. Without unit, no flow unit is set, which the
    // header reads back as "Undefined".
    TDeviceInfo device;
    device.COMPort = QString::fromLatin1(port);
    device.DevType = type;
    device.NameRole = QString::fromLatin1(name);
    if (unit) {
        device.FlowUnitUser.Name = QString::fromUtf8(unit);
        device.FlowUnitUser.GasName = QString::fromUtf8(gas);
        device.ThreadPump = reinterpret_cast<TPSD4Thread*>(&device); // configured: only its presence counts
    }
    return device;
}

// `bytes` as the file of a case, in place of the case before.
QString CaseFile(const TempFolder& folder, const QByteArray& bytes)
{
    // Every call writes to the same path, and Truncate removes the longer contents of an earlier
    // case.
    const QString path = folder.FilePath(QStringLiteral("case.txt"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// Builds a data row the way the log writes one: the time column, then one value column per value.
QString Row(double moment, const QList<double>& values)
{
    QString row = DataRowTimeColumn(moment);
    for (double value : values)
        row += DataRowValueColumn(value);
    return row;
}

// A data table as a run writes it: a first block of two devices, a second
// one after a third device was configured, values of every kind.
class DataTableTest : public ::testing::Test {
protected:
    // The first block has the columns demo and pump, and the second adds the MFC. The rows fall 0,
    // 3, 6 and 9 s after Start, and each row has as many values as its block has columns.
    void SetUp() override
    {
        const TDeviceInfo demo = Device("COMX", dtMFCDemo, "Demo X");
        const TDeviceInfo pump = Device("COM7", dtPump, "Humidifier", "ul/min", "Water");
        const TDeviceInfo mfc = Device("COM6", dtMFCA, "Carrier, dry", "mln/min", "N2");
        log.AppendHeaderBlock({demo, pump});
        AddRow(0, {NoReading, 12.5});
        AddRow(3, {0, 0.000001});
        log.AppendHeaderBlock({demo, pump, mfc});
        AddRow(6, {NoReading, -3.25, 123456.789012});
        AddRow(9, {1.5, NoReading, 99.999999});
    }

    void AddRow(double seconds, const QList<double>& values)
    {
        // Times are in days, so 3 s becomes Start + 3 / SecondsPerDay. The same sum in
        // ExpectWrittenRows gives the expected time.
        log.AppendDataLines({Row(Start + seconds / SecondsPerDay, values)});
        written.append({seconds, values});
    }

    // Every row of `content` holds what was written, in order.
    void ExpectWrittenRows(const TDataLogContent& content) const
    {
        // The rows of all blocks are laid out in file order so they line up one to one with
        // written.
        QList<const TDataLogRow*> rows;
        for (const TDataLogBlock& block : content.Blocks) {
            for (const TDataLogRow& row : block.Rows)
                rows << &row;
        }
        ASSERT_EQ(rows.size(), written.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]->Time, DaysToDateTime(Start + written[i].seconds / SecondsPerDay)) << "row " << i;
            ASSERT_EQ(rows[i]->Values.size(), written[i].values.size()) << "row " << i;
            for (int c = 0; c < rows[i]->Values.size(); ++c) {
                const double value = written[i].values[c];
                // NoReading must come back as no value. Every other value must come back exactly
                // equal, not just close.
                if (value == NoReading)
                    EXPECT_FALSE(rows[i]->Values[c].has_value()) << "row " << i << " column " << c;
                else
                    EXPECT_EQ(rows[i]->Values[c], value) << "row " << i << " column " << c;
            }
        }
    }

    struct Written {
        double seconds;
        QList<double> values;
    };

    TempFolder folder;
    TestClock clock;
    RecordingPrompts prompts;
    // The message callback ignores all messages.
    TDataLog log{[](const QString&) {}};
    QList<Written> written;
};

TEST_F(DataTableTest, LogFileWrittenByTheProgramReadsBackValueForValue)
{
    // A queued answer for an input prompt that creating the log file may show.
    prompts.InputAnswers.enqueue(QStringLiteral("run"));
    ASSERT_TRUE(log.FlowDataLogFileEnsure(true));
    log.FlowDataSave(true);
    // The saved file is read only after pending saves have finished.
    log.WaitForSaves();

    TDataLogContent content;
    QString error;
    ASSERT_TRUE(ReadDataLogFile(log.DataLogFileName(), content, error)) << error.toStdString();
    EXPECT_TRUE(content.Note.isEmpty());
    ASSERT_EQ(content.Blocks.size(), 2);
    EXPECT_EQ(content.Blocks[0].FirstLine, 0);
    EXPECT_EQ(content.Blocks[1].FirstLine, 7);
    ExpectWrittenRows(content);

    QStringList names;
    for (const TDataLogColumn& column : content.Blocks[1].Columns)
        names << DataLogColumnName(column);
    // A file knows no ports or names: only what its header block says.
    EXPECT_EQ(names, QStringList({"MFC (Undefined, Undefined)", "Pump (ul/min, Water)", "MFC-A (mln/min, N2)"}));
}

TEST_F(DataTableTest, CsvHasAHeaderRowPerBlockLocalTimesWithOffsetAndEmptyCellsForNoValue)
{
    // A Berlin zone makes the offset in the expected times +02:00.
    const ScopedTimeZone berlin("Europe/Berlin");
    TDataLogContent content;
    QString error;
    ASSERT_TRUE(LiveDataTableContent(log, content, error)) << error.toStdString();
    ExpectWrittenRows(content);

    // Names hold ", ": every such field is quoted.
    const QString expected = QStringLiteral(
        "Time,\"MFC (Undefined, Undefined) COMX Demo X\",\"Pump (ul/min, Water) COM7 Humidifier\"\r\n"
        "2026-10-16T09:00:00+02:00,,12.5\r\n"
        "2026-10-16T09:00:03+02:00,0,0.000001\r\n"
        "Time,\"MFC (Undefined, Undefined) COMX Demo X\",\"Pump (ul/min, Water) COM7 Humidifier\","
        "\"MFC-A (mln/min, N2) COM6 Carrier, dry\"\r\n"
        "2026-10-16T09:00:06+02:00,,-3.25,123456.789012\r\n"
        "2026-10-16T09:00:09+02:00,1.5,,99.999999\r\n");
    // A NoReading cell is empty: ",,12.5" in the first row.
    EXPECT_EQ(QString::fromUtf8(DataTableCsv(content)), expected);
}

// Qt hands the C library the user's locale; a decimal comma there must not
// reach the CSV, which analysis tools read with ".".
TEST_F(DataTableTest, CsvNumbersKeepTheirPointInACommaLocale)
{
    struct Locales {
        // Saves the C numeric locale and Qt's default locale. The destructor restores both even
        // when the test skips or an assertion returns early.
        std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
        QLocale qt;
        ~Locales()
        {
            std::setlocale(LC_NUMERIC, numeric.c_str());
            QLocale::setDefault(qt);
        }
    } restore;
    // The German locale name is tried in both common spellings before the test skips.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    TDataLogContent content;
    QString error;
    ASSERT_TRUE(LiveDataTableContent(log, content, error)) << error.toStdString();
    const QString csv = QString::fromUtf8(DataTableCsv(content));
    EXPECT_TRUE(csv.contains(QStringLiteral(",-3.25,123456.789012\r\n"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral(",0,0.000001\r\n"))) << csv.toStdString();
}

TEST_F(DataTableTest, CsvThatCannotBeWrittenIsReportedAndLeavesNoFile)
{
    TDataLogContent content;
    QString error;
    ASSERT_TRUE(LiveDataTableContent(log, content, error)) << error.toStdString();
    // Writes to table.csv are made to fail with a no-space error.
    FailingFileWriter writer;
    writer.Fail(QStringLiteral("table.csv"));
    const QString path = folder.FilePath(QStringLiteral("table.csv"));
    EXPECT_FALSE(WriteDataTableCsv(path, content, error));
    EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
    // A failed write leaves no partial file behind.
    EXPECT_FALSE(QFile::exists(path));
}

// Around the end of daylight saving the clock shows 02:00 to 02:59 twice:
// the rows still move forwards, and the offset says which hour is meant.
TEST(DataLogFile, RepeatedHourAtTheEndOfDaylightSavingKeepsTheRowsInOrder)
{
    const ScopedTimeZone berlin("Europe/Berlin");
    // One MFC column. The clock reads 02:59:57, then 02:00:00 after the switch back, so the rows
    // are 3 s apart in real time, at +02:00 and then +01:00.
    const QStringList lines = DataTableColumns({Device("COM6", dtMFCA, "")})
                            + QStringList{QStringLiteral(" 2026-10-25 02:59:57 |             1.0 | "),
                                          QStringLiteral(" 2026-10-25 02:00:00 |             2.0 | "),
                                          QStringLiteral(" 2026-10-25 02:00:03 |             3.0 | ")};
    TDataLogContent content;
    QString error;
    ASSERT_TRUE(ParseDataLogLines(lines, content, error)) << error.toStdString();
    const QList<TDataLogRow>& rows = content.Blocks[0].Rows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].Time.secsTo(rows[1].Time), 3);
    EXPECT_EQ(rows[1].Time.secsTo(rows[2].Time), 3);
    const QString csv = QString::fromUtf8(DataTableCsv(content));
    EXPECT_TRUE(csv.contains(QStringLiteral("2026-10-25T02:59:57+02:00,1\r\n2026-10-25T02:00:00+01:00,2\r\n")))
        << csv.toStdString();
}

// A run taken up again: the earlier file's lines, the "Resumed" row, then
// what was recorded since the start (here while the question was open, so
// before the "Resumed" row's time and, the clock having been set back,
// before the earlier rows too), then a fresh header block and its rows.
TEST_F(DataTableTest, ResumedLogReadsAsTheProgramWritesIt)
{
    const TDeviceInfo pump = Device("COM7", dtPump, "Humidifier", "ul/min", "Water");
    const TDeviceInfo mfc = Device("COM6", dtMFCA, "Carrier, dry", "mln/min", "N2");
    TDataLog resumed{[](const QString&) {}};
    resumed.AppendHeaderBlock({pump, mfc});
    resumed.AppendDataLines({Row(Start + 4 / SecondsPerDay, {1, 2})});
    // The earlier table's line count. The "Resumed" row comes right after it, so the header that
    // follows starts at earlierLines + 1.
    const qsizetype earlierLines = log.DataLineCount();
    resumed.ContinueLog(folder.FilePath(QStringLiteral("Logs/run.txt")),
                        log.DataTable() << ResumeMarkerRow(Start + 60 / SecondsPerDay));
    resumed.AppendHeaderBlock({pump, mfc});
    resumed.AppendDataLines({Row(Start + 63 / SecondsPerDay, {3, 4})});

    TDataLogContent content;
    QString error;
    ASSERT_TRUE(ParseDataLogLines(resumed.DataTable(), content, error)) << error.toStdString();
    // The two earlier blocks, the block the "Resumed" row begins, and the block of the fresh
    // header.
    ASSERT_EQ(content.Blocks.size(), 4);
    EXPECT_FALSE(content.Blocks[1].Resumed.isValid());
    const TDataLogBlock& taken = content.Blocks[2];
    EXPECT_EQ(taken.Resumed, DaysToDateTime(Start + 60 / SecondsPerDay));
    EXPECT_EQ(taken.FirstLine, earlierLines + 1) << "the header after the \"Resumed\" row names its columns";
    ASSERT_EQ(taken.Columns.size(), 2);
    EXPECT_EQ(taken.Columns[1].Gas, QStringLiteral("N2"));
    ASSERT_EQ(taken.Rows.size(), 1);
    EXPECT_EQ(taken.Rows[0].Time, DaysToDateTime(Start + 4 / SecondsPerDay)) << "a time that goes back is read as written";
    EXPECT_EQ(taken.Rows[0].Values, (QList<std::optional<double>>{1.0, 2.0}));
    EXPECT_FALSE(content.Blocks[3].Resumed.isValid());
    EXPECT_EQ(content.Blocks[3].Rows.size(), 1);

    // The live table after the resume keeps each column's port and name.
    TDataLogContent live;
    ASSERT_TRUE(LiveDataTableContent(resumed, live, error)) << error.toStdString();
    EXPECT_EQ(live.Blocks[2].Columns[1].Port, QStringLiteral("COM6"));
}

// Without a header block after it, the rows after a "Resumed" row keep the
// columns before it, in a block of their own; a log whose earlier file
// could not be read begins with the "Resumed" row.
TEST(DataLogFile, ResumedRowBeginsABlockWhereverItStands)
{
    // A header with one configured MFC column. It takes five lines, 0 to 4.
    const QStringList header = DataTableColumns({Device("COM6", dtMFCA, "", "ml/min", "N2")});
    const QString row = QStringLiteral(" 2026-10-16 09:00:00 |            12.5 | ");
    const QString marker = ResumeMarkerRow(Start);
    struct Case {
        const char* name;
        QStringList lines;
        int blocks;
        int resumedBlock;
        int resumedFirstLine;
        int resumedRows;
    };
    const Case cases[] = {
        {"rows straight after it", header + QStringList{row, marker, row, row}, 2, 1, 0, 2},
        {"at the start of the log", QStringList{marker} + header + QStringList{row}, 1, 0, 1, 1},
        {"twice over", header + QStringList{row, marker, row, marker} + header + QStringList{row}, 3, 2, 9, 1},
    };
    for (const Case& c : cases) {
        TDataLogContent content;
        QString error;
        ASSERT_TRUE(ParseDataLogLines(c.lines, content, error)) << c.name << ": " << error.toStdString();
        ASSERT_EQ(content.Blocks.size(), c.blocks) << c.name;
        const TDataLogBlock& block = content.Blocks[c.resumedBlock];
        EXPECT_EQ(block.Resumed, DaysToDateTime(Start)) << c.name;
        EXPECT_EQ(block.FirstLine, c.resumedFirstLine) << c.name;
        EXPECT_EQ(block.Columns.size(), 1) << c.name;
        EXPECT_EQ(block.Rows.size(), c.resumedRows) << c.name;
    }

    // Cut off in its time, it is the file's last line cut short; anything
    // else after "Resumed" is no data log.
    TDataLogContent content;
    QString error;
    // A marker cut short as the file's last line is read as a cut-off file and leaves a note.
    EXPECT_TRUE(ParseDataLogLines(header + QStringList{row, marker.chopped(5)}, content, error));
    EXPECT_FALSE(content.Note.isEmpty());
    EXPECT_FALSE(ParseDataLogLines(header + QStringList{row, marker.chopped(5), row}, content, error));
    EXPECT_EQ(error, QStringLiteral("line 7 is a \"Resumed\" row without its time"));
}

// What editors, copies and cut-off files do to a log; each case still reads.
TEST_F(DataTableTest, ReadsLogsAsEditorsAndCutFilesLeaveThem)
{
    // The table as the file holds it: CRLF after every line, the last included.
    const QString whole = log.DataTable().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        int rows;
        bool note;
    };
    QString trailingBlanksDropped = whole;
    // Each line ends in "| ", so this removes the space before every line break.
    trailingBlanksDropped.replace(QStringLiteral(" \r\n"), QStringLiteral("\r\n"));
    QString blankLines = whole;
    // Every line starting with a space is preceded by an empty line and a line of blanks.
    blankLines.replace(QStringLiteral("\r\n "), QStringLiteral("\r\n\r\n  \r\n "));
    const Case cases[] = {
        {"as written", whole.toLatin1(), 4, false},
        {"line feeds only", QString(whole).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toLatin1(), 4, false},
        {"trailing blanks dropped", trailingBlanksDropped.toLatin1(), 4, false},
        {"blank lines between", blankLines.toLatin1(), 4, false},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + whole.toUtf8(), 4, false},
        {"last row cut in its last number", whole.toLatin1().chopped(6), 3, true},
        {"last row cut after its time", whole.toLatin1().chopped(40), 3, true},
        {"cut inside a second header block", log.DataTable().mid(0, 5 + 2 + 3).join(QStringLiteral("\r\n")).toLatin1(),
         2, true},
    };
    for (const Case& c : cases) {
        const QString path = CaseFile(folder, c.bytes);
        TDataLogContent content;
        QString error;
        ASSERT_TRUE(ReadDataLogFile(path, content, error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(content.RowCount(), c.rows) << c.name;
        EXPECT_EQ(!content.Note.isEmpty(), c.note) << c.name;
        // Only the whole cases are checked value for value against what was written.
        if (c.rows == 4)
            ExpectWrittenRows(content);
    }
}

TEST(DataLogFile, RefusesWhatIsNoDataLogAndSaysWhy)
{
    TempFolder folder;
    const QStringList header = DataTableColumns({Device("COM6", dtMFCA, "")});
    const QString row = QStringLiteral(" 2026-10-16 09:00:00 |            12.5 | ");
    const auto text = [](const QStringList& lines) { return lines.join(QStringLiteral("\r\n")).toLatin1(); };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty file", QByteArray(), "holds no header block"},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "binary data"},
        {"prose", "Dear operator,\r\nthe rig is ready.\r\n", "line 1 is neither part of a header block nor a data row"},
        {"row before any header", text(QStringList{row} + header), "line 1 is a data row before the first header block"},
        {"row missing a column", text(header + QStringList{row.left(23), row}),
         "line 6 does not have the 1 columns of its header block"},
        {"row with an extra column", text(header + QStringList{row + QStringLiteral("            12.5 | "), row}),
         "line 6 does not have the 1 columns"},
        {"word where a number belongs", text(header + QStringList{QStringLiteral(" 2026-10-16 09:00:00 |            high | "), row}),
         "line 6 holds \"high\" where a number or \"?\" belongs"},
        {"not a number", text(header + QStringList{QStringLiteral(" 2026-10-16 09:00:00 |             nan | "), row}),
         "line 6 holds \"nan\""},
        {"header block without its unit line", text(QStringList{header[0], header[1], header[3], header[4], row, row}),
         "line 1 begins a header block that is not whole"},
    };
    for (const Case& c : cases) {
        const QString path = CaseFile(folder, c.bytes);
        TDataLogContent content;
        // The note is set beforehand to check that a refused read empties both Note and Blocks.
        content.Note = QStringLiteral("left from before");
        QString error;
        EXPECT_FALSE(ReadDataLogFile(path, content, error)) << c.name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open \"%1\" as a data log: ").arg(path))) << c.name;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(content.Blocks.isEmpty() && content.Note.isEmpty()) << c.name;
    }

    // A file far beyond any log is refused before it is read into memory.
    QFile huge(folder.FilePath(QStringLiteral("huge.txt")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The file is one byte over MaxDataLogFileBytes, and the error names the limit as 256 MB.
    ASSERT_TRUE(huge.resize(MaxDataLogFileBytes + 1)); // sparse: nothing is written
    huge.close();
    TDataLogContent content;
    QString error;
    EXPECT_FALSE(ReadDataLogFile(huge.fileName(), content, error));
    EXPECT_TRUE(error.contains(QStringLiteral("larger than 256 MB"))) << error.toStdString();
}

} // namespace
