/*
 * Drives the window's segment-program features through WindowFixture: the segment list, saving and
 * loading programs from its context menu, the merged table in MemoSegments, and a run of the
 * largest program a file may hold. Each test queues its answers in prompts (file names, yes/no,
 * input) before the action that asks for them. It then reads back what the window reported through
 * prompts' Messages, Questions and FileRequests. Focus picks the device whose program the list
 * shows, and SetProgram replaces a device's program text.
 */
#include "WindowFixture.h"

#include "base/ProgramFolder.h"
#include "ui/widgets/RtPointSeries.h"
#include "ui/widgets/LineView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

namespace {

using SegmentProgramsTest = WindowFixture;

// Flattens each top-level row into its column texts joined by '|', so a row with an empty Note
// column ends in a bar, as in "0|0|Step|"; child items are not read.
QStringList Rows(const QTreeWidget* list)
{
    QStringList rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(r)->text(c);
        rows << cells.join(u'|');
    }
    return rows;
}

TEST_F(SegmentProgramsTest, SegmentListShowsTheExampleUntilADeviceIsShown)
{
    auto* list = Find<QTreeWidget>("ListViewSegmentProgram");
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Time, m"));
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("Note"));
    // Before any device is focused, the list holds five example rows.
    EXPECT_EQ(Rows(list), QStringList({"0|0|Step|", "10|0.7525|Step|", "30|65|Ramp|", "60|100|Step|", "65|0|Step|"}));

    Focus(QStringLiteral("COMY"));
    TDeviceInfo device = Device(QStringLiteral("COMY"));
    // Refreshing details for the focused device refills the list from COMY's program, which has
    // six rows.
    window->DeviceDetailsUI(device);
    EXPECT_EQ(Rows(list).at(1), QStringLiteral("2.5|100|Step|Some random comment"));
    EXPECT_EQ(list->topLevelItemCount(), 6);
    EXPECT_NE(window->SegmentSeries(device.COMPort), nullptr); // its program is drawn

    // A device that is not the focused one leaves the list alone.
    TDeviceInfo other = Device(QStringLiteral("COMX"));
    window->DeviceDetailsUI(other);
    EXPECT_EQ(Rows(list).at(1), QStringLiteral("2.5|100|Step|Some random comment"));
}

