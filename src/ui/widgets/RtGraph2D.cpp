/*
 * Builds a QCustomPlot chart whose bottom time axis and right flow axis follow the data of its
 * TRtPointSeries children until the operator zooms. Series call ScheduleReplot, and a
 * zero-interval timer merges those requests into one ReplotNow. ReplotNow either redraws only the
 * newest points' layer or calls replot; every replot's beforeReplot signal runs PrepareSeries,
 * which hands each series its points and records the drawn view. zoomStack holds earlier views,
 * and its first entry is the full view. A non-empty stack means zoomed: the scroll bars show and
 * FitToData stops moving the axes.
 */
#include "ui/widgets/RtGraph2D.h"

#include "ui/widgets/RtPointSeries.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr int CaptionPointSize = 14;
constexpr int NumberPointSize = 12;
constexpr int TargetTickCount = 5;
constexpr int MinZoomRectPixels = 4; // a smaller drag is a slip of the hand, not a zoom
constexpr int ScrollSteps = 10000;   // resolution of the scroll bars over the full view

QFont BoldFont(QFont font, int pointSize)
{
    font.setBold(true);
    font.setPointSize(pointSize);
    return font;
}

// Maps the view inside the extent to scroll bar units. The page is the view's share of
// ScrollSteps, and the value is its offset from the left end, or from the top end for flow, where
// high values sit at the top. For example, with extent 0..100 and view 20..30, the page is 1000,
// the range is 0..9000 and the value is 2000; with fromTop the offset is 100−30=70, giving 7000.
void SetScrollBar(QScrollBar* bar, const QCPRange& extent, const QCPRange& view, bool fromTop)
{
    const double span = extent.size();
    // qBound keeps the page at least one step, so setRange never gets a negative maximum; an empty
    // extent shows a single full page.
    const int page = span > 0 ? qBound(1, int(std::lround(ScrollSteps * view.size() / span)), ScrollSteps)
                              : ScrollSteps;
    bar->setRange(0, ScrollSteps - page);
    bar->setPageStep(page);
    bar->setSingleStep(qMax(1, page / 10));
    const double offset = fromTop ? extent.upper - view.upper : view.lower - extent.lower;
    bar->setValue(span > 0 ? int(std::lround(ScrollSteps * offset / span)) : 0);
}

// Reverses SetScrollBar and keeps the view's size. For example, value 2000 over extent 0..100 with
// a 10-wide view gives 20..30.
QCPRange ScrolledView(const QCPRange& extent, const QCPRange& view, int value, bool fromTop)
{
    const double offset = value * extent.size() / ScrollSteps;
    if (fromTop)
        return QCPRange(extent.upper - offset - view.size(), extent.upper - offset);
    return QCPRange(extent.lower + offset, extent.lower + offset + view.size());
}

} // namespace

