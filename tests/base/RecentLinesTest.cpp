/*
 * Checks TRecentLines, which keeps at most a set number of lines and numbers each line from the
 * first ever appended. A line's number therefore stays put as older lines are dropped. Append
 * reports how many lines came in and how many fell off the front.
 */
#include "base/RecentLines.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

QStringList Numbered(int from, int to)
{
    QStringList lines;
    for (int i = from; i < to; ++i)
        lines << QString::number(i);
    return lines;
}

using AddedDropped = std::pair<qsizetype, qsizetype>;

// Reads the kept lines back by their running numbers, from First() up to First() + Count().
QStringList Kept(const TRecentLines& lines)
{
    QStringList kept;
    for (qsizetype n = lines.First(); n < lines.First() + lines.Count(); ++n)
        kept << lines.Line(n);
    return kept;
}

TEST(RecentLines, KeepsTheNewestLinesNumberedFromTheFirstEver)
{
    TRecentLines lines(4);
    const auto append = [&](const QStringList& batch) {
        const TRecentLines::Change change = lines.Append(batch);
        return std::pair(change.added, change.dropped);
    };
    EXPECT_EQ(append(Numbered(0, 3)), AddedDropped(3, 0));
    EXPECT_EQ(Kept(lines), Numbered(0, 3));
    EXPECT_EQ(append(Numbered(3, 6)), AddedDropped(3, 2));
    EXPECT_EQ(lines.First(), 2);
    EXPECT_EQ(Kept(lines), Numbered(2, 6));
    EXPECT_EQ(append(Numbered(6, 17)), AddedDropped(11, 11)) << "a batch longer than what is kept";
    EXPECT_EQ(lines.First(), 13);
    EXPECT_EQ(Kept(lines), Numbered(13, 17));
    EXPECT_EQ(append({}), AddedDropped(0, 0));
}

TEST(RecentLines, ALineHoldingLineBreaksIsKeptAsTheLinesItHolds)
{
    TRecentLines lines(10);
    // "\n", "\r\n" and a lone "\r" each end a line, and a trailing break leaves an empty line, so
    // the two strings become six lines.
    EXPECT_EQ(lines.Append({QStringLiteral("search:\n  port COM6\r\n  => none\n"), QStringLiteral("done\rnext")}).added, 6);
    EXPECT_EQ(Kept(lines), QStringList({"search:", "  port COM6", "  => none", "", "done", "next"}));
}

} // namespace
