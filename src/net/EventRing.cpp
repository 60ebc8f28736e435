/*
 * Keeps recent events as ready Server-Sent Events texts in a deque whose front event has id
 * frontId, so an event's id is its index plus frontId. Every member takes the mutex, so Append and
 * Read may run on different threads.
 */
#include "net/EventRing.h"

TEventRing::TEventRing(qint64 firstId, qsizetype maxEvents, qsizetype maxBytes)
    : frontId(firstId), maxEvents(maxEvents), maxBytes(maxBytes)
{
}

qint64 TEventRing::Append(const QByteArray& type, const QByteArray& data)
{
    std::lock_guard lock(mutex);
    const qint64 id = frontId + qint64(events.size());
    QByteArray text;
    text.reserve(data.size() + type.size() + 40);
    text.append("id: ").append(QByteArray::number(id)).append("\nevent: ").append(type).append("\ndata: ").append(data).append(
        "\n\n");
    bytes += text.size();
    events.push_back(std::move(text));
    // Trimming keeps the newest event even when it alone exceeds maxBytes. For example, with
    // maxEvents 2, appending ids 5, 6 and 7 drops 5, and frontId becomes 6.
    while (events.size() > 1 && (qsizetype(events.size()) > maxEvents || bytes > maxBytes)) {
        bytes -= events.front().size();
        events.pop_front();
        ++frontId;
    }
    return id;
}

TEventRing::TSlice TEventRing::Read(qint64 from, qsizetype maxBytes) const
{
    std::lock_guard lock(mutex);
    TSlice slice;
    const qint64 nextId = frontId + qint64(events.size());
    // A `from` past the next id is treated like one whose events have gone: reading restarts at
    // the oldest event held.
    slice.Lost = from < frontId || from > nextId;
    qint64 id = slice.Lost ? frontId : from;
    for (; id < nextId; ++id) {
        const QByteArray& event = events[size_t(id - frontId)];
        // The first event is taken even when it is larger than maxBytes, so a reader is not stuck
        // on a large event.
        if (!slice.Text.isEmpty() && slice.Text.size() + event.size() > maxBytes)
            break;
        slice.Text += event;
    }
    slice.Next = id;
    return slice;
}

qint64 TEventRing::NextId() const
{
    std::lock_guard lock(mutex);
    return frontId + qint64(events.size());
}

bool TEventRing::Holds(qint64 from) const
{
    std::lock_guard lock(mutex);
    return from >= frontId && from <= frontId + qint64(events.size());
}
