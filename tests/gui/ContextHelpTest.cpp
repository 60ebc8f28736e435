/*
 * GUI tests for the help panel, which shows a text for whatever control the pointer is over. The
 * ContextHelp fixture selects the tab page that holds a control and then moves the pointer onto
 * it, or onto its viewport when the control is a scroll area. One test checks the panel and the
 * window's MouseOverName start empty. A table-driven test starts each row from the message log,
 * moves to one control and compares the panel text and MouseOverName. The last test inspects the
 * panel's QTextDocument to see colour spans become backgrounds and div blocks become tables.
 */
#include "WindowFixture.h"

#include "ui/widgets/DzHTMLText.h"

#include <QAbstractScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

namespace {

class ContextHelp : public WindowFixture {
protected:
    // Looks the panel up by its object name on each call, so every check reads the panel's current
    // text and document.
    TDzHTMLText* Panel() const { return Find<TDzHTMLText>("DzHTMLTextTips"); }

    // Moves the pointer onto a point of a control, as the operator would:
    // the event reaches whatever widget lies there (a viewport, a child).
    void PointAt(QWidget* control, QPoint at = {}) const
    {
        // A fatal gtest assertion returns only from this helper, not from the calling test, so a
        // missing control skips the move but the caller goes on.
        ASSERT_NE(control, nullptr);
        // Runs before visibility and geometry matter, so a control on an unselected tab page is
        // brought to the front before the pointer is sent to it.
        ShowPageOf(control);
        // Qt delivers a scroll area's mouse events to its viewport, so the events go there and a
        // given point then counts from the viewport's corner, not the frame's.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
            control = area->viewport();
        // The default {} is (0,0), which isNull, so a case cannot ask for the exact top-left
        // corner. For a 100x40 control the centre is ((0+99)/2, (0+39)/2) = (49, 19).
        if (at.isNull())
            at = control->rect().center();
        // A move to where the pointer already is reports nothing.
        QTest::mouseMove(control, at + QPoint(1, 1));
        QTest::mouseMove(control, at);
    }

    // Walks from the control up through its parents and makes current any ancestor that is a
    // direct page of PageControl1. A control that is itself a page, such as TabSheetTools, selects
    // itself, and a control outside the tab widget changes nothing.
    void ShowPageOf(QWidget* control) const
    {
        auto* pages = Find<QTabWidget>("PageControl1");
        for (QWidget* w = control; w; w = w->parentWidget()) {
            if (pages->indexOf(w) >= 0)
                pages->setCurrentWidget(w);
        }
    }

