#pragma once

#include <QString>
#include <QStringList>

// Whether a controller's newest reading still stands for its flow, so that
// the data row taken at any tick holds it, and when readings stop arriving:
// one line as they stop, one as they come back.
//
// A reading stands until the worker reports a pass without one (the line is
// lost, the status cannot be read, another gas shows), or until it is
// ReadingCurrentS old, whichever comes first: a worker stuck in a long
// exchange reports nothing meanwhile.
class TReadingWatch {
public:
    // `moment` is now; `readingMoment` when the newest reading was taken, 0
    // before the first; `workerReading` whether the worker's last pass took
    // one. True while that reading stands. What to tell goes to `lines`,
    // naming the device as `name`.
    bool Feed(const QString& name, double moment, double readingMoment, bool workerReading, QStringList& lines);

    static constexpr double ReadingCurrentS = 10;

private:
    bool stopped = false;
    double lastBeforeStop = 0; // when the last reading before the stop was taken
};
