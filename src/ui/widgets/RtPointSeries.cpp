#include "ui/widgets/RtPointSeries.h"

#include "ui/widgets/RtGraph2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QCPScatterStyle::ScatterShape Shape(TRtPointSymbol symbol)
{
    switch (symbol) {
    case TRtPointSymbol::Circle: return QCPScatterStyle::ssCircle;
    case TRtPointSymbol::Square: return QCPScatterStyle::ssSquare;
    case TRtPointSymbol::Star: return QCPScatterStyle::ssStar;
    case TRtPointSymbol::Delta: return QCPScatterStyle::ssTriangle;
    case TRtPointSymbol::Diamond: return QCPScatterStyle::ssDiamond;
    }
    return QCPScatterStyle::ssCircle;
}

// Points per summary block: the block's lowest and highest stand for it
// when a pixel column spans it whole.
constexpr qsizetype SummaryBlock = 64;
// A pixel column draws at most its first, lowest, highest and last point.
constexpr qsizetype PointsPerPixelColumn = 4;
// The newest points are drawn on their own layer for at most about a minute
// of a controller's readings before the whole chart is drawn again.
constexpr qsizetype NewestPointsLimit = 60;

// A point without a value (NaN, drawn as a gap) is never the lowest or the
// highest while a point beside it has one; compared as numbers, it would be
// neither lower nor higher than anything and so stick as the first pick.
bool Lower(float value, float than)
{
    return !std::isnan(value) && (std::isnan(than) || value < than);
}

bool Higher(float value, float than)
{
    return !std::isnan(value) && (std::isnan(than) || value > than);
}

} // namespace

TRtPointSeries::TRtPointSeries(TRtGraph2D* graph)
    : QObject(graph)
    , graph(graph)
    , plottable(graph->addGraph(graph->TimeAxis(), graph->FlowAxis()))
    , newest(graph->addGraph(graph->TimeAxis(), graph->FlowAxis()))
{
    plottable->setAdaptiveSampling(true);
    // Unnamed ("Graph 1" otherwise) until its owner names it: a picture's
    // legend leaves unnamed series out.
    plottable->setName(QString());
    newest->setLayer(graph->NewestPointsLayer());
    newest->removeFromLegend();
    ApplyPointStyle();
}

TRtPointSeries::~TRtPointSeries()
{
    graph->removeGraph(newest);
    graph->removeGraph(plottable);
    graph->ScheduleReplot(false);
}

QColor TRtPointSeries::LineColor() const
{
    return plottable->pen().color();
}

void TRtPointSeries::SetLineColor(const QColor& color)
{
    QPen pen = plottable->pen();
    pen.setColor(color);
    SetPen(pen);
}

double TRtPointSeries::LineWidth() const
{
    return plottable->pen().widthF();
}

void TRtPointSeries::SetLineWidth(double width)
{
    QPen pen = plottable->pen();
    pen.setWidthF(width);
    SetPen(pen);
}

void TRtPointSeries::SetPen(const QPen& pen)
{
    // Series are restyled at every new point: only a change costs a whole replot.
    if (pen == plottable->pen())
        return;
    plottable->setPen(pen);
    newest->setPen(pen);
    graph->ScheduleReplot(false);
}

void TRtPointSeries::SetPointsVisible(bool visible)
{
    if (pointsVisible == visible)
        return;
    pointsVisible = visible;
    ApplyPointStyle();
}

void TRtPointSeries::SetPointSize(double size)
{
    if (pointSize == size)
        return;
    pointSize = size;
    ApplyPointStyle();
}

void TRtPointSeries::SetPointBorderWidth(double width)
{
    if (pointBorderWidth == width)
        return;
    pointBorderWidth = width;
    ApplyPointStyle();
}

void TRtPointSeries::SetPointBorderColor(const QColor& color)
{
    if (pointBorderColor == color)
        return;
    pointBorderColor = color;
    ApplyPointStyle();
}

void TRtPointSeries::SetPointFillColor(const QColor& color)
{
    if (pointFillColor == color)
        return;
    pointFillColor = color;
    ApplyPointStyle();
}

void TRtPointSeries::SetPointSymbol(TRtPointSymbol symbol)
{
    if (pointSymbol == symbol)
        return;
    pointSymbol = symbol;
    ApplyPointStyle();
}

void TRtPointSeries::ApplyPointStyle()
{
    if (pointsVisible)
        plottable->setScatterStyle(QCPScatterStyle(Shape(pointSymbol), QPen(pointBorderColor, pointBorderWidth),
                                                   QBrush(pointFillColor), pointSize));
    else
        plottable->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    graph->ScheduleReplot(false);
}

