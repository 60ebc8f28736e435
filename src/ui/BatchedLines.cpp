/*
 * Gathers lines and hands them to the sink as one list per pass of the event loop, and appends
 * such a list to a text view, scrolled to its end.
 */
#include "ui/BatchedLines.h"

#include <QPlainTextEdit>
#include <QScrollBar>

TBatchedLines::TBatchedLines(Sink sink, QObject* parent)
    : QObject(parent)
    , sink(std::move(sink))
{
}

void TBatchedLines::Add(const QString& line)
{
    // A queued Flush is scheduled only for the first line of a batch; three Adds in one slot give
    // one sink call with three lines.
    if (pending.isEmpty())
        QMetaObject::invokeMethod(this, &TBatchedLines::Flush, Qt::QueuedConnection);
    pending << line;
}

void TBatchedLines::Flush()
{
    // Flush may have been called directly before the queued call runs; that call then finds
    // nothing to send.
    if (pending.isEmpty())
        return;
    // Pending is emptied before the sink runs, so lines added from inside the sink start a new
    // batch.
    const QStringList lines = std::exchange(pending, {});
    sink(lines);
}

void ShowLinesAtEnd(QPlainTextEdit* view, QStringList lines)
{
    // Lines the view would drop at once are not laid out at all.
    const int kept = view->maximumBlockCount();
    // A count of 0 means no limit. With 1000 kept and 1500 lines, the first 500 are removed.
    if (kept > 0 && lines.size() > kept)
        lines.remove(0, lines.size() - kept);
    view->appendPlainText(lines.join(QLatin1Char('\n')));
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->maximum());
}
