#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The newest lines of an endless stream of lines, numbered from the
// stream's first line: older lines make way for new ones once `capacity`
// lines are kept, at no cost that grows with the stream. A line holding
// line breaks is kept as the lines it holds, as a text view shows it.
class TRecentLines {
public:
    explicit TRecentLines(qsizetype capacity);

    struct Change {
        qsizetype added;   // at the end
        qsizetype dropped; // made way at the start
    };
    Change Append(const QStringList& lines);
    // The number of the oldest line kept.
    qsizetype First() const { return total - ring.size(); }
    qsizetype Count() const { return ring.size(); }
    // `number` from First() to First() + Count() - 1.
    const QString& Line(qsizetype number) const { return ring.at(number % capacity); }

private:
    void Add(const QString& line);

    qsizetype capacity;
    qsizetype total = 0;
    QList<QString> ring;
};
