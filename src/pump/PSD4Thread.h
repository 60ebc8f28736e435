#pragma once

#include "base/WorkerThread.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <memory>

class TPSD4;

// What the main thread and a pump worker hand each other.
struct TPSD4ThreadData {
    double DataTime = 0;  // from the worker: end of its last pass (MonotonicNow, days)
    double Setpoint = 0;  // the fraction of full scale belonging to Command
    QString Command;      // unframed pump command
    bool ToTerminate = false;
    bool IsTerminated = false;
    QString aMessage;     // "Failed to terminate" when a stop attempt failed
    // From the worker: the pump has answered its identification.
    bool Connected = false;
    // From the worker: why the pump is not doing what it was told (its error
    // text, or that it does not answer); empty while all is well.
    QString Fault;
    // Tells fault episodes apart (unique among all pump workers), so that each
    // is reported once.
    quint32 FaultEpisode = 0;
    // Towards the worker: counts the operator's starts (a program started, a
    // direct setpoint applied, a run resumed). Only a start initialises a
    // pump that is not initialised, and re-commands a faulted one.
    quint32 Starts = 0;
    // From the worker: what it did on its own that the operator must know
    // (a command it stopped, an initialisation, a pump found again), the
    // newest few; each is numbered uniquely among all pump workers, so that
    // each is reported once.
    struct TNote {
        quint32 Number = 0;
        QString Text;
    };
    QList<TNote> Notes;
    // From the worker: it ended without its pump ever having answered, so
    // nothing could be stopped.
    bool Unreached = false;
};

// The worker of one syringe pump (threading rule in base/WorkerThread.h).
// It connects to the pump (stopping a command left running on it) and
// initialises it, then sends a new command when the main thread's wish
// changes, watches the pump while it should be dispensing, and stops it when
// asked. After a fault it does not command the pump again by itself: a new
// command does. A pump that an error left not initialised is initialised
// only when the operator starts it again, never by itself.
class TPSD4Thread : public TExchangeThread<TPSD4ThreadData> {
    Q_OBJECT

public:
    TPSD4Thread(const QString& name, std::unique_ptr<TPSD4> pump);
    // Ends the worker first, then frees the driver.
    ~TPSD4Thread() override;

    bool Connecting() const override { return !GUIIn.Connected && !GUIIn.IsTerminated; }
    bool Faulted() const override { return !GUIIn.Fault.isEmpty(); }
    bool EndedAtRest() const override { return GUIIn.IsTerminated && !GUIIn.Unreached; }
    bool EndedUnreached() const override { return GUIIn.Unreached; }

    std::unique_ptr<TPSD4> Pump;
    QString Port;

protected:
    void Prepare() override;
    void Pass() override;

private:
    bool Identified() const;
    void ConnectPump();
    // After a lost line: a pump answers again on the port at its speed.
    void Reidentify();
    void StopLeftoverCommand();
    // Initialises the pump and waits for it; false, with the fault, when it
    // did not end ready and without an error.
    bool Initialise();
    void ApplyCommand();
    // The operator started the faulted pump again with the command it has.
    bool RestartAsked();
    void Watch();
    void StopPump();
    // An error after which the pump needs an initialisation before it moves.
    void TakeInitialisationFromState();
    // Idle as wished: no fault, unless the pump is not initialised.
    void RestingState();
    // A failed exchange: the pump is tried again after a pause.
    void Silent();
    void Fault(const QString& text);
    void ClearFault();
    void Note(const QString& text);

    // The command the pump last accepted; "" before the first.
    QString running;
    QDeadlineTimer retryAt{0};
    QDeadlineTimer watchAt{0};
    // No answer: before the first identification, the pump is connected
    // again; after it, the line was lost and the pump is identified again.
    bool silent = false;
    bool initialised = false;
    quint32 startsSeen = 0;
};

// A worker for the pump on `comPort`, not started yet. It does not touch the
// port: connecting and initialising happen in the worker.
std::unique_ptr<TPSD4Thread> CreatePumpThread(const QString& comPort, const QString& nameRole);
