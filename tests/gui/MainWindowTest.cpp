/*
 * Drives the main window through its fixture to check what it shows at start-up, how its tabs and
 * menus are laid out, and how its handlers change the graph axis, the data area, the series, the
 * status-bar lamps, the message log and the data log file. Widgets are reached by object name
 * through Find. Handlers such as Hour1Click or ShowTable1Click are called directly, or menu
 * actions are triggered so that Qt's own check toggling runs first. The fixture's clock and prompt
 * queue supply the time and the dialog answers, so the expected times, file names and texts follow
 * from what each test sets there.
 */
#include "WindowFixture.h"

#include "ui/widgets/LineView.h"
#include "ui/widgets/RtGraph2D.h"
#include "ui/widgets/RtPointSeries.h"
#include "ui/widgets/hhALed.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

namespace {

using MainWindowTest = WindowFixture;

TEST_F(MainWindowTest, StartsUpWithCaptionFirstPageMinutesAndTheDemonstrationDevices)
{
    // Start-up state: caption, minimum width, the Configure page in front, and minutes as the time
    // unit with factor 1, so both unit-bearing captions end in m.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarvo 2026-10-16"));
    EXPECT_EQ(window->minimumWidth(), 691);
    EXPECT_EQ(Find<QTabWidget>("PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheetConfigure"));
    EXPECT_TRUE(Find<QAction>("Minute1")->isChecked());
    EXPECT_FALSE(Find<QAction>("Hour1")->isChecked());
    EXPECT_FALSE(Find<QAction>("Day1")->isChecked());
    EXPECT_EQ(window->TimeUnitFactor(), 1.0);
    EXPECT_EQ(Find<TRtGraph2D>("RtGraph2DMain")->XAxis1().Caption(), QStringLiteral("Time, m"));
    EXPECT_EQ(Find<QLabel>("LabelSegmentStartTime")->text(), QStringLiteral("Start time, m"));
    // No data log has been chosen yet.
    EXPECT_EQ(Find<QAction>("LogFile1")->text(), QStringLiteral("Data log file: <not set>"));
    // Both folders are looked up relative to the current directory, so start-up must have created
    // them there.
    EXPECT_TRUE(QDir(QStringLiteral("Segment Programs")).exists());
    EXPECT_TRUE(QDir(QStringLiteral("Logs")).exists());

    QTreeWidget* devices = Devices();
    const QStringList columns = {"COM port", "State", "Instrument", "Device", "Name or role"};
    // The column count is asserted first so the loop never asks the header for a column that does
    // not exist.
    ASSERT_EQ(devices->columnCount(), columns.size());
    for (int c = 0; c < columns.size(); ++c)
        EXPECT_EQ(devices->headerItem()->text(c), columns.at(c));
    // Exactly the two simulated devices, in port order, both still in the Unknown state.
    ASSERT_EQ(devices->topLevelItemCount(), 2);
    const QStringList rows[] = {{"COMX", "Unknown", "Simulated", "MFC", "Virtual Demo"},
                                {"COMY", "Unknown", "Simulated", "MFC", "Virtual Demo"}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < columns.size(); ++c)
            EXPECT_EQ(devices->topLevelItem(r)->text(c), rows[r].at(c)) << r << "," << c;
    }

    // The data area shows the graph; the two tables wait hidden.
    EXPECT_TRUE(Find<TRtGraph2D>("RtGraph2DMain")->isVisible());
    // isHidden reflects the widget's own hide flag, so it holds whether or not the parent is
    // showing.
    EXPECT_TRUE(Find<QPlainTextEdit>("MemoSegments")->isHidden());
    EXPECT_TRUE(Find<TLineView>("MemoData")->isHidden());
}

