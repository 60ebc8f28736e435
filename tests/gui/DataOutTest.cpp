#include "RunFixture.h"

#include "base/Clock.h"
#include "engine/DataLog.h"
#include "sim/VirtualMFC.h"
#include "support/ScopedTimeZone.h"
#include "ui/DataLogTableModel.h"
#include "ui/widgets/LineView.h"
#include "ui/DataLogWindow.h"
#include "ui/DataOut.h"
#include "ui/widgets/RtGraph2D.h"
#include "ui/widgets/RtPointSeries.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>

#include <optional>

namespace {

// What an analysis tool makes of a CSV file: Python's csv module reads it,
// each header row as its fields, each data row as its local time, UTC
// offset and numbers (None for an empty cell).
const char* const ReadCsvInPython = R"(
import csv, datetime, json, sys
rows = []
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        if row[0] == 'Time':
            rows.append({'header': row})
        else:
            t = datetime.datetime.fromisoformat(row[0])
            rows.append({'time': t.strftime('%Y-%m-%d %H:%M:%S'), 'offset': t.utcoffset().total_seconds(),
                         'values': [None if c == '' else float(c) for c in row[1:]]})
json.dump(rows, sys.stdout)
)";

QJsonArray ReadCsvWithPython(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(ReadCsvInPython), path});
    // Generous: Python starts in well under a second.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3: " << python.errorString().toStdString() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The cells of a line of the data table between its "|" separators.
QStringList Cells(const QString& line)
{
    QStringList cells = line.split(QLatin1Char('|'));
    cells.removeLast(); // after the last separator
    for (QString& cell : cells)
        cell = cell.trimmed();
    return cells;
}

