/*
 * Keeps a program's rows, each a list of cells whose first cell is a time in minutes, in time
 * order and applies edits to them. ApplySegmentRow builds an edit's cells and either replaces the
 * row with a matching time or appends a new row. It then sorts with SortSegmentRows, whose order
 * is CompareSegmentRows's: readable times ascending, and rows whose time does not read go last.
 */
#include "segments/SegmentRows.h"

#include "base/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

// Two times within this many minutes count as the same row's, so an edit at 10.0000005 replaces
// the row at 10.
constexpr double SameTimeMinutes = 0.000001;
constexpr int MostDecimals = 15;

bool RowTime(const TSegmentRow& row, double& minutes)
{
    return TryStrToFloatDot(row.value(0), minutes);
}

} // namespace

QString SegmentNumberText(double value)
{
    return FormatFloatDecimals(value, 0, MostDecimals);
}

int CompareSegmentRows(const TSegmentRow& Item1, const TSegmentRow& Item2)
{
    double time1 = 0;
    double time2 = 0;
    const bool read1 = RowTime(Item1, time1);
    const bool read2 = RowTime(Item2, time2);
    // A time that does not read sorts after one that does. The result is 1 when only Item1 fails,
    // -1 when only Item2 fails, and 0 when both fail.
    if (!read1 || !read2)
        return int(!read1) - int(!read2);
    return time1 < time2 ? -1 : (time1 > time2 ? 1 : 0);
}

void SortSegmentRows(QList<TSegmentRow>& rows)
{
    // Each time is read once, not at every comparison: a long program's
    // list would otherwise read its times some forty times over. The order
    // is CompareSegmentRows's: a time that does not read goes last.
    struct Keyed {
        bool unread;
        double minutes;
        qsizetype row;
    };
    QList<Keyed> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        double minutes = 0;
        const bool read = RowTime(rows.at(i), minutes);
        keys.append({!read, read ? minutes : 0, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        // stable_sort keeps rows with equal times, and all rows whose time does not read, in their
        // previous order.
        return a.unread != b.unread ? b.unread : a.minutes < b.minutes;
    });
    QList<TSegmentRow> sorted;
    sorted.reserve(rows.size());
    for (const Keyed& key : keys)
        sorted.append(std::move(rows[key.row]));
    rows = std::move(sorted);
}

int ApplySegmentRow(QList<TSegmentRow>& rows, const TSegmentEdit& edit)
{
    TSegmentRow cells = {SegmentNumberText(edit.Setpoint), edit.Type};
    if (!edit.Note.isEmpty())
        cells.append(edit.Note);
    TSegmentRow* target = nullptr;
    for (TSegmentRow& row : rows) {
        double minutes = 0;
        if (RowTime(row, minutes) && std::fabs(minutes - edit.Time) <= SameTimeMinutes) {
            target = &row;
            break;
        }
    }
    // A matched row keeps its own time text, so only its setpoint, type and note change.
    if (target) {
        *target = TSegmentRow{target->value(0)} + cells;
    } else {
        rows.append(TSegmentRow{SegmentNumberText(edit.Time)} + cells);
        target = &rows.last();
    }
    // This copy is taken before sorting because the sort moves rows and `target` would then point
    // elsewhere.
    const TSegmentRow applied = *target;
    SortSegmentRows(rows);
    // The returned index is that of the first row equal to the applied one after sorting.
    return int(std::find(rows.cbegin(), rows.cend(), applied) - rows.cbegin());
}