TEST_F(SegmentProgramsTest, SaveAndLoadThroughTheContextMenuGiveTheSameProgram)
{
    const QString program = QStringLiteral("0 10 Step\r\n5 20 Ramp Warm_up");
    SetProgram(QStringLiteral("COMX"), program);
    Focus(QStringLiteral("COMX"));
    const QString file = folder.FilePath(QStringLiteral("saved.txt"));

    // The queued file name answers the save dialog, which is recorded as a FileDialogRequest with
    // its filter, default extension, folder and suggested name.
    prompts.FileAnswers.enqueue(file);
    Find<QAction>("LoadSegmentProgram2")->trigger(); // captioned "Save Segment Program As"
    ASSERT_EQ(prompts.FileRequests.size(), 1);
    const FileDialogRequest& save = prompts.FileRequests.first();
    EXPECT_EQ(save.Filter, QStringLiteral("Text files (*.txt)|*.TXT"));
    EXPECT_EQ(save.DefaultExt, QStringLiteral("txt"));
    EXPECT_EQ(save.InitialDir, folder.FilePath(QStringLiteral("Segment Programs")));
    // The suggested name is a time stamp followed by the port and the device kind.
    EXPECT_EQ(save.FileName, QStringLiteral("2026-10-16 09-00 COMX MFC.txt"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file ends with CRLF after the last line, though the program text has none.
    EXPECT_EQ(saved.readAll(), QByteArray("0 10 Step\r\n5 20 Ramp Warm_up\r\n"));

    SetProgram(QStringLiteral("COMX"), QStringLiteral("1 1 Step"));
    prompts.FileAnswers.enqueue(file);
    Find<QAction>("SaveSegmentProgramAs1")->trigger(); // captioned "Load Segment Program"
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, program);
    // The loaded program equals the saved text, and the list shows the note's underscore as a
    // space ("Warm_up" becomes "Warm up").
    EXPECT_EQ(Rows(Find<QTreeWidget>("ListViewSegmentProgram")),
              QStringList({"0|10|Step|", "5|20|Ramp|Warm up"}));
    const TRtPointSeries* series = window->SegmentSeries(QStringLiteral("COMX"));
    ASSERT_NE(series, nullptr); // redrawn from the loaded program
    EXPECT_EQ(series->XValues(), QVector<double>({0, 0, 0, 5, 5.05}));
    EXPECT_TRUE(prompts.Messages.isEmpty());
}

TEST_F(SegmentProgramsTest, LoadingAnInvalidFileKeepsTheProgramAndSaysSo)
{
    const QString file = folder.FilePath(QStringLiteral("tab.txt"));
    QFile tabbed(file);
    ASSERT_TRUE(tabbed.open(QIODevice::WriteOnly));
    // The second line separates its fields with a tab, which makes the whole file invalid.
    tabbed.write("0 10 Step\r\n5\t20 Ramp\r\n");
    tabbed.close();
    Focus(QStringLiteral("COMX"));
    const QString before = Device(QStringLiteral("COMX")).SegmentProgram;

    prompts.FileAnswers.enqueue(file);
    window->LoadSegmentProgram2Click();
    EXPECT_EQ(prompts.Messages, QStringList({QStringLiteral("Invalid character: \t")}));
    QCoreApplication::processEvents(); // lines are shown once the event loop turns
    EXPECT_TRUE(Find<TLineView>("MemoMain")->Text().endsWith(QStringLiteral(" Invalid segment program")));
    // The refused file leaves the device's program as it was before the load.
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, before);

    prompts.FileAnswers.enqueue(folder.FilePath(QStringLiteral("missing.txt")));
    window->LoadSegmentProgram2Click();
    ASSERT_EQ(prompts.Messages.size(), 2); // an unreadable file is reported too
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, before);
}

TEST_F(SegmentProgramsTest, LoadingRefusesTimesThatDecreaseAndAsksBeforeAnEmptyProgram)
{
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return void and cannot appear
    // in a lambda that returns the path.
    const auto write = [this](const char* name, const QByteArray& bytes) {
        const QString file = folder.FilePath(QString::fromLatin1(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    };
    const QString before = QStringLiteral("0 10 Step\r\n5 20 Ramp");
    SetProgram(QStringLiteral("COMX"), before);
    Focus(QStringLiteral("COMX"));
    auto* list = Find<QTreeWidget>("ListViewSegmentProgram");

    prompts.FileAnswers.enqueue(write("backwards.txt", "10 0 Step\r\n5 50 Step\r\n2 0 Step\r\n"));
    window->LoadSegmentProgram2Click();
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Program times must not decrease (line 2).")});
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, before);
    EXPECT_EQ(list->topLevelItemCount(), 2) << "the list still shows the device's program";

    // Equal times (5 then 5) are accepted: only a decrease is refused.
    prompts.FileAnswers.enqueue(write("equal.txt", "0 10 Step\r\n5 50 Step\r\n5 60 Step\r\n"));
    window->LoadSegmentProgram2Click();
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, QStringLiteral("0 10 Step\r\n5 50 Step\r\n5 60 Step"));
    EXPECT_EQ(list->topLevelItemCount(), 3);

    // An empty file is not an error; the window asks first and loads nothing when declined.
    const QString empty = write("empty.txt", "");
    prompts.FileAnswers.enqueue(empty);
    prompts.YesNoAnswers.enqueue(false);
    window->LoadSegmentProgram2Click();
    EXPECT_EQ(prompts.Questions, QStringList{QStringLiteral("Load an empty program? The device will hold 0 %.")});
    EXPECT_EQ(list->topLevelItemCount(), 3) << "declined: the program stays";

    prompts.FileAnswers.enqueue(empty);
    prompts.YesNoAnswers.enqueue(true);
    window->LoadSegmentProgram2Click();
    EXPECT_TRUE(Device(QStringLiteral("COMX")).SegmentProgram.isEmpty());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // Only the decreasing-times message was shown; the empty file produced a question, not a
    // message.
    EXPECT_EQ(prompts.Messages.size(), 1);
}