TEST_F(MainWindowTest, LayoutHasItsNamedPanelsAndPagesInOrder)
{
    // Each name must resolve to a widget of the given type; the results of the lookups are not
    // checked further.
    for (const char* name : {"PanelData", "PanelBottomMemo", "PanelHelp", "PanelStatusBar", "PanelSelectDevice",
                             "PanelActions", "MemoMain", "DzHTMLTextTips", "ListViewSegmentProgram"})
        Find<QWidget>(name);
    for (const char* name : {"SplitterTop", "SplitterBottom", "SplitterVertical"})
        Find<QSplitter>(name);

    // Each pair holds a page's object name and its tab text, in tab order; every tab must also
    // carry an icon.
    const QStringList pages[] = {{"TabSheetConfigure", "Configure"},   {"TabSheetSegment", "Design segments"},
                                 {"TabSheetDirectControl", "Direct control"}, {"TabSheetMixtures", "Mixtures"},
                                 {"TabSheetTools", "Tools"},           {"TabSheet1", "Designer"}};
    QTabWidget* tabs = Find<QTabWidget>("PageControl1");
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tabs->widget(i)->objectName(), pages[i].at(0));
        EXPECT_EQ(tabs->tabText(i), pages[i].at(1));
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
    }
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsChecksAndHeadings)
{
    // One State sets four expectations at once: Separator means isSeparator, Disabled means not
    // enabled, Checked and Unchecked mean checkable, and only Checked means checked; Plain is
    // enabled, not checkable and not a separator.
    enum State { Plain, Checked, Unchecked, Disabled, Separator };
    struct Item {
        const char* menu;
        const char* name;
        const char* caption;
        State state;
    };
    // Items are listed in on-screen order within each menu. In Qt captions, && shows as a single
    // ampersand.
    const Item items[] = {
        {"File1", "LogFile1", "Data log file: <not set>", Plain},
        {"File1", "Savesoftwarestate1", "Save software state", Plain},
        {"File1", "Loadsoftwarestate1", "Load software state", Plain},
        {"File1", "N1", "", Separator},
        {"File1", "OpenDataLog1", "Open data log...", Plain},
        {"File1", "ExportDataTableAsCSV1", "Export data table as CSV...", Plain},
        {"File1", "SaveChartAs1", "Save chart as...", Plain},
        {"imeUnit1", "Minute1", "Minute", Checked},
        {"imeUnit1", "Hour1", "Hour", Unchecked},
        {"imeUnit1", "Day1", "Day", Unchecked},
        {"Graph1", "ShowTable1", "Show Graph", Checked},
        {"Graph1", "ShowSegmentProgram1", "Show Segment Program Table", Unchecked},
        {"Graph1", "ShowData1", "Show Data Table", Unchecked},
        {"Graph1", "N2", "", Separator},
        {"Graph1", "Graph2", "Graph", Disabled},
        {"Graph1", "ShowSegmentPrograms1", "Show Segment Programs", Checked},
        {"Graph1", "Showachievedflows1", "Show Device Flows", Checked},
        {"Graph1", "Cleargraphdiscarddata1", "Clear Graph && Remove Data", Plain},
        {"Graph1", "N3", "", Separator},
        {"Graph1", "DataTable1", "Data Table", Disabled},
        {"Graph1", "Autoscrolltolastline1", "Auto-scroll to last line", Checked},
        {"Devices1", "Searchdevices1", "Search Devices", Plain},
        {"Devices1", "Resetsoftware1", "Reset Devices", Plain},
        {"PopupMenuSegment", "SaveSegmentProgramAs1", "Load Segment Program", Plain},
        {"PopupMenuSegment", "LoadSegmentProgram2", "Save Segment Program As", Plain},
    };
    // Counts the items already compared for each menu, so each item is matched with the action at
    // that position; for example, Hour1 is the second item listed under imeUnit1 and must be
    // actions().at(1).
    QMap<QString, int> position;
    for (const Item& item : items) {
        QMenu* menu = Find<QMenu>(item.menu);
        ASSERT_NE(menu, nullptr);
        const int index = position[item.menu]++;
        // Fails instead of reading past the end when the menu holds fewer actions than are listed
        // for it.
        ASSERT_LT(index, menu->actions().size()) << item.name;
        const QAction* action = menu->actions().at(index);
        EXPECT_EQ(action->objectName(), QString::fromLatin1(item.name));
        EXPECT_EQ(action->text(), QString::fromLatin1(item.caption)) << item.name;
        EXPECT_EQ(action->isSeparator(), item.state == Separator) << item.name;
        EXPECT_EQ(action->isEnabled(), item.state != Disabled) << item.name;
        EXPECT_EQ(action->isChecked(), item.state == Checked) << item.name;
        EXPECT_EQ(action->isCheckable(), item.state == Checked || item.state == Unchecked) << item.name;
    }
    QStringList titles;
    // Top-level titles come from the menu bar's actions in bar order; the time-unit menu's title
    // is not among them and is checked separately.
    for (QAction* menu : Find<QMenuBar>("MainMenu1")->actions())
        titles << menu->text();
    EXPECT_EQ(titles, QStringList({"File", "Preferences", "Data", "Devices"}));
    EXPECT_EQ(Find<QMenu>("imeUnit1")->title(), QStringLiteral("Time Unit"));
}

