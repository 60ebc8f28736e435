// The main menu.
#include "ui/GUIF.h"

#include "ui/Icons.h"
#include "ui/pages/SegmentSheet.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// The object name is fixed separately from the caption, so the visible caption can differ from the
// name.
QMenu* Menu(QWidget* parent, const char* name, const QString& caption)
{
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// None makes a plain item. Unchecked and Checked make a checkable item with that starting state.
enum class Check { None, Unchecked, Checked };

// A menu item; captions use "&&" for a shown ampersand, as Qt does.
QAction* Item(QMenu* menu, const char* name, const QString& caption, Check check = Check::None)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(check != Check::None);
    // For a plain item this line has no effect, because Qt checks only checkable actions.
    action->setChecked(check == Check::Checked);
    return action;
}

// A heading is disabled, so it shows greyed and cannot be clicked; it labels the group of items
// below it.
QAction* Heading(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = Item(menu, name, caption);
    action->setEnabled(false);
    return action;
}

void Separator(QMenu* menu, const char* name)
{
    // addSeparator returns the separator's action, so it can be named like any other item.
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

} // namespace

void TGUIF::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = Menu(bar, "File1", QStringLiteral("File"));
    // This item is kept as a member, unlike the state items, so that its caption can show the data
    // log file later.
    LogFile1 = Item(file, "LogFile1", QStringLiteral("Data log file: <not set>"));
    QAction* saveState = Item(file, "Savesoftwarestate1", QStringLiteral("Save software state"));
    QAction* loadState = Item(file, "Loadsoftwarestate1", QStringLiteral("Load software state"));
    connect(saveState, &QAction::triggered, this, &TGUIF::Savesoftwarestate1Click);
    connect(loadState, &QAction::triggered, this, &TGUIF::Loadsoftwarestate1Click);
    connect(LogFile1, &QAction::triggered, this, &TGUIF::LogFile1Click);
    // The data-out items go at the end of the File menu, after a separator.
    BuildDataOutMenu(file);

    QMenu* preferences = Menu(bar, "Edit1", QStringLiteral("Preferences"));
    QMenu* timeUnit = Menu(preferences, "imeUnit1", QStringLiteral("Time Unit"));
    timeUnit->setIcon(TarvoIcon(QStringLiteral("alarm_clock")));
    preferences->addMenu(timeUnit);
    // These three items share no action group, so nothing here makes them exclusive. Each click
    // goes to its own handler, and Minute starts checked.
    Minute1 = Item(timeUnit, "Minute1", QStringLiteral("Minute"), Check::Checked);
    Hour1 = Item(timeUnit, "Hour1", QStringLiteral("Hour"), Check::Unchecked);
    Day1 = Item(timeUnit, "Day1", QStringLiteral("Day"), Check::Unchecked);
    connect(Minute1, &QAction::triggered, this, &TGUIF::Minute1Click);
    connect(Hour1, &QAction::triggered, this, &TGUIF::Hour1Click);
    connect(Day1, &QAction::triggered, this, &TGUIF::Day1Click);
    QAction* remote = Item(preferences, "RemoteAccess1", QStringLiteral("Remote access..."));
    RenewApiToken1 = Item(preferences, "RenewApiToken1", QStringLiteral("Renew API token"));
    connect(remote, &QAction::triggered, this, &TGUIF::RemoteAccess1Click);
    connect(RenewApiToken1, &QAction::triggered, this, &TGUIF::RenewApiToken1Click);

    QMenu* data = Menu(bar, "Graph1", QStringLiteral("Data"));
    // The three view items share one handler, and each lambda passes the action that was clicked.
    // The starting checks match the starting visibility set in BuildDataPanel.
    ShowTable1 = Item(data, "ShowTable1", QStringLiteral("Show Graph"), Check::Checked);
    ShowSegmentProgram1 = Item(data, "ShowSegmentProgram1", QStringLiteral("Show Segment Program Table"),
                               Check::Unchecked);
    ShowData1 = Item(data, "ShowData1", QStringLiteral("Show Data Table"), Check::Unchecked);
    for (QAction* view : {ShowTable1, ShowSegmentProgram1, ShowData1})
        connect(view, &QAction::triggered, this, [this, view] { ShowTable1Click(view); });
    Separator(data, "N2");
    Heading(data, "Graph2", QStringLiteral("Graph"));
    // DeviceSeries reads these two checks, so series created later start with the current setting.
    ShowSegmentPrograms1 = Item(data, "ShowSegmentPrograms1", QStringLiteral("Show Segment Programs"), Check::Checked);
    Showachievedflows1 = Item(data, "Showachievedflows1", QStringLiteral("Show Device Flows"), Check::Checked);
    // The caption's "&&" shows as a single ampersand.
    Cleargraphdiscarddata1 = Item(data, "Cleargraphdiscarddata1", QStringLiteral("Clear Graph && Remove Data"));
    Separator(data, "N3");
    Heading(data, "DataTable1", QStringLiteral("Data Table"));
    Autoscrolltolastline1 = Item(data, "Autoscrolltolastline1", QStringLiteral("Auto-scroll to last line"),
                                 Check::Checked);
    // A click has already moved the check mark; the handlers apply it.
    connect(ShowSegmentPrograms1, &QAction::triggered, this, &TGUIF::ApplySegmentSeriesVisibility);
    connect(Showachievedflows1, &QAction::triggered, this, &TGUIF::ApplyFlowSeriesVisibility);
    // Toggling auto-scroll only refreshes the segments table through MemoSegmentsUpdate.
    connect(Autoscrolltolastline1, &QAction::triggered, this, &TGUIF::MemoSegmentsUpdate);
    connect(Cleargraphdiscarddata1, &QAction::triggered, this, &TGUIF::Cleargraphdiscarddata1Click);

    QMenu* devices = Menu(bar, "Devices1", QStringLiteral("Devices"));
    QAction* searchDevices = Item(devices, "Searchdevices1", QStringLiteral("Search Devices"));
    searchDevices->setIcon(TarvoIcon(QStringLiteral("usb")));
    connect(searchDevices, &QAction::triggered, this, &TGUIF::Searchdevices1Click);
    Resetsoftware1 = Item(devices, "Resetsoftware1", QStringLiteral("Reset Devices"));
    Resetsoftware1->setIcon(TarvoIcon(QStringLiteral("synchronize")));
    connect(Resetsoftware1, &QAction::triggered, this, &TGUIF::Resetsoftware1Click);

    // The menus are created with the bar as parent but appear only when added here, in this order.
    for (QMenu* menu : {file, preferences, data, devices})
        bar->addMenu(menu);
}

void TGUIF::BuildDataOutMenu(QMenu* file)
{
    Separator(file, "N1");
    // These three items are appended to the File menu after the N1 separator.
    QAction* openLog = Item(file, "OpenDataLog1", QStringLiteral("Open data log..."));
    QAction* exportCsv = Item(file, "ExportDataTableAsCSV1", QStringLiteral("Export data table as CSV..."));
    QAction* saveChart = Item(file, "SaveChartAs1", QStringLiteral("Save chart as..."));
    connect(openLog, &QAction::triggered, this, &TGUIF::OpenDataLog1Click);
    connect(exportCsv, &QAction::triggered, this, &TGUIF::ExportDataTableAsCSV1Click);
    connect(saveChart, &QAction::triggered, this, &TGUIF::SaveChartAs1Click);
}

// The event is passed straight to the segment page, which owns the segment program list.
void TGUIF::ListViewSegmentProgramMouseUp(QMouseEvent* event)
{
    segmentSheet->ListViewSegmentProgramMouseUp(event);
}
