/*
 * Checks how the main window's chart turns segment programs and flow readings into point series.
 * It covers the points a program becomes, the style each series gets from its device, how dense
 * and long series are thinned, hour scaling, clearing, axis rounding, and zooming, panning and
 * scrolling. SegmentSeriesPoints and RoundedToTicks are tested as plain functions, while the other
 * tests use the WindowFixture window. The chart replots later through the event loop, so Drawn
 * processes pending events before reading what is drawn.
 */
#include "WindowFixture.h"

#include "ui/SegmentSeriesPoints.h"
#include "ui/widgets/RtGraph2D.h"
#include "ui/widgets/RtPointSeries.h"

#include <QAction>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace {

// Passes its argument through unchanged, so a brace list can be compared as a QList<QPointF>
// inside EXPECT_EQ.
QList<QPointF> Points(const QList<QPointF>& points)
{
    return points;
}

// What the chart draws once its pending replot has run.
QList<QPointF> Drawn(const TRtPointSeries* series)
{
    // Runs the chart's queued replot, so DrawnPoints reflects the latest data and axes.
    QCoreApplication::processEvents();
    return series->DrawnPoints();
}

TEST(SegmentSeriesPoints, StepsHoldRampsRunAndTheLastSetpointRunsOn)
{
    struct Case {
        const char* program;
        QList<QPointF> points;
    };
    // Points start at (0, 0). A step first holds the previous value until its own time and then
    // jumps, while a ramp runs straight to its point. The last setpoint runs on 1 % past the last
    // time: 20 gives 20.2, 5 gives 5.05, 3 gives 3.03. An empty program yields no points.
    const Case cases[] = {
        {"0 20 Step\r\n10 50 Step\r\n20 0 Ramp",
         {{0, 0}, {0, 0}, {0, 20}, {10, 20}, {10, 50}, {20, 0}, {20.2, 0}}},
        {"5 40 Ramp", {{0, 0}, {5, 40}, {5.05, 40}}},
        {"5 0 Ramp", {{5, 0}, {5.05, 0}}},          // from 0 % nothing to rise from
        {"0 40 Ramp", {{0, 40}, {0, 40}}},           // its extension stays at time 0
        {"0 40 step\r\n3 10 RAMP", {{0, 0}, {0, 0}, {0, 40}, {3, 10}, {3.03, 10}}}, // any letter case
        {"", {}},
    };
    for (const Case& c : cases) {
        const QList<QPointF> points = SegmentSeriesPoints(QString::fromLatin1(c.program), tspttKeep);
        EXPECT_EQ(points, c.points) << c.program;
    }
}

using GraphTest = WindowFixture;

TEST_F(GraphTest, UnreadableLineIsLeftOutOfTheDrawing)
{
    const QList<QPointF> points =
        SegmentSeriesPoints(QStringLiteral("2 30 Step\r\nxx\r\n4 60 Step"), tspttKeep);
    // The unreadable "xx" line is skipped, and the step at 4 continues from 30. A single "Failed
    // to read segment" message is shown.
    EXPECT_EQ(points, Points({{0, 0}, {2, 0}, {2, 30}, {4, 30}, {4, 60}, {4.04, 60}}));
    EXPECT_EQ(prompts.Messages, QStringList({"Failed to read segment"}));
}