    void PointAt(const char* name) const { PointAt(Find<QWidget>(name)); }
};

// Holds only while no pointer move has reached the window yet.
TEST_F(ContextHelp, PanelIsEmptyUntilThePointerMoves)
{
    EXPECT_TRUE(Panel()->Text().isEmpty());
    EXPECT_TRUE(window->MouseOverName().isEmpty());
}

// The texts the operator reads, written out here: a text changed in the
// program's own table must fail this test, not follow it.
const QString LogText = QStringLiteral("Log and feedback of software use.");
// Expected for controls without an entry of their own, and for a container's bare margin.
const QString DefaultText =
    QStringLiteral("Hover mouse over items (or adjacent labels) to see help, tips and information.");
// Shared prefix: the BitBtn2 row appends its own sentence after one space.
const QString MultiDeviceText = QStringLiteral(
    "<BC:#FF0000>Multi device button.</BC> To select more than one device, use <b>ctrl</b> or <b>shift</b>-click "
    "functionality on available devices. <BC:#FFFF00>Action applies to all selected devices.</BC>");
// Its three div blocks are the framed blocks whose titles the rendering test reads back.
const QString FluidListText = QStringLiteral(
    "All<SUB>1</SUB> gases and fluids available for this device are listed in this control. Listed items have "
    "tab-structure with following details:<BR><div:thick_top=1,thick_left=1,thick_bottom=1,lncolor=#000000, "
    "margin=2, pad_top=2><B>Shortname</B><BR><LINE:width=250><BR>First 9 characters long \"shortname\".<BR>Typed-in "
    "characters search entries based on this.<BR></div><div:thick_top=1,thick_left=1,thick_bottom=1,"
    "lncolor=#000000, margin=2, pad_top=2><B>Formula</B><BR><LINE:width=200><BR>First 9 characters of formula<BR>"
    "<BR></div><div:thick=1,lncolor=#000000, margin=2, pad_top=2><B>Longname</B> (or recipe)<BR>"
    "<LINE:width=200><BR>Full name or when lacking,<BR>the composition in partial pressure.<BR>Info on isomerism "
    "when relevant.</div><BR><BR><BC:#FFFF00>Beware!</BC> The software has no way of knowing if the selection made "
    "in software corresponds to what is connected in physical world. Check connections.<BR><BC:#FFFF00>Beware!</BC> "
    "Configuring will allow small amount of gas to flow.<BR>1) Do note corrosive etc. gases are not shown for "
    "incompatible devices, liquids for MFC, or gases for pump. Should you need gas for syringe pump, take contact.");
const QString FlowUnitListText = QStringLiteral(
    "Gas flow can be measured by mass or by volume. Same amount of gas will be a different volume depending on both "
    "the temperature and the pressure. There are many definitions and standards trying to pin down the \"right\" "
    "reference conditions, often denoted by N- or S- prefix before the volumetric unit. These reference conditions "
    "vary depending of issuer, industry, region, instrument manufacturer, and even with time (when the authors "
    "redefine). With volumetric measurements, the dissonance between the definition of NTP or STP, as well as the "
    "dynamic nature of actual condition are recurring sources of error. <BR><LINE:width=full><BR>This software "
    "allows flows in: <BC:#00FF00>g/min</BC>, which is always the same regardless of conditions, as well as any "
    "reference condition for volumetric units. The volumetric flow is in <BC:#00FF00>ml/m</BC> (milliliters per "
    "minute) or in <BC:#00FF00>ccm</BC> (cubic centimeter per minute) as these units are interchangeable. The unit "
    "name and the reference conditions can be pre-defined from the drop-down menu, or entered by hand. Software "
    "does not provide definitions for accronyms NTP or STP but users are free to use them as befits their needs, as "
    "well as any custom reference conditions such as in laboratories at higher altitudes and lower ambient "
    "pressures.");

// Every row starts from the pointer over the message log, so "unchanged"
// means the log's text and name.
TEST_F(ContextHelp, PointerShowsTheTextOfTheControlUnderIt)
{
    // Where on the control: its centre, or a point counted from its top
    // left (x, y >= 0) or from its bottom left (y < 0).
    struct Case {
        const char* name;
        const char* control;
        QString text;
        // Need not be the control's name: rows that only enter a list, and silent controls, expect
        // "MemoMain", which is left over from the starting point.
        QString mouseOverName;
        QPoint at = {};
    };
    const Case cases[] = {
        {"button by its help key", "BitBtn6",
         QStringLiteral("Checks the selected configuration, and if acceptable, applies the setting to the selected "
                        "device, <BC:#FFFF00>making the device usable in other tabs.</BC> Do note the first time "
                        "configuration is applied (part of which is a factory reset)  allows a <BC:#FF0000> small "
                        "amount of gas to flow for about a second.</BC>"),
         QStringLiteral("BitBtn6")},
        {"multi-device button", "BitBtn2",
         MultiDeviceText + QStringLiteral(" <B>Applies setpoint zero</B>, and makes the device go to idle mode."),
         QStringLiteral("BitBtn2")},
        {"the graph", "RtGraph2DMain",
         QStringLiteral("<B>Drag</B> on graph to zoom. <B>Click</B> outside axes to unzoom. <B>Drag the splitter</B> "
                        "below to re-arrange form size proportions, to enlarge the graph"),
         QStringLiteral("RtGraph2DMain")},
        {"list, over its rows", "ListViewDevices",
         QStringLiteral("List of available devices. Many actions can be applied to multiple devices at once. To "
                        "select multiple devices use <B>ctrl</B> or <B>shift</B> with <B>left mouse</B> click. For "
                        "actions affecting only one device, the the last item selected has focus. Selected items are "
                        "marked with hollow diamond. Focused row is marked with solid diamond."),
         QStringLiteral("ListViewDevices")},
        {"label", "LabelFluid",
         QStringLiteral("For MFCs, special, custom and dynamic gases are at the bottom of the list. For MFCs and "
                        "Pump, custom fluids can be edited in the custom fluids tab. <B>Type in</B> to find items "
                        "quicker."),
         QStringLiteral("LabelFluid")},
        {"the help panel itself", "DzHTMLTextTips",
         QStringLiteral("Short information sniplets on things the mouse pointer is over will be shown here. <B>Drag "
                        "the bottom splitter</B> to re-arrange form size proportions, to ain more arrea to show this "
                        "help and the log below."),
         QStringLiteral("DzHTMLTextTips")},
        {"edit without an entry", "EditDeviceName", DefaultText, QStringLiteral("EditDeviceName")},
        {"fluid list on entering", "ComboBoxDeviceFluid", FluidListText, QStringLiteral("MemoMain")},
        {"pump fluid list on entering", "ComboBoxDeviceFluidPump", FluidListText, QStringLiteral("MemoMain")},
        {"unit list on entering", "ComboBoxFlowUnitPredefined", FlowUnitListText, QStringLiteral("MemoMain")},
        {"colour picker is silent", "RtColorPickComboDeviceColor", LogText, QStringLiteral("MemoMain")},
        {"empty tab page", "TabSheetTools", DefaultText, QStringLiteral("TabSheetTools")},
        {"designer time group", "MixDesignGroupBox",
         QStringLiteral("Set the time for mixture designer. Changing time will retrieve flows at specified time in "
                        "segment program. Trackbar reacts to <B>arrow keys</B> and <B>mouse wheel</B> for small "
                        "changes, and <B>page up/down</B> for large changes. Overall changes the time value between 0 "
                        "and the largest value in the segment program. Exact step for mouse wheel is determined by "
                        "Windows settings."),
         QStringLiteral("MixDesignGroupBox"), {3, 3}},
        {"designer time field", "RtDoubleEditDesignMixTime",
         QStringLiteral("Manually entering the time gives more precission, allowing fractions, and specifying times "
                        "after the last segment."),
         QStringLiteral("RtDoubleEditDesignMixTime")},
        {"designer field of a device", "DoubleEditDynamic_COMX",
         QStringLiteral("Manually entering the flow gives more precission, allowing fractions."),
         QStringLiteral("DoubleEditDynamic_COMX")},
        {"scroll box below the device groups", "ScrollBoxFlow",
         QStringLiteral("Set the flow for this device. Trackbar reacts to mouse wheel and changes the time value "
                        "between 0 and the largest flow possible with the device."),
         QStringLiteral("ScrollBoxFlow"), {10, -3}},
        {"flow panel's own margin", "FlowPanelControls", DefaultText, QStringLiteral("FlowPanelControls"), {10, -3}},
        {"device slider is silent", "TrackBarDesignerDynamic_COMX", LogText, QStringLiteral("MemoMain")},
        {"device group is silent", "GroupBoxDesignerDynamic_COMX", LogText, QStringLiteral("MemoMain"), {3, 3}},
    };
    // Without this, the rows whose control names end in "_COMX" would find no control.
    Focus(QStringLiteral("COMX")); // the designer gets its device group
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the panel before each row, so a silent control shows up as the log's text and
        // name staying unchanged.
        PointAt("MemoMain");
        // An ASSERT here stops the whole loop, because later rows can't be judged from an unknown
        // start.
        ASSERT_EQ(Panel()->Text(), LogText);
        QWidget* control = Find<QWidget>(c.control);
        ShowPageOf(control);
        // Checked after the page switch, so only a control that stays hidden on a shown page takes
        // the Enter route.
        if (control->isVisible()) {
            // A negative y counts up from the bottom edge. For example, {10, -3} on a control 50
            // high becomes (10, 47).
            PointAt(control, c.at.y() < 0 ? QPoint(c.at.x(), control->height() + c.at.y()) : c.at);
        } else {
            // The pump's list stands hidden in the place of the gas list.
            QEvent enter(QEvent::Enter);
            // Goes straight to the control with no pointer move.
            QCoreApplication::sendEvent(control, &enter);
        }
        // EXPECT rather than ASSERT, so one wrong row still lets the rest of the table run under
        // its own trace name.
        EXPECT_EQ(Panel()->Text(), c.text);
        EXPECT_EQ(window->MouseOverName(), c.mouseOverName);
    }
}