TEST_F(SegmentProgramsTest, FileDialogsOpenInTheSegmentProgramsFolderBesideTheProgram)
{
    // The program's folder is not the folder it was started from, and has no
    // "Segment Programs" yet.
    const QString programFolder = folder.FilePath(QStringLiteral("installed"));
    // Creates only the program folder itself; the "Segment Programs" folder inside it must come
    // from the window.
    ASSERT_TRUE(QDir().mkpath(programFolder));
    SetProgramFolder(programFolder);
    Focus(QStringLiteral("COMX"));

    // No file answers are queued, so both dialogs are just recorded.
    window->LoadSegmentProgram2Click();
    window->SaveSegmentProgramAs1Click();
    ASSERT_EQ(prompts.FileRequests.size(), 2);
    for (const FileDialogRequest& request : std::as_const(prompts.FileRequests)) {
        EXPECT_EQ(request.InitialDir, QDir(programFolder).filePath(QStringLiteral("Segment Programs")));
        EXPECT_TRUE(QFileInfo(request.InitialDir).isDir()) << "a dialog opens in a folder only when it exists";
    }
}

TEST_F(SegmentProgramsTest, FailedSaveIsReportedAndNothingHappensWithoutAFocusedDevice)
{
    // No device is focused, so neither action opens a dialog.
    window->SaveSegmentProgramAs1Click();
    window->LoadSegmentProgram2Click();
    EXPECT_TRUE(prompts.FileRequests.isEmpty()); // no device focused: no dialog

    Focus(QStringLiteral("COMX"));
    // The parent folder does not exist, so writing the file fails and a message naming it is
    // shown.
    prompts.FileAnswers.enqueue(folder.FilePath(QStringLiteral("no such folder/program.txt")));
    window->SaveSegmentProgramAs1Click();
    ASSERT_EQ(prompts.Messages.size(), 1);
    EXPECT_TRUE(prompts.Messages.first().contains(QStringLiteral("program.txt"))) << prompts.Messages.first().toStdString();
}

TEST_F(SegmentProgramsTest, RightButtonOpensTheContextMenu)
{
    auto* list = Find<QTreeWidget>("ListViewSegmentProgram");
    Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* menu = Find<QMenu>("PopupMenuSegment");
    // The click point is the centre of the list's viewport, in viewport coordinates.
    const QPoint inside = list->viewport()->rect().center();

    // A left click must not open the menu.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_FALSE(menu->isVisible());
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, inside);
    EXPECT_TRUE(menu->isVisible());
    // It opens to the left of the pointer.
    EXPECT_LE(menu->geometry().right(), list->viewport()->mapToGlobal(inside).x());
    menu->hide();
}

TEST_F(SegmentProgramsTest, TableShowsSelectedDevicesOnly)
{
    auto* table = Find<QPlainTextEdit>("MemoSegments");
    // With no device selected, merging leaves the table empty.
    window->MergeSegments();
    EXPECT_TRUE(table->toPlainText().isEmpty()); // nothing selected: nothing shown

    SetProgram(QStringLiteral("COMX"), QStringLiteral("90 40 Step"));
    Focus(QStringLiteral("COMX"));
    // The hour view shows the time column in hours: 90 minutes appears as 1.500 h and as "1h 30m",
    // with the setpoint 40 under the COMX MFC column.
    window->Hour1Click();
    EXPECT_EQ(table->toPlainText(), QStringLiteral(" Segment programs \n"
                                                   "=============================================\n"
                                                   "  Time,h |            Time |       COMX MFC | \n"
                                                   "---------+-----------------+-Setpoint--Type-+-\n"
                                                   "   1.500 |          1h 30m |       40  Step | \n\n"));

    // Clearing the selection empties the table on its next refresh.
    Devices()->clearSelection();
    window->MemoSegmentsUpdate();
    EXPECT_TRUE(table->toPlainText().isEmpty());
}

