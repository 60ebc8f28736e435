/*
 * Gathers added lines and hands them to the sink together, in one queued call per event-loop turn
 * or at once through Flush.
 */
#include "rig/BatchedLines.h"

TBatchedLines::TBatchedLines(Sink sink, QObject* parent)
    : QObject(parent)
    , sink(std::move(sink))
{
}

void TBatchedLines::Add(const QString& line)
{
    // Only the first line into an empty list queues a flush; later lines join that batch.
    if (pending.isEmpty())
        QMetaObject::invokeMethod(this, &TBatchedLines::Flush, Qt::QueuedConnection);
    pending << line;
}

void TBatchedLines::Flush()
{
    if (pending.isEmpty())
        return;
    const QStringList lines = std::exchange(pending, {});
    sink(lines);
}
