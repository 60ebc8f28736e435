/*
 * Lays several devices' segment programs side by side as a fixed-width text table. Each device
 * gets a column, and each row is a moment in whole seconds. Every device's points are gathered
 * into a QMap keyed by seconds, so the rows come out in time order. Each row shows the time in the
 * caller's unit, the time as a duration, and one setpoint-and-type cell per device.
 * MergedSegmentsText puts a title and a rule of '=' above that table.
 */
#include "segments/SegmentTable.h"

#include "segments/SegmentProgram.h"
#include "base/TextHelpers.h"

#include <QMap>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString CellEnd = QStringLiteral(" | ");

constexpr int TimeWidth = 8;
constexpr int DurationWidth = 15;
constexpr int SetpointWidth = 8;
constexpr int TypeWidth = 5;
// A device cell is the setpoint, one space and the type, 8 + 1 + 5 = 14 characters before its " |
// ".
constexpr int DeviceWidth = SetpointWidth + 1 + TypeWidth;

const QString EmptyDeviceCell = QString(DeviceWidth, u' ') + CellEnd;

// One device's point within a row; `column` counts devices from 0.
struct TableEntry {
    qsizetype column;
    double setpoint;
    QString type;
};

} // namespace

bool FormatSegmentTable(const QStringList& input, QString& output)
{
    // The input needs the unit name, the factor and at least one device item.
    if (input.size() < 3) {
        output = QStringLiteral("No segment programs to format");
        return false;
    }
    if (input.at(0).isEmpty()) {
        output = QStringLiteral("Time unit name not provided");
        return false;
    }
    double minutesPerUnit = 0;
    // input[1] is minutes per time unit: with 60, a row at 90 minutes shows 1.5 units.
    if (!TryStrToFloatDot(input.at(1), minutesPerUnit)) {
        output = QStringLiteral("Time conversion factor not provided");
        return false;
    }

    QString heading = PadLeft(QStringLiteral("Time,") + input.at(0), TimeWidth) + CellEnd
                    + PadLeft(QStringLiteral("Time"), DurationWidth) + CellEnd;
    QString rule = QStringLiteral("---------+-") + QStringLiteral("----------------+-");
    // Points less than half a second apart share a row: keyed by whole seconds.
    QMap<double, QList<TableEntry>> rows;
    const qsizetype columns = input.size() - 2;
    for (qsizetype column = 0; column < columns; ++column) {
        const QString& item = input.at(column + 2);
        // A device item is "<a>|<b>|<program>". The program is everything after the second bar.
        const QString program = item.section(u'|', 2);
        heading += PadLeft(item.section(u'|', 0, 0) + u' ' + item.section(u'|', 1, 1), DeviceWidth) + CellEnd;
        rule += QStringLiteral("Setpoint--Type-+-");
        // One pass: reading each line by its number would take time growing
        // with the square of the program's length.
        VisitSegments(program, [&rows, column](const TSegment& point) {
            if (point.Index == -1) // an unreadable line ends the device's part
                return false;
            // Minutes times 60, rounded half to even, gives whole seconds: 1.2583 minutes is 75.5
            // s, which keys row 76.
            rows[RoundHalfEven(point.Time * 60.0)].append({column, point.Setpoint, point.aType});
            return true;
        });
    }

    output = heading + CrLf + rule + CrLf;
    for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
        const double minutes = row.key() / 60.0;
        output += PadLeft(FormatFloatDecimals(minutes / minutesPerUnit, 3, 3), TimeWidth) + CellEnd
                + PadLeft(FormatDuration(true, minutes), DurationWidth) + CellEnd;
        qsizetype column = 0;
        // Devices were visited in order, so each row's entries ascend by column. `column` only
        // moves forward, and any skipped device gets an empty cell.
        for (const TableEntry& entry : row.value()) {
            // A device's second point within the same second has no cell left.
            if (entry.column < column)
                continue;
            for (; column < entry.column; ++column)
                output += EmptyDeviceCell;
            output += PadLeft(FloatToStr(entry.setpoint), SetpointWidth) + u' ' + PadLeft(entry.type, TypeWidth)
                    + CellEnd;
            ++column;
        }
        // Devices with no point at this time, after the last one that has one, get empty cells.
        for (; column < columns; ++column)
            output += EmptyDeviceCell;
        output += CrLf;
    }
    return true;
}

QString MergedSegmentsText(const QStringList& input)
{
    QString table;
    // The success flag is ignored. On failure `table` holds the error message, which is then
    // printed under the title.
    FormatSegmentTable(input, table);
    const qsizetype devices = qMax<qsizetype>(0, input.size() - 2);
    // The rule grows by 17 characters per device: one device cell plus its separator.
    return QStringLiteral(" Segment programs ") + CrLf + QString(28 + 17 * devices, u'=') + CrLf + table + CrLf;
}
