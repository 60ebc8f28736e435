/*
 * Drives the main window's mix designer tab through its widgets as an operator would, then checks
 * the time and device sliders and fields, the time bar on the chart, the mixture memo and the
 * programs written by Apply. The fixture stores COMX and COMY before the window opens. SetUp then
 * shows the designer tab, activates the window and focuses COMX. It then makes COMY current while
 * adding it to the selection. The helpers find widgets by object names, the per-device ones by a
 * name that ends in the port. Typing always first gives the field focus, so the field handles keys
 * as it would for a person.
 */
#include "RunFixture.h"

#include "ui/widgets/RtDoubleEdit.h"
#include "ui/widgets/RtPointSeries.h"
#include "ui/widgets/LineView.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

namespace {

// COMX: full scale 100 ml/min, program ending at 12.4 minutes; COMY: full
// scale 500 ml/min, program ending at 30 minutes. Both selected, COMY focused.
class DesignerTest : public RunFixture {
protected:
    // Gives COMX a full scale of 100 with a user unit cloned from the device unit, so both units
    // carry that full scale. COMX also gets two step points. COMY gets a ramp from 0 to 100 % over
    // 30 minutes.
    void BeforeWindow() override
    {
        TDeviceInfo x = Device(QStringLiteral("COMX"));
        x.FlowUnitDevice.SetGasFlowMax(100);
        x.FlowUnitUser = x.FlowUnitDevice.Clone();
        x.SegmentProgram = QStringLiteral("0 10 Step\r\n12.4 50 Step");
        StoreDevice(x);
        SetProgram(QStringLiteral("COMY"), QStringLiteral("0 0 Step\r\n30 100 Ramp"));
    }