bool TRtPointSeries::Visible() const
{
    return plottable->visible();
}

void TRtPointSeries::SetVisible(bool visible)
{
    plottable->setVisible(visible);
    newest->setVisible(visible);
    graph->ScheduleReplot(true);
    graph->ScheduleReplot(false);
}

void TRtPointSeries::SetXValueTransformation(XValueTransformation newTransformation)
{
    transformation = std::move(newTransformation);
    Invalidate();
}

QVector<double> TRtPointSeries::YValues() const
{
    return QVector<double>(yValues.cbegin(), yValues.cend());
}

bool TRtPointSeries::Bounds(QCPRange& keys, QCPRange& values) const
{
    if (xValues.isEmpty() || std::isnan(lowest))
        return false;
    keys = QCPRange(DrawnX(xValues.first()), DrawnX(xValues.last()));
    values = QCPRange(lowest, highest);
    return true;
}

void TRtPointSeries::Append(double x, double y)
{
    if (!xValues.isEmpty() && x < xValues.last()) {
        // Out of order: placed after the points at its X, as drawn.
        const qsizetype at = std::upper_bound(xValues.cbegin(), xValues.cend(), x) - xValues.cbegin();
        xValues.insert(at, x);
        yValues.insert(at, float(y));
        Summarize(at);
        DataChanged();
    } else {
        xValues.append(x);
        yValues.append(float(y));
        Summarize(xValues.size() - 1);
        // Drawn with the newest points, or with the whole chart when it is next drawn.
        graph->ScheduleReplot(true);
    }
}

void TRtPointSeries::SetPoints(const QList<QPointF>& points)
{
    QList<QPointF> sorted = points;
    // A vertical step has two points at one X; their order must survive.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    xValues.clear();
    yValues.clear();
    xValues.reserve(sorted.size());
    yValues.reserve(sorted.size());
    for (const QPointF& point : sorted) {
        xValues.append(point.x());
        yValues.append(float(point.y()));
    }
    Summarize(0);
    DataChanged();
}

void TRtPointSeries::Clear()
{
    xValues.clear();
    yValues.clear();
    Summarize(0);
    plottable->data()->clear();
    newest->data()->clear();
    DataChanged();
}

void TRtPointSeries::Invalidate()
{
    DataChanged();
}

void TRtPointSeries::DataChanged()
{
    drawnCurrent = false;
    graph->ScheduleReplot(true);
}

void TRtPointSeries::Summarize(qsizetype from)
{
    const qsizetype count = xValues.size();
    const qsizetype blocks = (count + SummaryBlock - 1) / SummaryBlock;
    qsizetype block = std::min(from / SummaryBlock, blocks);
    blockMin.resize(blocks);
    blockMax.resize(blocks);
    for (; block < blocks; ++block) {
        const qsizetype first = block * SummaryBlock;
        const qsizetype end = std::min(first + SummaryBlock, count);
        qint32 low = qint32(first);
        qint32 high = qint32(first);
        for (qsizetype i = first + 1; i < end; ++i) {
            if (Lower(yValues.at(i), yValues.at(low)))
                low = qint32(i);
            if (Higher(yValues.at(i), yValues.at(high)))
                high = qint32(i);
        }
        blockMin[block] = low;
        blockMax[block] = high;
    }
    const auto take = [this](float value) {
        if (Lower(value, lowest))
            lowest = value;
        if (Higher(value, highest))
            highest = value;
    };
    if (from == 0) {
        lowest = highest = std::numeric_limits<float>::quiet_NaN();
        for (qsizetype b = 0; b < blocks; ++b) {
            take(yValues.at(blockMin.at(b)));
            take(yValues.at(blockMax.at(b)));
        }
    } else {
        for (qsizetype i = from; i < count; ++i)
            take(yValues.at(i));
    }
}

qsizetype TRtPointSeries::FirstDrawnAtOrAfter(double drawnX, qsizetype from, qsizetype to) const
{
    // The transformation keeps the order of X: a binary search holds.
    const auto begin = xValues.cbegin();
    return std::partition_point(begin + from, begin + to, [&](double x) { return DrawnX(x) < drawnX; }) - begin;
}

