/*
 * Ring of the newest lines, split at line breaks; Append reports the lines added and those pushed
 * out.
 */
#include "base/RecentLines.h"

#include "base/TextHelpers.h"

#include <algorithm>

TRecentLines::TRecentLines(qsizetype capacity)
    : capacity(std::max<qsizetype>(capacity, 1))
{
}

TRecentLines::Change TRecentLines::Append(const QStringList& lines)
{
    const qsizetype firstBefore = First();
    const qsizetype totalBefore = total;
    for (const QString& line : lines) {
        if (!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r'))) {
            Add(line);
            continue;
        }
        for (const QString& part : SplitLines(line))
            Add(part);
    }
    return {total - totalBefore, First() - firstBefore};
}

void TRecentLines::Add(const QString& line)
{
    if (ring.size() < capacity)
        ring.append(line);
    else
        ring[total % capacity] = line;
    ++total;
}