TEST_F(SegmentProgramsTest, RefreshKeepsTheOperatorsSelectionAndScrollPosition)
{
    QStringList lines;
    // Eighty one-minute lines make a table long enough to scroll; minute % 100 equals minute here,
    // so each setpoint matches its time.
    for (int minute = 0; minute < 80; ++minute)
        lines << QStringLiteral("%1 %2 Step").arg(minute).arg(minute % 100);
    SetProgram(QStringLiteral("COMX"), lines.join(QStringLiteral("\r\n")));
    Focus(QStringLiteral("COMX"));
    window->ShowTable1Click(Find<QAction>("ShowSegmentProgram1"));
    window->MemoSegmentsUpdate();

    auto* table = Find<QPlainTextEdit>("MemoSegments");
    QTextCursor selection(table->document());
    // Selects characters 300 to 320, with the anchor at 300 and the cursor at 320.
    selection.setPosition(300);
    selection.setPosition(320, QTextCursor::KeepAnchor);
    table->setTextCursor(selection);
    table->verticalScrollBar()->setValue(30);

    // Adds one more row and refreshes; the selection and the scroll position must come back
    // unchanged.
    SetProgram(QStringLiteral("COMX"), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n90 5 Ramp"));
    window->MemoSegmentsUpdate();
    EXPECT_TRUE(table->toPlainText().contains(QStringLiteral("5  Ramp")));
    EXPECT_EQ(table->textCursor().anchor(), 300);
    EXPECT_EQ(table->textCursor().position(), 320);
    EXPECT_EQ(table->verticalScrollBar()->value(), 30);
}

// The largest program a file may hold, a new minute on every line (about
// 70 000 lines), is loaded, listed, drawn, tabled, run and closed without the
// window freezing: nothing of it may grow faster than the program. The bound
// is loose: it catches a freeze of minutes, not a slow build.
TEST_F(SegmentProgramsTest, TheLargestProgramLoadsDrawsRunsAndClosesWithoutAFreeze)
{
    // Appends lines until the next one would pass 1 000 000 bytes, so `lines` is the number of
    // lines in the file and the file never exceeds that size; setpoints cycle from 0 to 100
    // through % 101.
    QByteArray bytes;
    int lines = 0;
    for (;; ++lines) {
        const QByteArray line = QByteArray::number(lines) + ' ' + QByteArray::number(lines % 101) + " Ramp\r\n";
        if (bytes.size() + line.size() > 1000000)
            break;
        bytes += line;
    }
    const QString file = folder.FilePath(QStringLiteral("largest.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();

    QElapsedTimer elapsed;
    elapsed.start();
    Focus(QStringLiteral("COMX"));
    ChooseFluid("ComboBoxDeviceFluid", 8);
    QTest::mouseClick(Find<QPushButton>("BitBtn6"), Qt::LeftButton);
    prompts.FileAnswers.enqueue(file);
    window->LoadSegmentProgram2Click();
    Find<QAction>("ShowSegmentProgram1")->trigger();
    // Grabbing renders the whole window, so painting the list and the series counts toward the
    // timed span.
    window->grab();
    prompts.InputAnswers.enqueue(QStringLiteral("largest"));
    QTest::mouseClick(Find<QPushButton>("BitBtn1"), Qt::LeftButton);
    // Five engine ticks, each one second of fixture clock apart, with events processed after each
    // so the display keeps up.
    for (int tick = 0; tick < 5; ++tick) {
        clock.AdvanceSeconds(1);
        window->TimerEngineTimer();
        QCoreApplication::processEvents();
    }
    window->grab();
    const QString table = Find<QPlainTextEdit>("MemoSegments")->toPlainText();
    window->close();
    // The bound is 120 000 ms, two minutes, measured from focusing the device to closing the
    // window.
    EXPECT_LT(elapsed.elapsed(), 120000);

    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();
    EXPECT_EQ(Find<QTreeWidget>("ListViewSegmentProgram")->topLevelItemCount(), lines);
    // Each program point gives one table row containing "Ramp | ".
    EXPECT_EQ(table.count(QStringLiteral("Ramp | ")), lines) << "a row per point";
}

} // namespace