TEST_F(ContextHelp, PanelRendersFramedBlocksAndColouredSpans)
{
    // BitBtn6's text holds one <BC:#FFFF00> span, and the text before it has none.
    PointAt("BitBtn6");
    const QTextDocument& shown = Panel()->Document();
    // find returns a null cursor when the phrase is absent, and the ASSERT stops the test before
    // that cursor's format is read.
    const QTextCursor caution = shown.find(QStringLiteral("making the device usable in other tabs."));
    ASSERT_FALSE(caution.isNull());
    EXPECT_EQ(caution.charFormat().background().color(), QColor(0xFF, 0xFF, 0x00));
    // Checks that the format carries no background property at all, not just that it differs from
    // yellow.
    EXPECT_FALSE(shown.find(QStringLiteral("Do note")).charFormat().hasProperty(QTextFormat::BackgroundBrush));

    // Entering the fluid list puts FluidListText in the panel, as in the table-driven test.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(Find<QWidget>("ComboBoxDeviceFluid"), &enter);
    QStringList frameTitles;
    // Only child frames that are tables are counted. Each div is expected to become one, in the
    // order the divs appear in the text.
    for (QTextFrame* frame : Panel()->Document().rootFrame()->childFrames()) {
        // The title is the first cell's first block up to the first line separator. For example,
        // "<B>Longname</B> (or recipe)<BR>" yields "Longname (or recipe)".
        if (auto* table = qobject_cast<QTextTable*>(frame))
            frameTitles << table->cellAt(0, 0).firstCursorPosition().block().text().section(QChar::LineSeparator, 0, 0);
    }
    EXPECT_EQ(frameTitles, QStringList({QStringLiteral("Shortname"), QStringLiteral("Formula"),
                                        QStringLiteral("Longname (or recipe)")}));
}

} // namespace
