#pragma once

#include <QByteArray>

#include <deque>
#include <mutex>

// The newest events of the event stream, each already in its Server-Sent
// Events form with its id: the main thread appends, the network thread
// reads each client's part. Bounded by a count and by bytes; the oldest go
// first. A client whose next event has gone did not keep up.
class TEventRing {
public:
    // Ids begin at `firstId` and increase by one.
    TEventRing(qint64 firstId, qsizetype maxEvents, qsizetype maxBytes);

    // "id: <id>\nevent: <type>\ndata: <data>\n\n"; `data` holds no line
    // break. Returns the id.
    qint64 Append(const QByteArray& type, const QByteArray& data);

    struct TSlice {
        QByteArray Text;  // the events read, whole
        qint64 Next = 0;  // the id to read from next time
        bool Lost = false; // events from the id asked for are gone
    };
    // Events from id `from` on, at least one when there is one and then as
    // many as fit in `maxBytes`.
    TSlice Read(qint64 from, qsizetype maxBytes) const;

    // The id the next event will have.
    qint64 NextId() const;
    // Whether events from id `from` on are all still here.
    bool Holds(qint64 from) const;

private:
    mutable std::mutex mutex;
    std::deque<QByteArray> events;
    qint64 frontId;
    qsizetype bytes = 0;
    qsizetype maxEvents;
    qsizetype maxBytes;
};
