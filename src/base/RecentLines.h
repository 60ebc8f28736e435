#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The newest lines of an endless stream of lines, numbered from the
// stream's first line: older lines make way for new ones once `capacity`
// lines are kept, at no cost that grows with the stream.
class TRecentLines {
public:
    explicit TRecentLines(qsizetype capacity);

    // Returns how many lines made way at the start.
    qsizetype Append(const QStringList& lines);
    // The number of the oldest line kept.
    qsizetype First() const { return total - ring.size(); }
    qsizetype Count() const { return ring.size(); }
    // `number` from First() to First() + Count() - 1.
    const QString& Line(qsizetype number) const { return ring.at(number % capacity); }

private:
    qsizetype capacity;
    qsizetype total = 0;
    QList<QString> ring;
};
