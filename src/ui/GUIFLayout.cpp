// The window's panels, splitters, views and tab pages.
#include "ui/GUIF.h"

#include "ui/ContextHelp.h"
#include "ui/Icons.h"
#include "ui/Named.h"
#include "ui/widgets/LineView.h"
#include "ui/ReportList.h"
#include "ui/pages/ConfigureSheet.h"
#include "ui/pages/DesignerSheet.h"
#include "ui/pages/DirectControlSheet.h"
#include "ui/pages/MixturesSheet.h"
#include "ui/pages/SegmentSheet.h"
#include "ui/pages/ToolsSheet.h"
#include "ui/widgets/DzHTMLText.h"
#include "ui/widgets/RtGraph2D.h"
#include "ui/widgets/hhALed.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// All of these sizes are in pixels.
constexpr int MinimumWindowWidth = 691;
constexpr int DataPanelHeight = 200;
constexpr int BottomPanelHeight = 150;
constexpr int DevicePanelWidth = 400;
constexpr int MessageLogWidth = 500;
constexpr int StatusBarHeight = 20;
constexpr int AlarmLampSize = 16;
// Every panel and splitter gets this minimum. Because splitters do not let children collapse, no
// pane can be dragged below it.
constexpr int MinimumPane = 31;
constexpr int PanelPadding = 3;

// A fixed font with no wrapping keeps table columns aligned. Scrollbars that are always on keep
// the text area the same size as lines come and go.
QPlainTextEdit* TextTable(const char* name)
{
    auto* memo = Named(new QPlainTextEdit, name);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Read-only views: a step kept for undoing each appended line costs time and memory.
    memo->setUndoRedoEnabled(false);
    return memo;
}

QSplitter* Splitter(Qt::Orientation orientation, const char* name, int handleWidth)
{
    auto* splitter = Named(new QSplitter(orientation), name);
    splitter->setHandleWidth(handleWidth);
    // With collapsing off, dragging a handle stops at the child's minimum size instead of hiding
    // the child.
    splitter->setChildrenCollapsible(false);
    return splitter;
}

QWidget* Panel(const char* name, QBoxLayout* layout, const QMargins& padding)
{
    auto* panel = Named(new QWidget, name);
    layout->setContentsMargins(padding);
    // Spacing is zero, so only the padding separates a panel's content from its edge.
    layout->setSpacing(0);
    panel->setLayout(layout);
    return panel;
}

// A red lamp that shows only while its alarm is raised; its tool tip says why.
ThhALed* AlarmLamp(const char* name)
{
    auto* lamp = Named(new ThhALed, name);
    lamp->SetBordered(false);
    lamp->SetBlink(false);
    lamp->SetLEDStyle(ThhALed::LEDSqLarge);
    lamp->SetTrueColor(Qt::red);
    // The lamp is always lit; whether the alarm is raised is shown by hiding or showing it.
    lamp->SetValue(true);
    lamp->setFixedSize(AlarmLampSize, AlarmLampSize);
    lamp->hide();
    return lamp;
}

} // namespace

void TGUIF::BuildLayout()
{
    setMinimumWidth(MinimumWindowWidth);
    // The pages attach their run-time controls to the help as they make them.
    DzHTMLTextTips = Named(new TDzHTMLText, "DzHTMLTextTips");
    // This must run before BuildWorkingArea, because the Designer page built there receives
    // *contextHelp.
    contextHelp = new TContextHelp(DzHTMLTextTips, this);

    // The bottom splitter is built first because it becomes a child of the top one.
    SplitterBottom = Splitter(Qt::Vertical, "SplitterBottom", 4);
    SplitterBottom->addWidget(BuildWorkingArea());
    SplitterBottom->addWidget(BuildBottomPanel());
    // Extra height goes to the working area, and the bottom panel keeps its own height.
    SplitterBottom->setStretchFactor(0, 1);
    SplitterBottom->setStretchFactor(1, 0);
    SplitterBottom->setMinimumHeight(MinimumPane);

    SplitterTop = Splitter(Qt::Vertical, "SplitterTop", 5);
    SplitterTop->addWidget(BuildDataPanel());
    SplitterTop->addWidget(SplitterBottom);
    SplitterTop->setStretchFactor(0, 0);
    SplitterTop->setStretchFactor(1, 1);
    setCentralWidget(SplitterTop);

    // Initial sizes; what is left over goes to the working area.
    constexpr int Rest = 10000;
    SplitterTop->setSizes({DataPanelHeight, Rest});
    SplitterBottom->setSizes({Rest, BottomPanelHeight});
    // SplitterVertical exists only after BuildWorkingArea, so this must follow the SplitterBottom
    // calls above.
    SplitterVertical->setSizes({DevicePanelWidth, Rest});
}

QWidget* TGUIF::BuildDataPanel()
{
    RtGraph2DMain = Named(new TRtGraph2D, "RtGraph2DMain");
    // Both series take RtGraph2DMain as their parent, so they must be created after it.
    CreateTimeHighlight();
    CreateClearedView();
    MemoSegments = TextTable("MemoSegments");
    MemoSegments->setReadOnly(true);
    // Both tables start hidden, matching the Data menu's first checks: Show Graph checked, the two
    // tables unchecked.
    MemoSegments->hide();
    // The table is the data log's content: it is shown, never edited here.
    MemoData = Named(new TLineView([this](qsizetype index) { return rig.DataLog().DataLine(index); }), "MemoData");
    MemoData->hide();

    auto* layout = new QVBoxLayout;
    layout->addWidget(RtGraph2DMain);
    layout->addWidget(MemoSegments);
    layout->addWidget(MemoData);
    PanelData = Panel("PanelData", layout, {});
    PanelData->setMinimumHeight(MinimumPane);
    return PanelData;
}

