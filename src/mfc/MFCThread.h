#pragma once

#include "base/WorkerThread.h"
#include "mfc/AlicatMFC.h"

#include <QDeadlineTimer>
#include <QString>

#include <memory>

// What the main thread and an MFC worker hand each other.
struct TThreadData {
    bool IsTerminated = false;
    bool ToTerminate = false;
    TAlicatData DeviceStatus; // towards the worker: Setpoint_pct and GasID wanted
    QString DeviceStatusRaw;
    // Towards the worker: bring the instrument to zero, releasing a held valve
    // (a Stop). Without it a held valve is left alone.
    bool ToZero = false;
    // From the worker: what keeps the instrument from doing as wished, one
    // sentence each; empty while all is well.
    QString Fault;
    // From the worker: its last pass took a reading (DeviceStatus); false
    // from a pass without one until the next.
    bool ReadingCurrent = false;
    // From the worker: how often a status line showed another gas than the
    // one selected (changed at the instrument), and the last gas it showed.
    quint32 GasChangesSeen = 0;
    QString GasSeen;
    // From the worker: it ended without its instrument confirming zero flow,
    // for another instrument answers on its port.
    bool EndedUnconfirmed = false;
    // From the worker: since the Stop, a status showed setpoint 0 and no hold.
    bool ZeroConfirmed = false;
};

// The worker of one mass flow controller (threading rule in
// base/WorkerThread.h): initialises the instrument, then polls its status and
// keeps its gas and setpoint in line with the main thread's wishes, until
// asked to stop.
class TMFCThread : public TExchangeThread<TThreadData> {
    Q_OBJECT

public:
    TMFCThread() = default;
    // Ends the worker first, then frees the driver.
    ~TMFCThread() override;

    bool EndedAtRest() const override { return GUIIn.IsTerminated && !GUIIn.EndedUnconfirmed; }
    // Until the first reading; a demonstration device has nothing to connect to.
    bool Connecting() const override { return !Simulated && GUIIn.DeviceStatus.DataTime == 0 && !GUIIn.IsTerminated; }
    // Main thread: setpoint 0 even through a held valve (a Stop); the
    // instrument has ZeroConfirmTimeoutMS to show it.
    void OrderZero();
    // Main thread: the worker's faults, and a zero not confirmed in time,
    // which is due at its time and not only when a long pass ends.
    QString Faults() const;

    QString ThreadID;
    quint32 Serial = 0;
    // The serial number of the configured controller: after its line was
    // lost, whatever answers on the port must give it before anything else
    // is sent. Empty: not checked.
    QString ExpectedSerial;
    std::unique_ptr<TAlicatMFC> MFC;
    bool Simulated = false;
    // A gas the instrument refused is asked for again after this long.
    int GasRetryIntervalMS = 30000;
    // After a Stop, the instrument must show setpoint 0 within this long.
    int ZeroConfirmTimeoutMS = 10000;
    // Passes without a status line in a row before it counts as a fault.
    static constexpr int FailedPassesForFault = 2;
    // Set before the start for a controller of an interrupted run, with the
    // run's gas and setpoint in GUIOut and ThreadIn: one that answers with
    // ExpectedSerial and shows that gas is taken over as it flows, and given
    // its setpoint at once, instead of being restored and zeroed.
    bool ResumesFlowing = false;

protected:
    void Prepare() override;
    void Pass() override;
    void Finish() override;

private:
    void SimulatedPass();
    void RealPass();
    // A pass without a status line: the line is in doubt, and so is what
    // answers on it once it comes back.
    void LineLost(int pauseMS);
    // True once the instrument on the port has given the expected serial
    // number; after another one answered, nothing more is sent.
    bool IdentityConfirmed();
    // True when a resumed instrument is the expected one and shows the
    // wished gas: then set up without stopping its flow and re-commanded.
    bool TakeOverFlowing();
    // Gas wished and selected, its status shown and its full scale known:
    // only then is a status line a reading of that gas's flow.
    bool SelectWishedGas();
    bool ShowsWishedGas(const TAlicatData& status);
    // Setpoint 0, a held valve released; true once the status shows setpoint 0
    // and no hold.
    bool BringToZero(const TAlicatData& status);
    void ReportFaults();

    // The worker's own.
    enum class TIdentity { Confirmed, ToCheck, Other };
    TIdentity identity = TIdentity::Confirmed;
    QString otherSerial; // what the instrument answering instead gave
    bool gasLost = false; // the last status showed another gas than selected
    bool gasRefused = false;
    qint32 refusedGas = -1;
    QDeadlineTimer gasRetry;
    int failedPasses = 0;
    bool zeroing = false;   // a Stop is being carried out
    bool zeroShown = false; // the last status showed setpoint 0 and no hold

    QDeadlineTimer zeroDue; // the main thread's: when an ordered zero is overdue
};

// A worker for the controller on `comPort` with serial number `serial`, set
// up as run control starts it: driver with no gas selected, unit letter and
// role "A", 19200 bit/s; not started yet.
std::unique_ptr<TMFCThread> CreateMFCThread(const QString& comPort, bool simulated, const QString& serial);