void TRtAxis::SetCaption(const QString& caption)
{
    axis->setLabel(caption);
    // A queued replot lets several setters called in one event share one drawing.
    axis->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

void TRtAxis::SetStop(double stop)
{
    axis->setRangeUpper(stop);
    axis->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

void TRtAxis::SetRange(double start, double stop)
{
    axis->setRange(start, stop);
    axis->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

TRtGraph2D::TRtGraph2D(QWidget* parent)
    : QCustomPlot(parent)
    , timeScrollBar(new QScrollBar(Qt::Horizontal, this))
    , flowScrollBar(new QScrollBar(Qt::Vertical, this))
{
    setBackground(Qt::white);
    axisRect()->setBackground(Qt::white);
    const QFont captionFont = BoldFont(font(), CaptionPointSize);
    const QFont numberFont = BoldFont(font(), NumberPointSize);
    for (QCPAxis* axis : axisRect()->axes()) {
        axis->grid()->setVisible(false);
        axis->setLabelFont(captionFont);
        axis->setTickLabelFont(numberFont);
    }
    // Only yAxis2 carries flow: every drag, zoom, fit and scroll bar uses it, and the left axis
    // stays hidden.
    yAxis->setVisible(false);
    yAxis2->setVisible(true);
    xAxis->setLabel(QStringLiteral("Time, m"));
    xAxis->setRange(1, 2);
    yAxis2->setLabel(QStringLiteral("Flow, %"));
    yAxis2->setRange(0, 100);

    // Wide lines through a day of points cost the stroker hundreds of
    // milliseconds per replot; drawn as one polyline they take a few.
    setPlottingHint(QCP::phFastPolylines, true);

    // The top layer has a buffer of its own (it carries the zoom rectangle
    // while it is dragged): drawing the newest points there leaves the rest
    // as drawn, without a further chart-sized buffer.
    newestPointsLayer = layer(QStringLiteral("overlay"));

    // A left drag pans only with Shift held, because mousePressEvent turns the selection rectangle
    // off for that press. Otherwise srmCustom makes the drag emit accepted with its rectangle
    // instead of QCustomPlot zooming on its own.
    setInteractions(QCP::iRangeDrag);
    axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    axisRect()->setRangeDragAxes(xAxis, yAxis2);
    setSelectionRectMode(QCP::srmCustom);
    connect(selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QMouseEvent*) { ZoomToRect(rect); });

    // A zero interval fires once the current event (an engine tick, a
    // refresh of several series) is done, so all its changes share one replot.
    replotTimer.setSingleShot(true);
    replotTimer.setInterval(0);
    connect(&replotTimer, &QTimer::timeout, this, &TRtGraph2D::ReplotNow);
    // Every whole replot, including those QCustomPlot starts itself on a resize or a drag, first
    // runs PrepareSeries, so the series' data matches the view being drawn.
    connect(this, &QCustomPlot::beforeReplot, this, &TRtGraph2D::PrepareSeries);

    timeScrollBar->hide();
    flowScrollBar->hide();
    connect(timeScrollBar, &QScrollBar::valueChanged, this, &TRtGraph2D::ScrollTime);
    connect(flowScrollBar, &QScrollBar::valueChanged, this, &TRtGraph2D::ScrollFlow);
    // Any range change, whether from a drag, a zoom, a fit or a scroll, updates the scroll bars.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &TRtGraph2D::SyncScrollBars);
    connect(yAxis2, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &TRtGraph2D::SyncScrollBars);
}

TRtGraph2D::~TRtGraph2D()
{
    // The series take their plottables off the chart, which must still be whole.
    qDeleteAll(findChildren<TRtPointSeries*>(Qt::FindDirectChildrenOnly));
}

// The flags accumulate until ReplotNow clears them. For example, Append (true) followed by SetPen
// (false) in one event still yields a whole replot, because wholeReplotDue stays set.
void TRtGraph2D::ScheduleReplot(bool changedData)
{
    dataChanged = dataChanged || changedData;
    wholeReplotDue = wholeReplotDue || !changedData;
    if (!replotTimer.isActive())
        replotTimer.start();
}

void TRtGraph2D::ReplotNow()
{
    // When the fit widens an axis, CurrentView no longer equals drawnView, so the check below
    // falls through to a whole replot.
    if (dataChanged && !IsZoomed())
        FitToData();
    dataChanged = false;
    // The short-circuit order means series are asked for their newest points only when no style
    // change is pending and the chart's ranges and rectangle match its last whole drawing.
    if (!wholeReplotDue && CurrentView() == drawnView && axisRect()->rect() == drawnRect && PrepareNewestPoints())
        newestPointsLayer->replot();
    else
        replot();
}

void TRtGraph2D::PrepareSeries()
{
    // These are cleared here rather than in ReplotNow, so replots that QCustomPlot starts on its
    // own also count as whole drawings.
    wholeReplotDue = false;
    drawnView = CurrentView();
    drawnRect = axisRect()->rect();
    for (TRtPointSeries* series : findChildren<TRtPointSeries*>(Qt::FindDirectChildrenOnly))
        series->PrepareDrawing();
}

bool TRtGraph2D::PrepareNewestPoints()
{
    const QList<TRtPointSeries*> series = findChildren<TRtPointSeries*>(Qt::FindDirectChildrenOnly);
    // all_of stops at the first series that refuses. Those already asked were given newest points,
    // but the whole replot that follows runs PrepareDrawing, which clears every newest layer.
    return std::all_of(series.cbegin(), series.cend(), [](TRtPointSeries* s) { return s->PrepareNewestPoints(); });
}

void TRtGraph2D::FitToData()
{
    QCPRange time, flow;
    bool haveData = false;
    // Takes the union of the visible series' bounds; Bounds skips series without points or without
    // a numeric value.
    for (const TRtPointSeries* series : findChildren<TRtPointSeries*>(Qt::FindDirectChildrenOnly)) {
        QCPRange keys, values;
        if (!series->Visible() || !series->Bounds(keys, values))
            continue;
        if (!haveData) {
            time = keys;
            flow = values;
            haveData = true;
        } else {
            time.expand(keys);
            flow.expand(values);
        }
    }
    if (!haveData)
        return; // nothing to follow: the ends stay where they are
    xAxis->setRange(RoundedToTicks(time.lower, time.upper));
    yAxis2->setRange(RoundedToTicks(flow.lower, flow.upper));
}

void TRtGraph2D::SetView(const View& view)
{
    xAxis->setRange(view.time);
    yAxis2->setRange(view.flow);
}

void TRtGraph2D::ZoomTo(const QCPRange& time, const QCPRange& flow)
{
    // The view before the zoom is pushed so ZoomBack can restore it; the first push records the
    // full view.
    zoomStack.append(CurrentView());
    SetView({time, flow});
    LayOutScrollBars();
    replot();
}

void TRtGraph2D::ZoomToRect(const QRect& rect)
{
    if (rect.width() < MinZoomRectPixels || rect.height() < MinZoomRectPixels)
        return;
    const QCPRange time(xAxis->pixelToCoord(rect.left()), xAxis->pixelToCoord(rect.right()));
    // Pixel y grows downward, so the rectangle's bottom edge gives the lower flow value.
    const QCPRange flow(yAxis2->pixelToCoord(rect.bottom()), yAxis2->pixelToCoord(rect.top()));
    ZoomTo(time, flow);
}

void TRtGraph2D::ZoomBack()
{
    if (zoomStack.isEmpty())
        return;
    SetView(zoomStack.takeLast());
    if (zoomStack.isEmpty())
        FitToData(); // back at the full view, which follows the data again
    LayOutScrollBars();
    replot();
}

void TRtGraph2D::ZoomFull()
{
    if (zoomStack.isEmpty())
        return;
    // The first stack entry is the full view, and FitToData then widens it to take in data that
    // arrived while zoomed.
    SetView(zoomStack.first());
    zoomStack.clear();
    FitToData();
    LayOutScrollBars();
    replot();
}

bool TRtGraph2D::OutsideAxes(const QPoint& pos) const
{
    // Tick labels and captions lie outside the axis rectangle, so a click on them steps back too.
    return !axisRect()->rect().contains(pos);
}

void TRtGraph2D::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OutsideAxes(event->position().toPoint())) {
        ZoomBack();
        event->accept();
        return;
    }
    const bool pan = event->modifiers().testFlag(Qt::ShiftModifier);
    if (pan && event->button() == Qt::LeftButton && !IsZoomed()) {
        // Panning leaves the full view: keep it to come back to.
        zoomStack.append(CurrentView());
        LayOutScrollBars();
    }
    // Shift turns the selection rectangle off for this press, so iRangeDrag pans;
    // mouseReleaseEvent turns it back on after the base class ends the drag.
    setSelectionRectMode(pan ? QCP::srmNone : QCP::srmCustom);
    QCustomPlot::mousePressEvent(event);
}