TEST_F(GraphTest, SegmentSeriesIsMadeOnceStoredAndDrawnInTheDeviceColour)
{
    Focus(QStringLiteral("COMY")); // the chart draws the selected devices
    SetProgram(QStringLiteral("COMY"), QStringLiteral("0 20 Step\r\n10 50 Step\r\n20 0 Ramp"));
    // Called once to create COMY's series, which the chart then keeps per port.
    window->SegmentSerie(Device(QStringLiteral("COMY")));
    TRtPointSeries* series = window->SegmentSeries(QStringLiteral("COMY"));
    ASSERT_NE(series, nullptr);
    const QList<QPointF> program = Points({{0, 0}, {0, 0}, {0, 20}, {10, 20}, {10, 50}, {20, 0}, {20.2, 0}});
    // Once the chart has replotted, fitted to the data.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Drawn(series) == program; }))
        << series->DrawnPoints().size() << " points drawn";
    EXPECT_EQ(series->LineColor(), QColor(0, 0x80, 0)); // the demonstration device's green
    EXPECT_EQ(series->LineWidth(), 2);
    EXPECT_FALSE(series->PointsVisible());

    SetProgram(QStringLiteral("COMY"), QStringLiteral("5 40 Ramp"));
    window->SegmentSerie(Device(QStringLiteral("COMY")));
    // A second call with a new program refills the same series object.
    EXPECT_EQ(window->SegmentSeries(QStringLiteral("COMY")), series); // redrawn, not made again
    EXPECT_EQ(series->XValues(), QVector<double>({0, 5, 5.05}));

    // Both ends follow the data, rounded to ticks, once the replot runs.
    auto* graph = Find<TRtGraph2D>("RtGraph2DMain");
    // The data end at 5.05, which rounds up to a tick at 6; the replot changes the axis, so the
    // test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph->XAxis1().Stop() == 6.0; })) << graph->XAxis1().Stop();
    EXPECT_EQ(graph->XAxis1().Start(), 0.0);
    // The designer's time bar of the focused device runs from 0 to 100 % and
    // is followed as data too.
    EXPECT_EQ(graph->YAxis1().Stop(), 100.0);
}

TEST_F(GraphTest, MarkerShapeFollowsTheDeviceType)
{
    struct Case {
        tDeviceType type;
        TRtPointSymbol symbol;
    };
    const Case cases[] = {{dtMFCA, TRtPointSymbol::Circle}, {dtMFCB, TRtPointSymbol::Square},
                          {dtMFCC, TRtPointSymbol::Star},   {dtMFCD, TRtPointSymbol::Delta},
                          {dtPump, TRtPointSymbol::Diamond}};
    for (const Case& c : cases) {
        TDeviceInfo device = Device(QStringLiteral("COMX"));
        device.DevType = c.type;
        ASSERT_TRUE(StoreDevice(device));
        // Each call stores the changed device type first, so the flow series takes on that type's
        // marker.
        window->FlowSerie(device, 1, 10, false);
        const TRtPointSeries* flow = window->FlowSeries(QStringLiteral("COMX"));
        EXPECT_EQ(flow->PointSymbol(), c.symbol) << int(c.type);
        EXPECT_TRUE(flow->PointsVisible());
        EXPECT_EQ(flow->PointSize(), 25);
        EXPECT_EQ(flow->PointBorderWidth(), 2);
        EXPECT_EQ(flow->PointBorderColor(), QColor(Qt::black));
        EXPECT_EQ(flow->PointFillColor(), QColor::fromRgba(clRtPurple));
        EXPECT_EQ(flow->LineWidth(), 3);
    }
}

TEST_F(GraphTest, DenseFlowMarkersStandTheirSizeApart)
{
    // 2000 readings spread from 0 to 99.95 minutes, so the fitted time axis stops at 100.
    for (int i = 0; i < 2000; ++i)
        window->FlowSerie(Device(QStringLiteral("COMX")), i / 20.0, 50, false);
    const TRtPointSeries* flow = window->FlowSeries(QStringLiteral("COMX"));
    auto* graph = Find<TRtGraph2D>("RtGraph2DMain");
    // Fitted to the data and replotted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph->XAxis1().Stop() == 100.0; })) << graph->XAxis1().Stop();
    const int pixels = graph->axisRect()->width();
    const int skip = flow->Plottable()->scatterSkip();
    // scatterSkip leaves skip points without a marker between drawn ones. At pixels/2000 per
    // point, skip+1 points must span at least the 25-pixel marker size, while skip points fall
    // short of it.
    EXPECT_GE((skip + 1) * double(pixels) / 2000, 25.0);
    EXPECT_LT(skip * double(pixels) / 2000, 25.0); // and not sparser than needed

    // Clearing with true and adding one reading brings the skip back to 0 once the graph replots.
    window->FlowSerie(Device(QStringLiteral("COMX")), 0, 0, true);
    window->FlowSerie(Device(QStringLiteral("COMX")), 1, 50, false);
    graph->replot();
    EXPECT_EQ(flow->Plottable()->scatterSkip(), 0);
}

