#include "base/RecentLines.h"

#include <algorithm>

TRecentLines::TRecentLines(qsizetype capacity)
    : capacity(std::max<qsizetype>(capacity, 1))
{
}

qsizetype TRecentLines::Append(const QStringList& lines)
{
    const qsizetype firstBefore = First();
    for (const QString& line : lines) {
        if (ring.size() < capacity)
            ring.append(line);
        else
            ring[total % capacity] = line;
        ++total;
    }
    return First() - firstBefore;
}