void TRtGraph2D::mouseReleaseEvent(QMouseEvent* event)
{
    QCustomPlot::mouseReleaseEvent(event);
    setSelectionRectMode(QCP::srmCustom);
}

void TRtGraph2D::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OutsideAxes(event->position().toPoint())) {
        ZoomFull();
        event->accept();
        return;
    }
    QCustomPlot::mouseDoubleClickEvent(event);
}

void TRtGraph2D::resizeEvent(QResizeEvent* event)
{
    QCustomPlot::resizeEvent(event);
    LayOutScrollBars();
}

void TRtGraph2D::LayOutScrollBars()
{
    const bool zoomed = IsZoomed();
    QRect area = rect();
    if (zoomed) {
        // The bars take the style's scroll bar width off the right and bottom edges, and the plot
        // viewport shrinks to the rest, so the bars never cover the chart.
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        area.adjust(0, 0, -extent, -extent);
        timeScrollBar->setGeometry(0, area.bottom() + 1, area.width(), extent);
        flowScrollBar->setGeometry(area.right() + 1, 0, extent, area.height());
    }
    timeScrollBar->setVisible(zoomed);
    flowScrollBar->setVisible(zoomed);
    setViewport(area);
    SyncScrollBars();
}

void TRtGraph2D::SyncScrollBars()
{
    // The flag blocks feedback: setValue emits valueChanged, and without the flag ScrollTime or
    // ScrollFlow would move the axes again while the bars are being set.
    if (!IsZoomed() || syncingScrollBars)
        return;
    syncingScrollBars = true;
    // The extent spans the full view plus the current one, so a view panned beyond the full view
    // still fits inside the bar.
    scrollExtent = zoomStack.first();
    scrollExtent.time.expand(xAxis->range());
    scrollExtent.flow.expand(yAxis2->range());
    SetScrollBar(timeScrollBar, scrollExtent.time, xAxis->range(), false);
    SetScrollBar(flowScrollBar, scrollExtent.flow, yAxis2->range(), true);
    syncingScrollBars = false;
}

