/*
 * Turns a segment program into graph points, each x being a segment's Time plus startMinutes and
 * each y its setpoint. Segments that are neither Step nor Ramp are skipped and never become
 * previous.
 */
#include "ui/SegmentSeriesPoints.h"

namespace {
constexpr double KeepExtension = 1.01;
}

QList<QPointF> SegmentSeriesPoints(const QString& program, TSegProgTermination termination, double startMinutes)
{
    QList<QPointF> points;
    bool first = true;
    TSegment previous;
    VisitSegments(program, [&](const TSegment& segment) {
        const bool step = segment.aType.compare(QLatin1String("Step"), Qt::CaseInsensitive) == 0;
        const bool ramp = segment.aType.compare(QLatin1String("Ramp"), Qt::CaseInsensitive) == 0;
        if (!step && !ramp)
            return true; // unreadable, or a type the drawing does not know
        if (step) {
            if (first) {
                // A first Step at time 10 with setpoint 5 gives (0,0), (10,0), (10,5): flat at
                // zero, then a jump.
                points << QPointF(0, 0) << QPointF(segment.Time, 0);
            } else {
                points << QPointF(segment.Time, previous.Setpoint);
            }
        } else if (first && segment.Time > 0 && segment.Setpoint > 0) {
            // A first Ramp starts from (0,0) only when both its time and its setpoint are above
            // zero.
            points << QPointF(0, 0);
        }
        points << QPointF(segment.Time, segment.Setpoint);
        previous = segment;
        first = false;
        return true;
    });
    if (!first && termination == tspttKeep)
        points << QPointF(KeepExtension * previous.Time, previous.Setpoint);
    for (QPointF& point : points)
        point.rx() += startMinutes;
    return points;
}