TEST_F(MainWindowTest, TimeUnitConvertsTheAxisEndAndExtendsItByTenMinutes)
{
    TRtGraph2D* graph = Find<TRtGraph2D>("RtGraph2DMain");
    // The axis runs from 1 to 120 minutes; each unit change converts the end and then adds ten
    // minutes expressed in the new unit.
    graph->XAxis1().SetRange(1, 120);

    // 120 min is 2 h, and ten minutes is 1/6 h, giving 2 + 1/6.
    window->Hour1Click();
    EXPECT_EQ(graph->XAxis1().Caption(), QStringLiteral("Time, h"));
    EXPECT_EQ(Find<QLabel>("LabelSegmentStartTime")->text(), QStringLiteral("Start time, h"));
    EXPECT_DOUBLE_EQ(graph->XAxis1().Stop(), 2.0 + 1.0 / 6.0);
    EXPECT_TRUE(Find<QAction>("Hour1")->isChecked());
    EXPECT_FALSE(Find<QAction>("Minute1")->isChecked());
    EXPECT_EQ(window->TimeUnitFactor(), 60.0);

    // From 2 + 1/6 h, which is 130 min, to days: 130/1440, plus ten minutes as 10/1440.
    window->Day1Click();
    EXPECT_EQ(window->TimeUnitSuffix(), QStringLiteral("d"));
    EXPECT_DOUBLE_EQ(graph->XAxis1().Stop(), 130.0 / 1440 + 10.0 / 1440);
    // The start of 1 min converts to 1/1440 d.
    EXPECT_DOUBLE_EQ(graph->XAxis1().Start(), 1.0 / 1440); // the start moves along, or it would pass the end

    // Back to minutes: 140 min plus ten gives 150.
    window->Minute1Click();
    EXPECT_DOUBLE_EQ(graph->XAxis1().Stop(), 150);
    window->Minute1Click(); // already minutes: still ten more
    EXPECT_DOUBLE_EQ(graph->XAxis1().Stop(), 160);

    // The end still grows, from 160 to 170.
    window->SetTimeUnit(QStringLiteral("WEEK")); // unknown: unit stays, the axis still grows
    EXPECT_EQ(window->TimeUnitFactor(), 1.0);
    EXPECT_TRUE(Find<QAction>("Minute1")->isChecked());
    EXPECT_EQ(graph->XAxis1().Caption(), QStringLiteral("Time, m"));
    EXPECT_DOUBLE_EQ(graph->XAxis1().Stop(), 170);
}

TEST_F(MainWindowTest, DataAreaShowsExactlyTheChosenView)
{
    auto* graphItem = Find<QAction>("ShowTable1");
    auto* tableItem = Find<QAction>("ShowSegmentProgram1");
    auto* dataItem = Find<QAction>("ShowData1");
    // views and items share their indices: 0 is the graph, 1 the segment program table and 2 the
    // data table.
    QWidget* views[] = {Find<QWidget>("RtGraph2DMain"), Find<QWidget>("MemoSegments"), Find<QWidget>("MemoData")};
    QAction* items[] = {graphItem, tableItem, dataItem};

    struct Step {
        QAction* sender;
        int shown; // index into views and items
    };
    // Each step names the sender and the one index whose view must then be the only visible one
    // and whose item the only checked one.
    const Step steps[] = {
        {dataItem, 2}, {dataItem, 2}, // choosing it again changes nothing
        {Find<QAction>("ShowSegmentPrograms1"), 2}, // not one of the three: nothing changes
        {tableItem, 1}, {graphItem, 0},
    };
    for (const Step& step : steps) {
        // Called directly, so Qt has toggled no check mark beforehand; the handler alone sets all
        // three.
        window->ShowTable1Click(step.sender);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(views[i]->isVisible(), i == step.shown) << step.sender->objectName().toStdString() << i;
            EXPECT_EQ(items[i]->isChecked(), i == step.shown) << step.sender->objectName().toStdString() << i;
        }
    }

    // Through the menu, where Qt moves the check mark before the handler runs.
    dataItem->trigger();
    EXPECT_TRUE(views[2]->isVisible());
    // The second trigger unchecks dataItem before the handler runs, so the handler has to check it
    // again and keep the data table shown.
    dataItem->trigger();
    EXPECT_TRUE(dataItem->isChecked());
    EXPECT_TRUE(views[2]->isVisible());
}