void TRtGraph2D::ScrollTime(int value)
{
    if (syncingScrollBars)
        return;
    // Setting the range triggers SyncScrollBars, which recomputes scrollExtent; the queued replot
    // lets the many values of a dragged bar share one drawing.
    xAxis->setRange(ScrolledView(scrollExtent.time, xAxis->range(), value, false));
    replot(rpQueuedReplot);
}

void TRtGraph2D::ScrollFlow(int value)
{
    if (syncingScrollBars)
        return;
    yAxis2->setRange(ScrolledView(scrollExtent.flow, yAxis2->range(), value, true));
    replot(rpQueuedReplot);
}

QCPRange RoundedToTicks(double lower, double upper)
{
    // Equal or reversed ends get room on both sides, with a pad of at least 1: for example, 7..7
    // becomes 6..8 and 50..50 becomes 45..55.
    if (!(upper > lower)) {
        // A single value: give it room on both sides.
        const double pad = qMax(1.0, std::abs(lower) * 0.1);
        lower -= pad;
        upper += pad;
    }
    // For example, 3..47 gives a rough step of 8.8, a magnitude of 1 and a mantissa of 8.8, whose
    // nearest candidate is 10. The step is 10, and the range becomes floor(0.3)·10..ceil(4.7)·10 =
    // 0..50.
    const double rough = (upper - lower) / TargetTickCount;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / magnitude;
    double best = 1;
    // Starting from 1, the candidate nearest the mantissa wins; on a tie the smaller one stays,
    // because the comparison is strict.
    for (double candidate : {2.0, 2.5, 5.0, 10.0}) {
        if (std::abs(candidate - mantissa) < std::abs(best - mantissa))
            best = candidate;
    }
    const double step = best * magnitude;
    constexpr double Slack = 1e-9; // an end on a tick stays there despite rounding noise
    return QCPRange(std::floor(lower / step + Slack) * step, std::ceil(upper / step - Slack) * step);
}