void TRtPointSeries::AppendEnvelope(QVector<QCPGraphData>& drawn, qsizetype from, qsizetype to) const
{
    qsizetype low = from;
    qsizetype high = from;
    const auto consider = [&](qsizetype i) {
        if (Lower(yValues.at(i), yValues.at(low)))
            low = i;
        if (Higher(yValues.at(i), yValues.at(high)))
            high = i;
    };
    qsizetype i = from;
    for (; i < to && i % SummaryBlock != 0; ++i)
        consider(i);
    for (; i + SummaryBlock <= to; i += SummaryBlock) {
        consider(blockMin.at(i / SummaryBlock));
        consider(blockMax.at(i / SummaryBlock));
    }
    for (; i < to; ++i)
        consider(i);
    // In their order along the series, each point once.
    qsizetype picks[] = {from, std::min(low, high), std::max(low, high), to - 1};
    qsizetype last = -1;
    for (qsizetype pick : picks) {
        if (pick == last)
            continue;
        drawn.append(QCPGraphData(DrawnX(xValues.at(pick)), yValues.at(pick)));
        last = pick;
    }
}

void TRtPointSeries::PrepareDrawing()
{
    const QCPRange shown = plottable->keyAxis()->range();
    const int pixels = plottable->keyAxis()->axisRect()->width();
    const qsizetype count = xValues.size();
    if (!drawnCurrent || ViewChanged() || settledCount != count) {
        // One point beyond each end, so that the line runs to the edges.
        const qsizetype begin = std::max<qsizetype>(FirstDrawnAtOrAfter(shown.lower, 0, count) - 1, 0);
        qsizetype end = FirstDrawnAtOrAfter(shown.upper, begin, count);
        end = std::min(end + 1, count);
        QVector<QCPGraphData> drawn;
        if (pixels <= 0 || end - begin <= PointsPerPixelColumn * qsizetype(pixels)) {
            drawn.reserve(end - begin);
            for (qsizetype i = begin; i < end; ++i)
                drawn.append(QCPGraphData(DrawnX(xValues.at(i)), yValues.at(i)));
        } else {
            drawn.reserve(PointsPerPixelColumn * (pixels + 2));
            const double columnWidth = shown.size() / pixels;
            for (qsizetype i = begin; i < end;) {
                const double column = std::floor((DrawnX(xValues.at(i)) - shown.lower) / columnWidth);
                const qsizetype next = std::max(FirstDrawnAtOrAfter(shown.lower + (column + 1) * columnWidth, i, end), i + 1);
                AppendEnvelope(drawn, i, next);
                i = next;
            }
        }
        plottable->data()->set(drawn, true);
        drawnCurrent = true;
        drawnLower = shown.lower;
        drawnUpper = shown.upper;
        drawnPixels = pixels;
        settledCount = count;
    }
    newest->data()->clear();
    SpaceMarkers();
}

bool TRtPointSeries::ViewChanged() const
{
    const QCPRange shown = plottable->keyAxis()->range();
    return shown.lower != drawnLower || shown.upper != drawnUpper
           || plottable->keyAxis()->axisRect()->width() != drawnPixels;
}

bool TRtPointSeries::PrepareNewestPoints()
{
    const qsizetype count = xValues.size();
    if (count == settledCount)
        return drawnCurrent && !ViewChanged();
    if (!drawnCurrent || ViewChanged() || settledCount == 0 || count - settledCount > NewestPointsLimit)
        return false;
    const QCPAxis* keys = plottable->keyAxis();
    const double span = keys->coordToPixel(DrawnX(xValues.last())) - keys->coordToPixel(DrawnX(xValues.at(settledCount - 1)));
    if (pointsVisible && std::abs(span) >= pointSize)
        return false;
    // From the last point drawn whole, so that the line runs on without a gap.
    QVector<QCPGraphData> points;
    points.reserve(count - settledCount + 1);
    for (qsizetype i = settledCount - 1; i < count; ++i)
        points.append(QCPGraphData(DrawnX(xValues.at(i)), yValues.at(i)));
    newest->data()->set(points, true);
    return true;
}

QList<QPointF> TRtPointSeries::DrawnPoints() const
{
    QList<QPointF> points;
    for (auto it = plottable->data()->constBegin(); it != plottable->data()->constEnd(); ++it)
        points << QPointF(it->key, it->value);
    // The newest layer starts with the last point drawn whole.
    for (auto it = newest->data()->constBegin(); it != newest->data()->constEnd(); ++it) {
        if (it != newest->data()->constBegin())
            points << QPointF(it->key, it->value);
    }
    return points;
}



void TRtPointSeries::SpaceMarkers()
{
    if (!pointsVisible)
        return;
    const QCPRange shown = plottable->keyAxis()->range();
    const auto& data = *plottable->data();
    const qsizetype inView = data.findEnd(shown.upper) - data.findBegin(shown.lower);
    const int pixels = plottable->keyAxis()->axisRect()->width();
    plottable->setScatterSkip(pixels > 0 ? int(inView * pointSize / pixels) : 0);
}