TEST_F(MainWindowTest, ShowSegmentProgramsHidesTheSeriesAndEmptiesTheTable)
{
    // Both ports go through DeviceDetailsUI and every row is selected before the table is filled,
    // so filled holds the text to compare with once the series are shown again.
    for (const QString port : {"COMX", "COMY"}) {
        TDeviceInfo device = Device(port);
        window->DeviceDetailsUI(device);
    }
    Devices()->selectAll();
    window->MemoSegmentsUpdate();
    auto* table = Find<QPlainTextEdit>("MemoSegments");
    const QString filled = table->toPlainText();
    ASSERT_TRUE(filled.startsWith(QStringLiteral(" Segment programs \n"))) << filled.toStdString();

    // Called directly, it turns the item off, hides the series of both ports and empties the
    // table.
    window->ShowSegmentPrograms1Click();
    EXPECT_FALSE(Find<QAction>("ShowSegmentPrograms1")->isChecked());
    for (const QString port : {"COMX", "COMY"}) {
        ASSERT_NE(window->SegmentSeries(port), nullptr);
        EXPECT_FALSE(window->SegmentSeries(port)->Visible());
    }
    EXPECT_TRUE(table->toPlainText().isEmpty());

    // trigger lets Qt check the action before the handler runs; the series show again and the
    // table's text comes back equal to filled.
    Find<QAction>("ShowSegmentPrograms1")->trigger(); // the menu's way back
    EXPECT_TRUE(Find<QAction>("ShowSegmentPrograms1")->isChecked());
    EXPECT_TRUE(window->SegmentSeries(QStringLiteral("COMY"))->Visible());
    EXPECT_EQ(table->toPlainText(), filled);
}

TEST_F(MainWindowTest, ShowDeviceFlowsHidesTheFlowSeries)
{
    TDeviceInfo device = Device(QStringLiteral("COMX"));
    // Creates the flow series that COMX's lookup returns below.
    window->FlowSerie(device, 1, 50, false);
    TRtPointSeries* flow = window->FlowSeries(QStringLiteral("COMX"));
    ASSERT_NE(flow, nullptr);

    // The first call hides the series and the second shows it again, so the handler toggles.
    window->Showachievedflows1Click();
    EXPECT_FALSE(flow->Visible());
    // A device whose flow series is made while flows are hidden does not pop up.
    window->FlowSerie(Device(QStringLiteral("COMY")), 1, 50, false);
    EXPECT_FALSE(window->FlowSeries(QStringLiteral("COMY"))->Visible());

    window->Showachievedflows1Click();
    EXPECT_TRUE(flow->Visible());
}

