#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

// Lines handed on at most once per turn of the event loop, all those added
// since the last time together: a view that takes its lines one at a time
// lays itself out and scrolls for each of them, and a file opened for each
// line costs more than the line.
class TBatchedLines : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const QStringList& lines)>;

    TBatchedLines(Sink sink, QObject* parent);

    void Add(const QString& line);
    // Hands on the lines added so far now.
    void Flush();

private:
    Sink sink;
    QStringList pending;
};