// The data table as the window shows it, taken apart with nothing but its
// "|" separators: per header block a header row, then the rows, as Python
// reads them from the CSV. `ports` adds each column's port and name.
QJsonArray ExpectedRows(const QStringList& table, bool ports)
{
    QJsonArray rows;
    for (int i = 0; i < table.size(); ++i) {
        if (table[i].startsWith(QLatin1Char('-'))) {
            const QStringList types = Cells(table[i + 1]), units = Cells(table[i + 2]), gases = Cells(table[i + 3]);
            QJsonArray header{QStringLiteral("Time")};
            for (int c = 1; c < types.size(); ++c) {
                QString name = QStringLiteral("%1 (%2, %3)").arg(types[c], units[c], gases[c]);
                if (ports) {
                    const TDeviceInfo& device = DevicesLocal.at(c - 1);
                    name += u' ' + device.COMPort + (device.NameRole.isEmpty() ? QString() : u' ' + device.NameRole);
                }
                header.append(name);
            }
            rows.append(QJsonObject{{QStringLiteral("header"), header}});
            i += 4;
            continue;
        }
        const QStringList cells = Cells(table[i]);
        QJsonArray values;
        for (int c = 1; c < cells.size(); ++c)
            values.append(cells[c] == QStringLiteral("?") ? QJsonValue() : QJsonValue(cells[c].toDouble()));
        const QDateTime local = QDateTime::fromString(cells[0], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        rows.append(QJsonObject{{QStringLiteral("time"), cells[0]},
                                {QStringLiteral("offset"), double(local.offsetFromUtc())},
                                {QStringLiteral("values"), values}});
    }
    return rows;
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A run of a controller on the virtual rig (COM6) beside the demonstration
// devices: COM6 alone first, with "?" for the others, then COMX configured
// and started too, which begins a second header block.
class DataOutTest : public RunFixture {
protected:
    void BeforeWindow() override
    {
        mfc.SetSerialNumber(QStringLiteral("432389"));
        ASSERT_TRUE(mfc.Start() && mfc.Register(QStringLiteral("COM6")));
        TDeviceInfo controller;
        ASSERT_TRUE(FindKnownDevice(QStringLiteral("432389"), controller));
        controller.COMPort = QStringLiteral("COM6");
        DevicesLocal.prepend(controller);
    }

    void RunTwoBlocks()
    {
        SetProgram(QStringLiteral("COM6"), QStringLiteral("0 40 Step\r\n1 80 Ramp"));
        Configure(QStringLiteral("COM6"), "ComboBoxDeviceFluid", 8);
        prompts.InputAnswers.enqueue(QStringLiteral("run"));
        Click("BitBtn1");
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_FATAL_FAILURE(TickOnReadings(3, {QStringLiteral("COM6")}));
        Configure(QStringLiteral("COMX"), "ComboBoxDeviceFluid", 0);
        Click("BitBtn1");
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_FATAL_FAILURE(TickOnReadings(3, {QStringLiteral("COM6"), QStringLiteral("COMX")}));
        ASSERT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join('\n').toStdString();
        ASSERT_EQ(window->DataLog().DataTable().filter(QRegularExpression(QStringLiteral("^-+\\+"))).size(), 4)
            << "two header blocks";
    }

    QString LogPath() const { return folder.FilePath(QStringLiteral("Logs/run_2026-10-16-09.txt")); }

    // Saves the table and waits until its file holds it.
    void SaveLog()
    {
        window->FlowDataSave(true);
        const QByteArray table = (window->DataLog().DataTable().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
        ASSERT_TRUE(WaitProcessingEvents([&] { return FileBytes(LogPath()) == table; }, 10000));
    }

    TDataLogWindow* OpenLog(const QString& path)
    {
        prompts.FileAnswers.enqueue(path);
        Find<QAction>("OpenDataLog1")->trigger();
        return window->findChild<TDataLogWindow*>();
    }

    // Local times with an offset other than zero, so a missing one shows.
    const ScopedTimeZone berlin{"Europe/Berlin"};
    // The instrument outlives the window: the base tear-down closes it first.
    VirtualMFC mfc;
};

TEST_F(DataOutTest, CsvOfASimulatedRunReadsInPythonWithEveryValueOfTheTable)
{
    ASSERT_NO_FATAL_FAILURE(RunTwoBlocks());
    const QString csv = folder.FilePath(QStringLiteral("run.csv"));
    prompts.FileAnswers.enqueue(csv);
    Find<QAction>("ExportDataTableAsCSV1")->trigger();
    ASSERT_EQ(prompts.FileRequests.size(), 1);
    EXPECT_EQ(prompts.FileRequests[0].FileName, QStringLiteral("run_2026-10-16-09.csv"));
    EXPECT_TRUE(WaitProcessingEvents(
        [&] { return Find<TLineView>("MemoMain")->Text().contains(QStringLiteral("Data table exported: ") + csv); },
        5000));

    const QJsonArray expected = ExpectedRows(window->DataLog().DataTable(), true);
    EXPECT_EQ(expected.size(), 2 + 6);
    EXPECT_EQ(ReadCsvWithPython(csv), expected);
}

TEST_F(DataOutTest, LoggedRunReopensInAWindowOfItsOwnRowForRow)
{
    ASSERT_NO_FATAL_FAILURE(RunTwoBlocks());
    ASSERT_NO_FATAL_FAILURE(SaveLog());
    const QStringList table = window->DataLog().DataTable();
    const int liveSeries = Find<TRtGraph2D>("RtGraph2DMain")->graphCount();

    TDataLogWindow* reopened = OpenLog(LogPath());
    ASSERT_NE(reopened, nullptr) << prompts.Messages.join('\n').toStdString();
    EXPECT_TRUE(reopened->isVisible());
    EXPECT_EQ(Find<TRtGraph2D>("RtGraph2DMain")->graphCount(), liveSeries) << "the live chart is left alone";

    // Every row, value for value, in the window's own table and chart.
    const TDataLogContent& content = reopened->Content();
    ASSERT_EQ(content.Blocks.size(), 2);
    EXPECT_EQ(content.RowCount(), 6);
    QJsonArray reopenedRows;
    for (const TDataLogBlock& block : content.Blocks) {
        QJsonArray header{QStringLiteral("Time")};
        for (const TDataLogColumn& column : block.Columns)
            header.append(QStringLiteral("%1 (%2, %3)").arg(column.Device, column.Unit, column.Gas));
        reopenedRows.append(QJsonObject{{QStringLiteral("header"), header}});
        for (const TDataLogRow& row : block.Rows) {
            QJsonArray values;
            for (const std::optional<double>& value : row.Values)
                values.append(value ? QJsonValue(*value) : QJsonValue());
            reopenedRows.append(QJsonObject{{QStringLiteral("time"), row.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                                            {QStringLiteral("offset"), double(row.Time.offsetFromUtc())},
                                            {QStringLiteral("values"), values}});
        }
    }
    EXPECT_EQ(reopenedRows, ExpectedRows(table, false));
    auto* view = reopened->findChild<QTableView*>(QStringLiteral("TableViewDataLog"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 6 + 1) << "the rows and the second block's header row";
    EXPECT_EQ(reopened->Chart()->findChildren<TRtPointSeries*>(Qt::FindDirectChildrenOnly).size(), 2) << "COM6 and the configured COMX; nothing to draw for the others";

    // Its own export writes the same rows; a file knows no ports or names.
    const QString csv = folder.FilePath(QStringLiteral("reopened.csv"));
    prompts.FileAnswers.enqueue(csv);
    reopened->findChild<QAction*>(QStringLiteral("ExportDataTableAsCSV1"))->trigger();
    EXPECT_EQ(prompts.FileRequests.last().FileName, QStringLiteral("run_2026-10-16-09.csv"));
    EXPECT_EQ(ReadCsvWithPython(csv), ExpectedRows(table, false));
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join('\n').toStdString();
}

// The size of a PDF's page, from its MediaBox.
QSizeF PdfPageSize(const QByteArray& pdf)
{
    static const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])"));
    const QRegularExpressionMatch match = box.match(QString::fromLatin1(pdf));
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

TEST_F(DataOutTest, ChartPicturesNameTheirLogCarryALegendAndAPdfIsAPage)
{
    ASSERT_NO_FATAL_FAILURE(RunTwoBlocks());
    ASSERT_NO_FATAL_FAILURE(SaveLog());
    TDataLogWindow* reopened = OpenLog(LogPath());
    ASSERT_NE(reopened, nullptr);
    struct Case {
        const char* name;
        QWidget* window;
        TRtGraph2D* chart;
        const char* file;
        const char* message; // the failure shown; none when saved
    };
    const Case cases[] = {
        {"live chart as PNG", window.get(), Find<TRtGraph2D>("RtGraph2DMain"), "live.png", nullptr},
        {"live chart as PDF", window.get(), Find<TRtGraph2D>("RtGraph2DMain"), "live.PDF", nullptr},
        {"reopened chart as PNG", reopened, reopened->Chart(), "reopened.png", nullptr},
        {"reopened chart as PDF", reopened, reopened->Chart(), "reopened.pdf", nullptr},
        {"neither PNG nor PDF", window.get(), Find<TRtGraph2D>("RtGraph2DMain"), "live.jpg",
         "Saving the chart failed: A chart is saved as a PNG or a PDF file: name it .png or .pdf."},
        {"folder missing", window.get(), Find<TRtGraph2D>("RtGraph2DMain"), "missing/live.png",
         "Saving the chart failed: Cannot write file"},
    };
    for (const Case& c : cases) {
        prompts.Messages.clear();
        const QString path = folder.FilePath(QString::fromLatin1(c.file));
        prompts.FileAnswers.enqueue(path);
        c.window->findChild<QAction*>(QStringLiteral("SaveChartAs1"))->trigger();
        if (c.message) {
            ASSERT_EQ(prompts.Messages.size(), 1) << c.name;
            EXPECT_TRUE(prompts.Messages[0].startsWith(QString::fromLatin1(c.message))) << c.name;
            EXPECT_FALSE(QFile::exists(path)) << c.name;
            continue;
        }
        EXPECT_TRUE(prompts.Messages.isEmpty()) << c.name;
        const QByteArray bytes = FileBytes(path);
        if (path.endsWith(QStringLiteral(".png"))) {
            const QImage picture = QImage::fromData(bytes, "PNG");
            ASSERT_FALSE(picture.isNull()) << c.name;
            EXPECT_EQ(picture.size(), c.chart->size().expandedTo({960, 600}))
                << c.name << ": room for the title and the legend, however low the chart on screen";
        } else {
            ASSERT_TRUE(bytes.startsWith("%PDF")) << c.name;
            EXPECT_EQ(PdfPageSize(bytes), QSizeF(842, 595)) << c.name << ": an A4 page in landscape";
        }
    }
    EXPECT_FALSE(Find<TRtGraph2D>("RtGraph2DMain")->legend->visible()) << "the live chart is as it was";
    EXPECT_TRUE(ChartTitleText(*Find<TRtGraph2D>("RtGraph2DMain")).isEmpty());
}

// While a picture is taken the chart carries the log's name and date and a
// legend of the curves it shows; afterwards it is as it was.
TEST_F(DataOutTest, ThePictureOfTheLiveChartNamesItsCurves)
{
    ASSERT_NO_FATAL_FAILURE(RunTwoBlocks());
    auto* chart = Find<TRtGraph2D>("RtGraph2DMain");
    const int legendItems = chart->legend->itemCount();
    {
        const TChartPictureDress dress(*chart, QStringLiteral("run_2026-10-16-09.txt, 2026-10-16 09:00"));
        EXPECT_EQ(ChartTitleText(*chart), QStringLiteral("run_2026-10-16-09.txt, 2026-10-16 09:00"));
        EXPECT_TRUE(chart->legend->visible());
        QStringList names;
        for (int i = 0; i < chart->legend->itemCount(); ++i)
            names << qobject_cast<QCPPlottableLegendItem*>(chart->legend->item(i))->plottable()->name();
        // The designer's time mark has no name, a deselected device's program no points.
        names.sort();
        EXPECT_EQ(names, (QStringList{"COM6 (MFC-A) flow", "COMX (MFC) flow", "COMX (MFC) program"}));
    }
    EXPECT_TRUE(ChartTitleText(*chart).isEmpty());
    EXPECT_FALSE(chart->legend->visible());
    EXPECT_EQ(chart->legend->itemCount(), legendItems);

    // "Save chart as..." draws it so dressed.
    const QString path = folder.FilePath(QStringLiteral("live.png"));
    prompts.FileAnswers.enqueue(path);
    Find<QAction>("SaveChartAs1")->trigger();
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    QImage dressed;
    {
        const TChartPictureDress dress(*chart, QStringLiteral("run_2026-10-16-09.txt, ")
                                                   + DaysToDateTime(Now()).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        dressed = chart->toPixmap(picture.width(), picture.height()).toImage();
    }
    EXPECT_TRUE(picture.convertToFormat(QImage::Format_RGB32) == dressed.convertToFormat(QImage::Format_RGB32));
}

// The program's own log of a run taken up again: its file's rows, the
// "Resumed" row, and the rows recorded since (here those of the same run
// again, so their time goes back), as taking up an interrupted run writes it.
TEST_F(DataOutTest, ResumedLogReopensWithTheRunTakenUpAgainDrawnApart)
{
    ASSERT_NO_FATAL_FAILURE(RunTwoBlocks());
    ASSERT_NO_FATAL_FAILURE(SaveLog());
    const QDateTime resumedAt = DaysToDateTime(Now());
    window->DataLog().ContinueLog(LogPath(), ReadDataLogLines(LogPath()) << ResumeMarkerRow(Now()));
    for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(TickOnReadings(3, {QStringLiteral("COM6"), QStringLiteral("COMX")}));
    ASSERT_NO_FATAL_FAILURE(SaveLog());

    TDataLogWindow* reopened = OpenLog(LogPath());
    ASSERT_NE(reopened, nullptr) << prompts.Messages.join('\n').toStdString();
    const TDataLogContent& content = reopened->Content();
    ASSERT_EQ(content.Blocks.size(), 4) << "two blocks before the break, two after";
    EXPECT_EQ(content.Blocks[2].Resumed, resumedAt.addMSecs(-resumedAt.time().msec()));
    EXPECT_EQ(content.Blocks[2].Rows.first().Time, content.Blocks[0].Rows.first().Time);

    // Each line breaks where the run was taken up again: the rows after it
    // are lines of their own, in the colour of the column, named once.
    const QList<TRtPointSeries*> series = reopened->Chart()->findChildren<TRtPointSeries*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(series.size(), 4) << "COM6 and COMX, before and after";
    QMap<QString, QList<QColor>> colours;
    for (const TRtPointSeries* line : series)
        colours[line->Plottable()->name()] << line->LineColor();
    ASSERT_EQ(colours.size(), 2);
    for (const QList<QColor>& same : std::as_const(colours))
        EXPECT_EQ(same, QList<QColor>(2, same.first()));
    EXPECT_EQ(reopened->Chart()->legend->itemCount(), 2);

    auto* view = reopened->findChild<QTableView*>(QStringLiteral("TableViewDataLog"));
    ASSERT_NE(view, nullptr);
    QStringList headerRows;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->model()->index(row, 1).data().toString().contains(QLatin1Char('(')))
            headerRows << view->model()->index(row, 0).data().toString();
    }
    EXPECT_EQ(headerRows, (QStringList{QStringLiteral("Time"),
                                       QStringLiteral("Resumed ") + resumedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                       QStringLiteral("Time")}));
}

// A controller at 0 to 70 beside one at 150 to 200 whose first row had no
// value yet: the flow axis once followed the first alone.
TEST_F(DataOutTest, ReopenedChartFitsEverySeriesAndSaysWhichLogItShows)
{
    TDeviceInfo device;
    device.DevType = dtMFCA;
    QStringList lines = DataTableColumns({device, device});
    const double start = Now();
    for (int i = 0; i <= 10; ++i) {
        lines << DataRowTimeColumn(start + i * 3 / SecondsPerDay) + DataRowValueColumn(7 * i)
                     + DataRowValueColumn(i == 0 ? TEngineTick::NoReading : 150 + 5 * i);
    }
    const QString path = folder.FilePath(QStringLiteral("Logs/flows_2026-10-16-09.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    file.close();

    TDataLogWindow* reopened = OpenLog(path);
    ASSERT_NE(reopened, nullptr) << prompts.Messages.join('\n').toStdString();
    TRtGraph2D* chart = reopened->Chart();
    QCoreApplication::processEvents(); // the chart fits itself once the event loop turns
    EXPECT_LE(chart->YAxis1().Start(), 0);
    EXPECT_GE(chart->YAxis1().Stop(), 200);
    EXPECT_LE(chart->XAxis1().Start(), 0);
    EXPECT_GE(chart->XAxis1().Stop(), 0.5);
    EXPECT_EQ(ChartTitleText(*chart), QStringLiteral("flows_2026-10-16-09.txt, 2026-10-16 09:00 to 2026-10-16 09:00"));
    EXPECT_TRUE(chart->legend->visible());
    EXPECT_EQ(chart->legend->itemCount(), 2);
}

TEST_F(DataOutTest, WhatCannotBeTakenOutIsSaidAndOpensNothing)
{
    Find<QAction>("ExportDataTableAsCSV1")->trigger();
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("The data table holds no rows yet.")});
    EXPECT_TRUE(prompts.FileRequests.isEmpty()) << "no file asked for";

    prompts.Messages.clear();
    Find<QAction>("OpenDataLog1")->trigger(); // cancelled
    const QString notALog = folder.FilePath(QStringLiteral("notes.txt"));
    QFile notes(notALog);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Dear operator,\r\nthe rig is ready.\r\n");
    notes.close();
    EXPECT_EQ(OpenLog(notALog), nullptr);
    ASSERT_EQ(prompts.Messages.size(), 1);
    EXPECT_EQ(prompts.Messages[0],
              QStringLiteral("Cannot open \"%1\" as a data log: line 1 is neither part of a header block nor a data row.")
                  .arg(QDir::toNativeSeparators(notALog)));
    EXPECT_EQ(prompts.FileRequests[0].InitialDir, folder.FilePath(QStringLiteral("Logs")));
}

} // namespace