TEST_F(MainWindowTest, LampsLineUpEighteenScaledPixelsApart)
{
    // All positions and sizes scale by the integer DPI factor s, which is at least 1.
    const int s = window->GetDPIScaling();
    ASSERT_GE(s, 1);
    ThhALed* engine = window->EngineLed();
    ASSERT_NE(engine, nullptr);
    // The engine lamp sits at x 0, 2 s down.
    EXPECT_EQ(engine->pos(), QPoint(0, 2 * s));

    // Each thread lamp goes 18 s further right: the first at 18 s and the third at 3 × 18 = 54 s.
    // At 16 s square, this leaves 2 s between lamps.
    ThhALed* first = window->AddLedForThread();
    window->AddLedForThread();
    ThhALed* third = window->AddLedForThread();
    EXPECT_EQ(first->pos(), QPoint(18 * s, 2 * s));
    EXPECT_EQ(third->pos(), QPoint(54 * s, 2 * s));
    EXPECT_EQ(third->size(), QSize(16 * s, 16 * s));
    EXPECT_EQ(third->parentWidget()->objectName(), QStringLiteral("PanelStatusBar"));
    EXPECT_EQ(third->LEDStyle(), ThhALed::LEDSqLarge);
    EXPECT_FALSE(third->Bordered());
    EXPECT_FALSE(third->Blink());
    EXPECT_EQ(third->FalseColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(third->TrueColor(), QColor(0x00, 0xFF, 0x00));
    EXPECT_TRUE(third->isVisible());
}

TEST_F(MainWindowTest, MessageLogLinesCarryTheTimeWithMilliseconds)
{
    auto* log = Find<TLineView>("MemoMain");
    // The clock is set as a day count plus a fraction of a day. The fraction is 9 h 5 min 3.007 s,
    // which the log prints as 09:05:03:007, with a colon before the milliseconds.
    clock.Set(46311.0 + (9 * 3600 + 5 * 60 + 3.007) / SecondsPerDay);
    window->MM(QStringLiteral("first"));
    // One second later keeps the milliseconds: 09:05:04:007.
    clock.AdvanceSeconds(1);
    window->MM(QStringLiteral("second"));
    QCoreApplication::processEvents(); // lines are shown once the event loop turns
    EXPECT_EQ(log->Text(), QStringLiteral("09:05:03:007 first\n09:05:04:007 second"));
}

TEST_F(MainWindowTest, MessageLogFollowsItsLastLine)
{
    auto* log = Find<TLineView>("MemoMain");
    for (int i = 0; i < 200; ++i)
        window->MM(QString::number(i));
    EXPECT_TRUE(log->Text().isEmpty()) << "lines are shown together, once the event loop turns";
    QCoreApplication::processEvents();
    // After one turn of the event loop all 200 lines show and the view sits at its bottom; a
    // maximum above 0 proves there was something to scroll.
    EXPECT_EQ(log->LineCount(), 200);
    EXPECT_GT(log->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
}

TEST_F(MainWindowTest, DataTableFollowsItsLastLineOnlyWithAutoScroll)
{
    auto* data = Find<TLineView>("MemoData");
    // The data table is made the shown view before rows come in.
    window->ShowTable1Click(Find<QAction>("ShowData1"));
    const auto tick = [this] {
        // At 3.5 s per tick, each tick passes the 3 s period, so the 60 ticks fill more rows than
        // the view holds.
        clock.AdvanceSeconds(3.5); // a data row is due every 3 s
        window->TimerEngineTimer();
    };
    for (int i = 0; i < 60; ++i)
        tick();
    QScrollBar* bar = data->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Turns auto-scroll off; the bar is then put at the end by hand.
    window->Autoscrolltolastline1Click();
    EXPECT_FALSE(Find<QAction>("Autoscrolltolastline1")->isChecked());
    bar->setValue(bar->maximum()); // the operator looks at the end
    const int looking = bar->value();
    // The new rows raise the maximum. qWaitFor turns the event loop until that shows, and the
    // value must then still be the one kept before.
    for (int i = 0; i < 10; ++i)
        tick();
    // Once the view has placed the new rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() < bar->maximum(); }))
        << bar->value() << " of " << bar->maximum();
    EXPECT_EQ(bar->value(), looking);
}

TEST_F(MainWindowTest, DataLogFileIsChosenFromTheMenuAndSavedOnClose)
{
    // The queued answer is taken by the name prompt that the action opens.
    prompts.InputAnswers.enqueue(QStringLiteral("run"));
    Find<QAction>("LogFile1")->trigger();
    // The file name built from the answer appears in the menu caption and, after the event loop
    // turns, as the last message line.
    EXPECT_EQ(Find<QAction>("LogFile1")->text(), QStringLiteral("Data log file: run_2026-10-16-09.txt"));
    QCoreApplication::processEvents(); // lines are shown once the event loop turns
    EXPECT_TRUE(Find<TLineView>("MemoMain")->Text().endsWith(
        QStringLiteral("Data log file: run_2026-10-16-09.txt")));

    // One tick writes the header block and the first row; closing then leaves them in the file.
    window->TimerEngineTimer(); // the header block and the first row
    window->close();

    QFile log(folder.FilePath(QStringLiteral("Logs/run_2026-10-16-09.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // Lines end in CR LF, so splitting on LF leaves a CR on each line and an empty last element:
    // five header lines, one row and one empty element make seven.
    ASSERT_EQ(lines.size(), 7); // five header lines, the row, nothing after the last line break
    // The header's device line, with one MFC column for each demonstration device.
    EXPECT_EQ(lines.at(1), QByteArray("-             Device |             MFC |             MFC | \r"));
    // The data row: the time stamp, then ? for each device that has no reading.
    EXPECT_EQ(lines.at(5), QByteArray(" 2026-10-16 09:00:00 |               ? |               ? | \r"));
    // After close the window no longer holds an engine lamp.
    EXPECT_EQ(window->EngineLed(), nullptr);
}

} // namespace