TEST_F(GraphTest, LongSeriesDrawsEachPixelColumnsExtremesAndZoomingInDrawsEveryPoint)
{
    constexpr int Points = 100000;
    constexpr int Spike = 54321;
    constexpr int Dip = 12345;
    for (int i = 0; i < Points; ++i) {
        // Values cycle between 50 and 50.6, with one spike to 97.5 and one dip to 2.5 that
        // thinning has to keep.
        const double y = i == Spike ? 97.5 : i == Dip ? 2.5 : 50 + (i % 7) / 10.0;
        window->FlowSerie(Device(QStringLiteral("COMX")), i / 60.0, y, false);
    }
    const TRtPointSeries* flow = window->FlowSeries(QStringLiteral("COMX"));
    auto* graph = Find<TRtGraph2D>("RtGraph2DMain");
    const QList<QPointF> whole = Drawn(flow);
    const int pixels = graph->axisRect()->width();
    // Thinning keeps at most four points per pixel column, with two extra columns allowed for the
    // points beyond the edges.
    EXPECT_LE(whole.size(), 4 * (pixels + 2));
    EXPECT_EQ(whole.first(), QPointF(0, 50));
    EXPECT_EQ(whole.last(), QPointF((Points - 1) / 60.0, float(50 + ((Points - 1) % 7) / 10.0))); // kept as float
    EXPECT_TRUE(whole.contains(QPointF(Spike / 60.0, 97.5)));
    EXPECT_TRUE(whole.contains(QPointF(Dip / 60.0, 2.5)));
    EXPECT_TRUE(std::is_sorted(whole.cbegin(), whole.cend(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));

    // 200 points in view: each drawn, with one beyond each edge.
    graph->ZoomTo(QCPRange((Spike - 0.5) / 60, (Spike + 199.5) / 60), QCPRange(0, 100));
    QList<QPointF> zoomed = Drawn(flow);
    ASSERT_EQ(zoomed.size(), 202);
    for (int i = 0; i < zoomed.size(); ++i)
        EXPECT_EQ(zoomed.at(i).x(), (Spike - 1 + i) / 60.0) << i;
}

TEST_F(GraphTest, FlowSeriesSkipsIdleDevicesAndIsClearedOnRequest)
{
    TDeviceInfo device = Device(QStringLiteral("COMX"));
    // A device in idle control mode gets no flow series at all.
    device.ControlMode = dcmIdle;
    ASSERT_TRUE(StoreDevice(device));
    window->FlowSerie(device, 1, 10, false);
    EXPECT_EQ(window->FlowSeries(QStringLiteral("COMX")), nullptr);

    device.ControlMode = dcmSegment;
    ASSERT_TRUE(StoreDevice(device));
    // Device is read again after storing, so the series follows the stored segment mode.
    window->FlowSerie(Device(QStringLiteral("COMX")), 1, 10, false);
    window->FlowSerie(Device(QStringLiteral("COMX")), 2, 20, false);
    TRtPointSeries* flow = window->FlowSeries(QStringLiteral("COMX"));
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->YValues(), QVector<double>({10, 20}));

    // The true argument clears the series, and both its values and the plottable's data end up
    // empty.
    window->FlowSerie(Device(QStringLiteral("COMX")), 0, 0, true);
    EXPECT_TRUE(flow->XValues().isEmpty());
    EXPECT_TRUE(flow->Plottable()->data()->isEmpty());
}

