#include "base/RecentLines.h"

#include <gtest/gtest.h>

namespace {

QStringList Numbered(int from, int to)
{
    QStringList lines;
    for (int i = from; i < to; ++i)
        lines << QString::number(i);
    return lines;
}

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
    EXPECT_EQ(lines.Append(Numbered(0, 3)), 0);
    EXPECT_EQ(Kept(lines), Numbered(0, 3));
    EXPECT_EQ(lines.Append(Numbered(3, 6)), 2);
    EXPECT_EQ(lines.First(), 2);
    EXPECT_EQ(Kept(lines), Numbered(2, 6));
    EXPECT_EQ(lines.Append(Numbered(6, 17)), 11) << "a batch longer than what is kept";
    EXPECT_EQ(lines.First(), 13);
    EXPECT_EQ(Kept(lines), Numbered(13, 17));
    EXPECT_EQ(lines.Append({}), 0);
}

} // namespace
