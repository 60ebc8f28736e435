// The graph's series: programmed and achieved flows of the devices, the
// designer's time highlight, time scaling and the visibility toggles.
#include "ui/GUIF.h"

#include "devices/DeviceKind.h"
#include "ui/SegmentSeriesPoints.h"
#include "ui/widgets/RtGraph2D.h"
#include "ui/widgets/RtPointSeries.h"

#include <QAction>
#include <QTreeWidget>

namespace {

constexpr double SegmentLineWidth = 2;
constexpr double FlowLineWidth = 3;
constexpr double HighlightLineWidth = 10;
constexpr double MarkerSize = 25;
constexpr double MarkerBorderWidth = 2;
// What the time axis spans at least once the graph is cleared.
constexpr double ClearedViewMinutes = 10;

void SetSymbolByType(TRtPointSeries* series, tDeviceType type)
{
    switch (DeviceKindRow(type).Marker) {
    case tChartMarker::Circle: series->SetPointSymbol(TRtPointSymbol::Circle); break;
    case tChartMarker::Square: series->SetPointSymbol(TRtPointSymbol::Square); break;
    case tChartMarker::Star: series->SetPointSymbol(TRtPointSymbol::Star); break;
    case tChartMarker::Delta: series->SetPointSymbol(TRtPointSymbol::Delta); break;
    case tChartMarker::Diamond: series->SetPointSymbol(TRtPointSymbol::Diamond); break;
    case tChartMarker::ChartDefault: break;
    }
}

} // namespace

void TGUIF::CreateTimeHighlight()
{
    timeHighlight = new TRtPointSeries(RtGraph2DMain);
    timeHighlight->setObjectName(QStringLiteral("RtLineSeriesTimeHighlight"));
    timeHighlight->SetLineWidth(HighlightLineWidth);
    timeHighlight->SetPointsVisible(false);
    timeHighlight->SetLineColor(Qt::red);
    timeHighlight->SetXValueTransformation([this](double x) { return RtPointSeriesXValueTransformation(x); });
}

void TGUIF::CreateClearedView()
{
    // Never seen: its two points only hold the time axis open (see ClearGraph).
    clearedView = new TRtPointSeries(RtGraph2DMain);
    clearedView->setObjectName(QStringLiteral("ClearedView"));
    clearedView->SetLineColor(Qt::transparent);
    clearedView->SetPointsVisible(false);
    clearedView->SetXValueTransformation([this](double x) { return RtPointSeriesXValueTransformation(x); });
}

TRtPointSeries* TGUIF::DeviceSeries(const TDeviceInfo& device, bool flow)
{
    TRtPointSeries*& series = (flow ? flowSeries : segmentSeries)[device.COMPort];
    if (!series) {
        series = new TRtPointSeries(RtGraph2DMain);
        series->setObjectName((flow ? QStringLiteral("SerieFlow ") : QStringLiteral("SerieSegment ")) + device.COMPort);
        series->SetLineWidth(flow ? FlowLineWidth : SegmentLineWidth);
        series->SetPointsVisible(flow);
        series->SetPointSize(MarkerSize);
        series->SetPointBorderWidth(MarkerBorderWidth);
        series->SetPointBorderColor(Qt::black);
        series->SetXValueTransformation([this](double x) { return RtPointSeriesXValueTransformation(x); });
        // A series made while its kind is switched off in the Data menu stays hidden too.
        series->SetVisible(flow ? Showachievedflows1->isChecked() : ShowSegmentPrograms1->isChecked());
    }
    // The name a picture of the chart shows in its legend.
    series->Plottable()->setName(DeviceLabel(device) + (flow ? QStringLiteral(" flow") : QStringLiteral(" program")));
    const QColor color = QColor::fromRgba(device.Color);
    series->SetLineColor(color);
    series->SetPointFillColor(color);
    SetSymbolByType(series, device.DevType);
    return series;
}

void TGUIF::SegmentSerie(TDeviceInfo aDevice)
{
    DeviceSeries(aDevice, false)->SetPoints(SegmentSeriesPoints(aDevice.SegmentProgram, aDevice.SegmentProgramTermination,
                                                                rig.Engine().ProgramStartMinutes(aDevice)));
}

void TGUIF::FlowSerie(TDeviceInfo aDevice, double X, double Y, bool Clear)
{
    if (aDevice.ControlMode == dcmIdle)
        return;
    TRtPointSeries* series = DeviceSeries(aDevice, true);
    if (Clear)
        series->Clear();
    else
        series->Append(X, Y);
}

double TGUIF::RtPointSeriesXValueTransformation(double x) const
{
    return x / TimeUnitFactor();
}

void TGUIF::InvalidateAllSeries()
{
    for (TRtPointSeries* series : RtGraph2DMain->findChildren<TRtPointSeries*>(Qt::FindDirectChildrenOnly))
        series->Invalidate();
}

void TGUIF::ClearGraph(bool RemoveData)
{
    if (!RemoveData)
        return;
    for (const auto* kind : {&segmentSeries, &flowSeries}) {
        for (TRtPointSeries* series : *kind)
            series->Clear();
    }
    // Emptied, the chart would fit its time axis to the designer's time mark
    // alone, a sliver around it, until points come. It shows the next
    // minutes from where the graph's time stands instead (and the mark).
    const double now = rig.Engine().GraphMinutes();
    clearedView->SetPoints({{now, 0}, {now + ClearedViewMinutes, 0}});
}

void TGUIF::Cleargraphdiscarddata1Click()
{
    ClearGraph(true);
}

void TGUIF::ApplySegmentSeriesVisibility()
{
    for (TRtPointSeries* series : std::as_const(segmentSeries))
        series->SetVisible(ShowSegmentPrograms1->isChecked());
    MemoSegmentsUpdate();
}

void TGUIF::ApplyFlowSeriesVisibility()
{
    for (TRtPointSeries* series : std::as_const(flowSeries))
        series->SetVisible(Showachievedflows1->isChecked());
    MemoSegmentsUpdate();
}