TEST_F(GraphTest, HoursDrawNinetyMinutesAtOnePointFive)
{
    SetProgram(QStringLiteral("COMX"), QStringLiteral("90 40 Ramp"));
    Focus(QStringLiteral("COMX"));
    // The reading at 90 minutes is stored in minutes and drawn at 1.5 once hours are chosen.
    window->FlowSerie(Device(QStringLiteral("COMX")), 90, 30, false);
    window->SegmentSerie(Device(QStringLiteral("COMX")));

    window->Hour1Click();
    const TDeviceInfo device = Device(QStringLiteral("COMX"));
    EXPECT_EQ(Drawn(window->FlowSeries(device.COMPort)), Points({{1.5, 30}}));
    // The ramp point at 90 minutes becomes 1.5 h, and its 1 % extension at 90.9 minutes becomes
    // 1.515 h.
    EXPECT_EQ(Drawn(window->SegmentSeries(device.COMPort)), Points({{0, 0}, {1.5, 40}, {1.515, 40}}));
    EXPECT_EQ(window->FlowSeries(device.COMPort)->XValues(), QVector<double>({90})); // kept in minutes

    window->FlowSerie(device, 120, 35, false); // points added later are scaled as well
    EXPECT_EQ(Drawn(window->FlowSeries(device.COMPort)).last(), QPointF(2, 35));
}

TEST_F(GraphTest, ClearGraphEmptiesTheSeriesOfListedDevices)
{
    window->SegmentSerie(Device(QStringLiteral("COMX")));
    window->FlowSerie(Device(QStringLiteral("COMX")), 1, 10, false);
    // With false, the segment series keeps its points, while the menu action below empties both
    // series.
    window->ClearGraph(false);
    EXPECT_FALSE(window->SegmentSeries(QStringLiteral("COMX"))->XValues().isEmpty());

    Find<QAction>("Cleargraphdiscarddata1")->trigger();
    EXPECT_TRUE(window->SegmentSeries(QStringLiteral("COMX"))->XValues().isEmpty());
    EXPECT_TRUE(window->FlowSeries(QStringLiteral("COMX"))->XValues().isEmpty());
}

TEST_F(GraphTest, TimeHighlightStartsEmptyWideAndRed)
{
    TRtPointSeries* highlight = window->RtLineSeriesTimeHighlight();
    ASSERT_NE(highlight, nullptr);
    EXPECT_EQ(highlight->objectName(), QStringLiteral("RtLineSeriesTimeHighlight"));
    EXPECT_TRUE(highlight->XValues().isEmpty());
    EXPECT_EQ(highlight->LineWidth(), 10);
    EXPECT_EQ(highlight->LineColor(), QColor(Qt::red));
    EXPECT_FALSE(highlight->PointsVisible());

    window->Hour1Click(); // scaled like the device series
    // Points are set in minutes and drawn in hours: 90 minutes gives 1.5.
    highlight->SetPoints({{90, 0}, {90, 100}, {90, 0}});
    EXPECT_EQ(Drawn(highlight), Points({{1.5, 0}, {1.5, 100}, {1.5, 0}}));
}

TEST(RoundedToTicks, WidensToRoundSteps)
{
    struct Case {
        double lower, upper, roundedLower, roundedUpper;
    };
    const Case cases[] = {
        {0, 24.24, 0, 25}, {0, 100, 0, 100}, {0, 20.2, 0, 25}, {-3, 47, -10, 50},
        {0.3, 0.87, 0.3, 0.9}, {5, 5, 4, 6}, // a single value gets room around it
    };
    for (const Case& c : cases) {
        const QCPRange range = RoundedToTicks(c.lower, c.upper);
        EXPECT_NEAR(range.lower, c.roundedLower, 1e-12) << c.lower << ".." << c.upper;
        EXPECT_NEAR(range.upper, c.roundedUpper, 1e-12) << c.lower << ".." << c.upper;
    }
}