QWidget* TGUIF::BuildWorkingArea()
{
    // This header order must match DeviceColumn in GUIFDeviceList.cpp.
    ListViewDevices = ReportList("ListViewDevices", {QStringLiteral("COM port"), QStringLiteral("State"),
                                                     QStringLiteral("Instrument"), QStringLiteral("Device"),
                                                     QStringLiteral("Name or role")});
    // Extended selection lets several devices be selected at once; SelectedPorts reads them back.
    ListViewDevices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewDevices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ListViewDevices->header()->setStretchLastSection(true);

    auto* deviceLayout = new QVBoxLayout;
    deviceLayout->addWidget(ListViewDevices);
    PanelSelectDevice = Panel("PanelSelectDevice", deviceLayout,
                              {PanelPadding, PanelPadding, PanelPadding, PanelPadding});
    PanelSelectDevice->setMinimumWidth(MinimumPane);

    PageControl1 = Named(new QTabWidget, "PageControl1");
    // The sheets are created without a parent; addTab below makes the tab widget their parent.
    configureSheet = new TConfigureSheet;
    segmentSheet = new TSegmentSheet;
    directControlSheet = new TDirectControlSheet;
    toolsSheet = new TToolsSheet;
    mixturesSheet = new TMixturesSheet;
    struct Page {
        QWidget* sheet;
        const char* caption;
        const char* icon;
    };
    // Tabs appear in array order. BuildDesignerPage runs here and needs contextHelp, which
    // BuildLayout has already created.
    const Page pages[] = {
        {configureSheet, "Configure", "settings"},
        {segmentSheet, "Design segments", "bar_chart"},
        {directControlSheet, "Direct control", "neutral_trading"},
        {mixturesSheet, "Mixtures", "multiple_inputs"},
        {toolsSheet, "Tools", "support"},
        {BuildDesignerPage(), "Designer", "todo_list"},
    };
    for (const Page& page : pages)
        PageControl1->addTab(page.sheet, TarvoIcon(QString::fromLatin1(page.icon)), QString::fromLatin1(page.caption));
    auto* actionsLayout = new QVBoxLayout;
    actionsLayout->addWidget(PageControl1);
    PanelActions = Panel("PanelActions", actionsLayout, {PanelPadding, PanelPadding, PanelPadding, PanelPadding});
    PanelActions->setMinimumWidth(MinimumPane);

    SplitterVertical = Splitter(Qt::Horizontal, "SplitterVertical", 4);
    SplitterVertical->addWidget(PanelSelectDevice);
    SplitterVertical->addWidget(PanelActions);
    // Extra width goes to the pages, and the device list keeps its width.
    SplitterVertical->setStretchFactor(0, 0);
    SplitterVertical->setStretchFactor(1, 1);
    SplitterVertical->setMinimumHeight(MinimumPane);
    return SplitterVertical;
}

QWidget* TGUIF::BuildBottomPanel()
{
    // Messages are read from messageLog by number. The fixed width leaves the rest of the row to
    // the help panel.
    MemoMain = Named(new TLineView([this](qsizetype number) { return messageLog.Line(number); }), "MemoMain");
    MemoMain->setFixedWidth(MessageLogWidth);

    auto* helpLayout = new QVBoxLayout;
    helpLayout->addWidget(DzHTMLTextTips);
    // The left margin of 11 separates the help text from the message log.
    PanelHelp = Panel("PanelHelp", helpLayout, {11, 0, 0, 0});

    auto* logAndHelp = new QHBoxLayout;
    logAndHelp->setSpacing(0);
    logAndHelp->addWidget(MemoMain);
    // The help panel has stretch 1 and the log has a fixed width, so all extra width goes to the
    // help.
    logAndHelp->addWidget(PanelHelp, 1);

    PanelStatusBar = Named(new QWidget, "PanelStatusBar");
    PanelStatusBar->setFixedHeight(StatusBarHeight);
    // Beside the status bar, not in it: the device lamps are placed by how
    // many lamps the status bar holds.
    LedDeviationAlarm = AlarmLamp("LedDeviationAlarm");
    LedSaveAlarm = AlarmLamp("LedSaveAlarm");
    // While remote access is on: where and whether commands are allowed.
    LabelRemoteAccess = Named(new QLabel, "LabelRemoteAccess");
    LabelRemoteAccess->hide();
    auto* statusRow = new QHBoxLayout;
    // The status bar takes the free width, which pushes the remote-access label and both lamps to
    // the right edge.
    statusRow->addWidget(PanelStatusBar, 1);
    statusRow->addWidget(LabelRemoteAccess);
    statusRow->addWidget(LedDeviationAlarm);
    statusRow->addWidget(LedSaveAlarm);

    auto* layout = new QVBoxLayout;
    layout->addLayout(logAndHelp, 1);
    layout->addLayout(statusRow);
    PanelBottomMemo = Panel("PanelBottomMemo", layout, {11, 11, 11, 4});
    PanelBottomMemo->setMinimumHeight(MinimumPane);
    return PanelBottomMemo;
}

QWidget* TGUIF::BuildDesignerPage()
{
    designerSheet = new TDesignerSheet(*contextHelp, rig);
    // Changing the design time moves the graph's time mark, and the designer's Apply button runs
    // BitBtnDesignerApplyClick.
    connect(designerSheet, &TDesignerSheet::DesignTimeChanged, this, &TGUIF::ShowDesignTime);
    connect(designerSheet, &TDesignerSheet::ApplyClicked, this, &TGUIF::BitBtnDesignerApplyClick);
    return designerSheet;
}