    void SetUp() override
    {
        RunFixture::SetUp();
        // Shows the designer page, so its widgets are visible for focus and key clicks.
        Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheet1"));
        window->activateWindow();
        // Focus and key clicks only reach an active window, so setup stops here if activation
        // fails.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        Focus(QStringLiteral("COMX"));
        // Select adds COMY to the selection left by Focus instead of replacing it, and makes COMY
        // the current row.
        Devices()->setCurrentItem(Devices()->findItems(QStringLiteral("COMY"), Qt::MatchExactly).first(), 0,
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QSlider* TimeSlider() const { return Find<QSlider>("TrackBarDesignerTime"); }
    TRtDoubleEdit* TimeField() const { return Find<TRtDoubleEdit>("RtDoubleEditDesignMixTime"); }
    QSlider* Slider(const char* port) const
    {
        // findChild gives nullptr when the port has no group, for example after the device is
        // deselected; Type asserts on that.
        return window->findChild<QSlider*>(QStringLiteral("TrackBarDesignerDynamic_") + QLatin1String(port));
    }
    TRtDoubleEdit* Field(const char* port) const
    {
        return window->findChild<TRtDoubleEdit*>(QStringLiteral("DoubleEditDynamic_") + QLatin1String(port));
    }

    // The ports of the designer's device groups, in order.
    QStringList GroupPorts() const
    {
        QStringList ports;
        for (const QGroupBox* group :
             Find<QWidget>("FlowPanelControls")->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
            ports << group->objectName().section(u'_', 1);
        return ports;
    }

    // Types into a field that has the keyboard focus, as the operator does.
    static void Type(TRtDoubleEdit* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Focus may arrive only after events are processed, so this waits for it before any key is
        // sent.
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
        // Clearing first makes the typed text replace the old value instead of adding to it.
        field->clear();
        QTest::keyClicks(field, text);
    }
};

TEST_F(DesignerTest, TimeSliderSpansTheLongestProgramAndTypedTimesExtendIt)
{
    // The slider counts tenths of a minute. The longest program, COMY's 30 minutes, gives 300, and
    // the maximum lies 10 steps beyond it. In the same way, typing 45 gives a value of 450 and a
    // maximum of 460.
    EXPECT_EQ(TimeSlider()->maximum(), 310);
    EXPECT_EQ(TimeSlider()->singleStep(), 1);

    Type(TimeField(), QStringLiteral("45"));
    EXPECT_EQ(TimeSlider()->maximum(), 460);
    EXPECT_EQ(TimeSlider()->value(), 450);
    EXPECT_EQ(TimeField()->text(), QStringLiteral("45")); // the slider leaves the focused field alone

    const TRtPointSeries* bar = window->RtLineSeriesTimeHighlight();
    // The bar is a vertical line at the designer time, going up from 0 to 100 and back down to 0.
    EXPECT_EQ(bar->XValues(), QVector<double>({45, 45, 45}));
    EXPECT_EQ(bar->YValues(), QVector<double>({0, 100, 0}));

    // Moving the slider writes the time back into the field and moves the bar.
    TimeSlider()->setFocus();
    // The slider holds the focus, so the field is rewritten: 125 tenths give 12.5 minutes.
    TimeSlider()->setValue(125);
    EXPECT_EQ(TimeField()->Value(), 12.5);
    EXPECT_EQ(bar->XValues(), QVector<double>({12.5, 12.5, 12.5}));
}

TEST_F(DesignerTest, TimeReadsEveryProgramIntoItsDevice)
{
    // At 5 minutes, COMX still holds its 10 from the step at 0. COMY's ramp gives 5/30 of 100 %,
    // about 16.7, which the slider rounds to 17 and the field shows as flow: 16.7 % of 500.
    TimeSlider()->setValue(50); // 5 minutes
    EXPECT_EQ(Slider("COMX")->value(), 10);
    EXPECT_EQ(Field("COMX")->Value(), 10);
    EXPECT_EQ(Slider("COMY")->value(), 17); // 16.7 % of the ramp
    EXPECT_DOUBLE_EQ(Field("COMY")->Value(), 5.0 / 30 * 100 / 100 * 500);
    // The title joins the port, "Unconfigured" and the name of the user flow unit.
    EXPECT_EQ(Find<QGroupBox>("GroupBoxDesignerDynamic_COMX")->title(),
              QStringLiteral("COMX - Unconfigured - ") + Device(QStringLiteral("COMX")).FlowUnitUser.Name);
}

TEST_F(DesignerTest, DeviceSliderAndFieldFollowEachOther)
{
    Slider("COMX")->setValue(25);
    EXPECT_EQ(Field("COMX")->Value(), 25);

    Type(Field("COMX"), QStringLiteral("12.5"));
    // 12.5 lies exactly halfway between 12 and 13, so the slider goes to the even 12; the focused
    // field keeps the text as typed.
    EXPECT_EQ(Slider("COMX")->value(), 12); // halves to the even neighbour
    EXPECT_EQ(Field("COMX")->text(), QStringLiteral("12.5"));

    struct Case {
        const char* name;
        const char* typed;
        double kept;
    };
    // Typed values snap to the smallest flow step: 0.004 lies below half of 0.01 and drops to 0,
    // while 0.007 rises to 0.01.
    const Case snaps[] = {
        {"below half the smallest flow", "0.004", 0},
        {"above half the smallest flow", "0.007", 0.01},
    };
    for (const Case& c : snaps) {
        Type(Field("COMX"), QString::fromLatin1(c.typed));
        EXPECT_EQ(Field("COMX")->Value(), c.kept) << c.name;
    }
}

TEST_F(DesignerTest, NoSelectedRowRemovesTheGroupsAndKeepsTheMixture)
{
    auto* memo = Find<QPlainTextEdit>("MemoMixDesigner");
    // Ctrl-click on the focused COMY, then on COMX: focused, nothing selected.
    auto* x = Devices()->findItems(QStringLiteral("COMX"), Qt::MatchExactly).first();
    auto* y = Devices()->findItems(QStringLiteral("COMY"), Qt::MatchExactly).first();
    // Deselecting COMY leaves it current, so only COMX stays selected; the memo text captured next
    // describes that one device.
    Devices()->setCurrentItem(y, 0, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    const QString mixture = memo->toPlainText();
    EXPECT_TRUE(mixture.startsWith(QStringLiteral("COMX: no gas configured")));
    // With COMX deselected as well, no row is selected: every group is removed, yet the memo keeps
    // the last mixture.
    Devices()->setCurrentItem(x, 0, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    ASSERT_TRUE(Devices()->selectedItems().isEmpty());
    EXPECT_TRUE(Find<QWidget>("FlowPanelControls")->findChildren<QGroupBox*>().isEmpty());
    EXPECT_EQ(memo->toPlainText(), mixture);
}

TEST_F(DesignerTest, ApplyWritesAStepPerDeviceAndRefusesDevicesWithoutFullScale)
{
    TDeviceInfo y = Device(QStringLiteral("COMY"));
    // A zero full scale in COMY's user unit makes Apply refuse COMY while COMX is still written.
    y.FlowUnitUser.pGasFlowMax = 0;
    StoreDevice(y);

    Type(TimeField(), QStringLiteral("4.56"));
    Type(Field("COMX"), QStringLiteral("25"));
    Find<QLineEdit>("EditNoteDesigner")->setText(QStringLiteral("after purge"));
    // Apply inserts a point at the designer time among COMX's points in time order. The space in
    // the note becomes an underscore, and every line of the program ends in CRLF.
    QTest::mouseClick(Find<QPushButton>("BitBtnDesignerApply"), Qt::LeftButton);

    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram,
              QStringLiteral("0 10 Step\r\n4.56 25 Step after_purge\r\n12.4 50 Step\r\n"));
    EXPECT_EQ(Device(QStringLiteral("COMY")).SegmentProgram, y.SegmentProgram);
    QCoreApplication::processEvents(); // lines are shown once the event loop turns
    const QString log = Find<TLineView>("MemoMain")->Text();
    EXPECT_TRUE(log.contains(QStringLiteral("Design applied to COMX: 4.56 25 Step after_purge")));
    EXPECT_TRUE(log.contains(QStringLiteral("Design not applied to COMY: no full scale configured")));
    // The refusal is both logged and shown as a message, which the prompts fixture records.
    EXPECT_EQ(prompts.Messages, QStringList(QStringLiteral("Design not applied to COMY: no full scale configured")));
}

TEST_F(DesignerTest, FollowsTheSelectionWhileTheFocusStays)
{
    const QString comY = Device(QStringLiteral("COMY")).SegmentProgram;
    // Ctrl-click on the focused row deselects it; the focus stays there.
    CtrlClick(QStringLiteral("COMY"));
    // The deselected row stays current, so the focus and the selection now differ.
    ASSERT_EQ(Devices()->currentItem()->text(0), QStringLiteral("COMY"));
    ASSERT_EQ(window->SelectedPorts(), QStringList(QStringLiteral("COMX")));
    EXPECT_EQ(GroupPorts(), QStringList(QStringLiteral("COMX")));

    Type(TimeField(), QStringLiteral("5"));
    Type(Field("COMX"), QStringLiteral("25"));
    QTest::mouseClick(Find<QPushButton>("BitBtnDesignerApply"), Qt::LeftButton);
    // The point at 5 minutes lands between the points at 0 and 12.4, and COMX's program is
    // rewritten with CRLF endings.
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, QStringLiteral("0 10 Step\r\n5 25 Step\r\n12.4 50 Step\r\n"));
    EXPECT_EQ(Device(QStringLiteral("COMY")).SegmentProgram, comY) << "a deselected device keeps its program";

    // Ctrl+A selects every row; the focus still stays.
    Devices()->setFocus();
    // Ctrl+A only reaches the list while it has the keyboard focus, hence the setFocus above.
    QTest::keyClick(Devices(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(Devices()->currentItem()->text(0), QStringLiteral("COMY"));
    EXPECT_EQ(GroupPorts(), QStringList({QStringLiteral("COMX"), QStringLiteral("COMY")}));
    // The designer time is still the 5 minutes typed above, which gives 17 as in the earlier test.
    EXPECT_EQ(Slider("COMY")->value(), 17) << "read from COMY's program at the designer time";
}

TEST_F(DesignerTest, ATimeTypedInHoursIsHours)
{
    // Switches the time unit to hours; the slider keeps counting in tenths of a minute.
    window->Hour1Click();
    EXPECT_EQ(Find<QGroupBox>("MixDesignGroupBox")->title(), QStringLiteral("Time, h"));
    Type(TimeField(), QStringLiteral("0.5")); // 30 minutes: the end of COMY's ramp
    // 0.5 h is 30 minutes, which gives 300 tenths on the slider and puts COMY at the end of its
    // ramp, 100 %.
    EXPECT_EQ(TimeSlider()->value(), 300);
    EXPECT_EQ(Slider("COMY")->value(), 100);
    EXPECT_EQ(window->RtLineSeriesTimeHighlight()->XValues(), QVector<double>({30, 30, 30}));

    // The slider writes hours into the field, and its minute stays exact:
    // the design replaces COMX's point at 12.4 minutes.
    TimeSlider()->setFocus();
    // 124 tenths are 12.4 minutes, shown in the field as 12.4/60 h. Applying then replaces COMX's
    // point at 12.4 instead of adding a second one.
    TimeSlider()->setValue(124);
    EXPECT_DOUBLE_EQ(TimeField()->Value(), 12.4 / 60);
    Type(Field("COMX"), QStringLiteral("25"));
    QTest::mouseClick(Find<QPushButton>("BitBtnDesignerApply"), Qt::LeftButton);
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, QStringLiteral("0 10 Step\r\n12.4 25 Step\r\n"));
}

TEST_F(DesignerTest, TheTimeBarMarksTheFocusedDevicesProgramTime)
{
    Configure(QStringLiteral("COMX"), "ComboBoxDeviceFluid", 8);
    Configure(QStringLiteral("COMY"), "ComboBoxDeviceFluid", 8);
    // COMY starts the graph's clock; COMX starts 5 minutes later, so its
    // program is drawn from 5 minutes on.
    prompts.InputAnswers.enqueue(QStringLiteral("designer"));
    Click("BitBtn1");
    // COMX starts 5 minutes after COMY on the fixture's clock.
    clock.AdvanceSeconds(5 * 60);
    Focus(QStringLiteral("COMX"));
    Click("BitBtn1");
    ASSERT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();

    Type(TimeField(), QStringLiteral("2"));
    const TRtPointSeries* bar = window->RtLineSeriesTimeHighlight();
    ASSERT_EQ(bar->XValues().size(), 3);
    for (double x : bar->XValues())
        EXPECT_NEAR(x, 7, 1e-6); // the clock counts in days
    // COMX's drawn program starts at 5 minutes, so 2 minutes into it the bar stands at 7.
    EXPECT_DOUBLE_EQ(bar->XValues().first() - 2, window->SegmentSeries(QStringLiteral("COMX"))->XValues().first())
        << "2 minutes after the start of COMX's program as drawn";
    Focus(QStringLiteral("COMY"));
    // Focusing COMY moves the bar to 2, since COMY's program starts at the graph's origin.
    EXPECT_EQ(bar->XValues(), QVector<double>({2, 2, 2}));
}

} // namespace