TEST_F(GraphTest, ZoomStackStepsBackAndReturnsToTheFullView)
{
    auto* graph = Find<TRtGraph2D>("RtGraph2DMain");
    // A fixed size makes the drag offsets fall inside the axis rect and keeps the (2, 2) corner
    // outside it.
    graph->resize(800, 400);
    graph->replot();
    const QCPRange fullTime = graph->TimeAxis()->range();
    const QCPRange fullFlow = graph->FlowAxis()->range();
    const QPoint outside(2, 2);
    ASSERT_FALSE(graph->axisRect()->rect().contains(outside));

    // Presses at the axis rect's centre minus the offset and releases at the centre plus it, so
    // zoomIn marks a 200 by 100 pixel rectangle.
    auto drag = [graph](QPoint offset, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        const QPoint middle = graph->axisRect()->rect().center();
        QTest::mousePress(graph, Qt::LeftButton, keys, middle - offset);
        QTest::mouseMove(graph, middle + offset);
        QTest::mouseRelease(graph, Qt::LeftButton, keys, middle + offset);
    };
    auto zoomIn = [&drag] { drag(QPoint(100, 50)); };

    zoomIn();
    ASSERT_TRUE(graph->IsZoomed());
    const QCPRange firstZoom = graph->TimeAxis()->range();
    EXPECT_LT(firstZoom.size(), fullTime.size());
    EXPECT_LT(graph->FlowAxis()->range().size(), fullFlow.size());
    EXPECT_TRUE(graph->findChild<QScrollBar*>()->isVisible());
    zoomIn();
    EXPECT_LT(graph->TimeAxis()->range().size(), firstZoom.size());

    // A single click outside the axis rect steps back one zoom level, here to the first zoom.
    QTest::mouseClick(graph, Qt::LeftButton, Qt::NoModifier, outside);
    EXPECT_DOUBLE_EQ(graph->TimeAxis()->range().lower, firstZoom.lower);
    EXPECT_DOUBLE_EQ(graph->TimeAxis()->range().upper, firstZoom.upper);

    zoomIn();
    zoomIn(); // three levels deep: the double-click's own presses step back only some
    // A double click outside returns to the full view from three levels deep, and the scroll bar
    // is hidden again.
    QTest::mouseDClick(graph, Qt::LeftButton, Qt::NoModifier, outside);
    EXPECT_FALSE(graph->IsZoomed());
    EXPECT_DOUBLE_EQ(graph->TimeAxis()->range().lower, fullTime.lower);
    EXPECT_DOUBLE_EQ(graph->TimeAxis()->range().upper, fullTime.upper);
    EXPECT_DOUBLE_EQ(graph->FlowAxis()->range().upper, fullFlow.upper);
    EXPECT_FALSE(graph->findChild<QScrollBar*>()->isVisible());

    // Shift-drag pans: the span stays, the view moves; a click outside comes back.
    drag(QPoint(50, 0), Qt::ShiftModifier);
    EXPECT_NEAR(graph->TimeAxis()->range().size(), fullTime.size(), 1e-9);
    EXPECT_LT(graph->TimeAxis()->range().lower, fullTime.lower);
    QTest::mouseClick(graph, Qt::LeftButton, Qt::NoModifier, outside);
    EXPECT_DOUBLE_EQ(graph->TimeAxis()->range().lower, fullTime.lower);
}

TEST_F(GraphTest, ScrollBarsMoveTheZoomedView)
{
    auto* graph = Find<TRtGraph2D>("RtGraph2DMain");
    graph->TimeAxis()->setRange(0, 100);
    // Zooming the time axis to 0 to 10 out of 0 to 100 leaves the horizontal scroll bar at 0.
    // Moving it to its maximum shifts the view to 90 to 100 and keeps the 10-minute span.
    graph->ZoomTo(QCPRange(0, 10), QCPRange(0, 100));
    QScrollBar* timeBar = nullptr;
    for (QScrollBar* bar : graph->findChildren<QScrollBar*>()) {
        if (bar->orientation() == Qt::Horizontal)
            timeBar = bar;
    }
    ASSERT_NE(timeBar, nullptr);
    EXPECT_EQ(timeBar->value(), 0);
    timeBar->setValue(timeBar->maximum());
    EXPECT_NEAR(graph->TimeAxis()->range().lower, 90, 1e-9);
    EXPECT_NEAR(graph->TimeAxis()->range().upper, 100, 1e-9);
}

} // namespace
