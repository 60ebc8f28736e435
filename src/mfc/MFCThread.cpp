#include "mfc/MFCThread.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/InterruptibleSleep.h"
#include "base/TextHelpers.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcThreadMfc, "ThreadMFC", QtWarningMsg)

constexpr double CountsPerPercent = AlicatCountsFullScale / 100;
// The instrument reports whole counts; a setpoint within half a count of the
// wish is the wish.
constexpr double SetpointToleranceCounts = 0.5;
// A demonstration device answers like a real one polled at its usual pace.
constexpr int SimulatedPassMinMS = 500;
constexpr int SimulatedPassSpreadMS = 500;
// Lets a silent or unplugged instrument breathe before the next poll.
constexpr int FailedReadPauseMS = 250;
// After an unreadable status line, before the next poll.
constexpr int ExceptionPauseMS = 500;
// A worker that sends nothing still hands over its state at a steady pace.
constexpr int IdlePassMS = 500;
// Pause between two passes over a controller: the pace of its readings. New
// orders (a setpoint, a stop) cut it short.
constexpr int PassPaceMS = 400;
// Between the sentences of a worker's faults.
const QString FaultSeparator = QStringLiteral(". ");

} // namespace

TMFCThread::~TMFCThread()
{
    qCDebug(lcThreadMfc).noquote() << "Destroy thread: " + Name;
    EndWorker();
}

void TMFCThread::Prepare()
{
    if (Simulated || TakeOverFlowing())
        return;
    MFC->Initialize(TAIBrisolNivra);
}

bool TMFCThread::TakeOverFlowing()
{
    const qint32 gas = ThreadIn.DeviceStatus.GasID;
    if (!ResumesFlowing || ExpectedSerial.isEmpty() || gas < 0 || gas > AlicatLastGasNumber)
        return false;
    QString serial;
    TAlicatData status;
    if (!MFC->ReadSerialNumber(serial) || serial != ExpectedSerial || !MFC->ReadStatus(status)
        || !TAlicatMFC::ShowsGas(status, gas))
        return false;
    qCDebug(lcThreadMfc).noquote() << Name + " taken over flowing";
    // The setpoint first: the set-up after it changes how values read, not
    // what flows.
    MFC->ApplySetpoint_pct(ThreadIn.DeviceStatus);
    MFC->Initialize(TAIKeepFlowing);
    MFC->GasID = gas; // its full scale is read at the first pass
    return true;
}

void TMFCThread::Pass()
{
    if (Simulated) {
        SimulatedPass();
        return;
    }
    RealPass();
    if (!ThreadOut.IsTerminated)
        PauseBetweenPasses(PassPaceMS);
}

void TMFCThread::Finish()
{
    ThreadOut.IsTerminated = true;
}

void TMFCThread::SimulatedPass()
{
    qCDebug(lcThreadMfc).noquote() << Name + " Simulated ";
    InterruptibleSleepMS(SimulatedPassMinMS + int(QRandomGenerator::global()->bounded(SimulatedPassSpreadMS)));
    ThreadOut.DeviceStatus.DataTime = MonotonicNow();
    ThreadOut.DeviceStatus.FlowRate_mass = QRandomGenerator::global()->bounded(1000) / 1000.0;
    ThreadOut.ReadingCurrent = true;
    if (ThreadIn.ToTerminate)
        ThreadOut.IsTerminated = true;
}

void TMFCThread::RealPass()
{
    try {
        if (!IdentityConfirmed()) {
            ReportFaults();
            return;
        }
        const bool toZero = ThreadIn.ToTerminate || ThreadIn.ToZero;
        if (ThreadIn.ToZero != zeroing) {
            // A Stop given or withdrawn: its confirmation starts afresh.
            zeroing = ThreadIn.ToZero;
            zeroShown = false;
        }
        if (toZero) {
            // Zero flow before anything else.
            ThreadIn.DeviceStatus.Setpoint_pct = 0;
            if (!zeroShown)
                MFC->ApplySetpoint_pct(ThreadIn.DeviceStatus);
        }
        const bool gasReady = SelectWishedGas();

        TAlicatData status;
        if (MFC->ReadStatus(status)) {
            qCDebug(lcThreadMfc).noquote() << Name + " Status read OK ";
            failedPasses = 0;
            ThreadOut.ReadingCurrent = ShowsWishedGas(status) && gasReady;
            if (ThreadOut.ReadingCurrent) {
                ThreadOut.DeviceStatus = status;
                ThreadOut.DeviceStatus.DataTime = MonotonicNow();
                ThreadOut.DeviceStatus.MaxFlowgpm = MFC->MaxFlow_gpm;
                ThreadOut.DeviceStatus.MaxFlowStepgpm = MFC->MaxFlowStep_gpm;
            }
            if (gasLost) {
                // Another gas flows now: selected again at once; only a
                // refusal by the instrument waits for the retry.
                SelectWishedGas();
            }

            const double deviceCounts = status.SetpointFromDevice;
            QString errors;
            if (toZero) {
                zeroShown = BringToZero(status);
                if (ThreadIn.ToTerminate && zeroShown) {
                    ThreadOut.IsTerminated = true;
                    ReportFaults();
                    return;
                }
            } else if (gasLost) {
                // The status belongs to the gas that was flowing: nothing to correct by it.
            } else if (status.Errors(errors)) {
                // The instrument cannot follow a setpoint now (valve held,
                // flow out of range, ...); correcting it would only repeat.
                qCDebug(lcThreadMfc).noquote() << Name + " Errors: " + errors;
            } else {
                const double desiredCounts = ThreadIn.DeviceStatus.Setpoint_pct * CountsPerPercent;
                qCDebug(lcThreadMfc).noquote() << Name + " No errors";
                qCDebug(lcThreadMfc).noquote() << " Main loop, Device setpoint: " + FloatToStr(deviceCounts);
                qCDebug(lcThreadMfc).noquote() << " Main loop, Desired setpoint: " + FloatToStr(desiredCounts);
                if (std::abs(deviceCounts - desiredCounts) <= SetpointToleranceCounts)
                    qCDebug(lcThreadMfc).noquote() << Name + " Setpoint data upto date";
                else
                    MFC->ApplySetpoint_pct(ThreadIn.DeviceStatus);
            }
        } else {
            qCDebug(lcThreadMfc).noquote() << Name + " ReadStatus failed";
            LineLost(FailedReadPauseMS);
        }
        qCDebug(lcThreadMfc).noquote() << "In loop port:" + QString::fromLatin1(MFC->aPort.Port());
    } catch (const TarvoError& error) {
        qCDebug(lcThreadMfc).noquote() << Name + " Exception in main loop: " + error.Message();
        LineLost(ExceptionPauseMS);
    }
    ReportFaults();
}

void TMFCThread::LineLost(int pauseMS)
{
    ++failedPasses;
    ThreadOut.ReadingCurrent = false;
    // A cable swapped, or an adapter plugged in again under another number,
    // may put another instrument behind this port.
    if (!ExpectedSerial.isEmpty())
        identity = TIdentity::ToCheck;
    InterruptibleSleepMS(pauseMS);
}

bool TMFCThread::IdentityConfirmed()
{
    if (identity == TIdentity::ToCheck) {
        QString serial;
        if (!MFC->ReadSerialNumber(serial)) {
            qCDebug(lcThreadMfc).noquote() << Name + " Serial number not read";
            LineLost(FailedReadPauseMS);
            return false;
        }
        if (serial == ExpectedSerial) {
            qCDebug(lcThreadMfc).noquote() << Name + " Serial number confirmed: " + serial;
            identity = TIdentity::Confirmed;
            return true;
        }
        identity = TIdentity::Other;
        otherSerial = serial;
        failedPasses = 0; // the line is back; what answers on it is the fault now
    }
    if (identity == TIdentity::Confirmed)
        return true;
    // Not the configured controller: it gets nothing, not even a zero at the
    // end, and its replies are nobody's readings.
    ThreadOut.ReadingCurrent = false;
    if (ThreadIn.ToTerminate) {
        ThreadOut.EndedUnconfirmed = true;
        ThreadOut.IsTerminated = true;
    } else {
        InterruptibleSleepMS(IdlePassMS);
    }
    return false;
}

bool TMFCThread::SelectWishedGas()
{
    const qint32 wish = ThreadIn.DeviceStatus.GasID;
    if (wish < 0 || wish > AlicatLastGasNumber)
        return true; // nothing to select: the status lines are taken as they come
    if (wish != refusedGas)
        gasRefused = false; // another wish is asked for at once
    const qint32 before = MFC->GasID;
    if (!gasRefused || gasRetry.hasExpired()) {
        MFC->ChangeGas(ThreadIn.DeviceStatus);
        if (MFC->GasID != wish && MFC->GasRefused) {
            gasRefused = true;
            refusedGas = wish;
            gasRetry.setRemainingTime(GasRetryIntervalMS);
        }
    }
    if (MFC->GasID != wish)
        return false;
    gasRefused = false;
    // A full scale that could not be read after the gas change is asked for again.
    if (!MFC->FullScaleKnown && before == wish)
        MFC->ReadFullScale();
    return MFC->FullScaleKnown;
}

bool TMFCThread::ShowsWishedGas(const TAlicatData& status)
{
    const qint32 wish = ThreadIn.DeviceStatus.GasID;
    if (wish < 0 || wish > AlicatLastGasNumber)
        return true;
    const bool shown = TAlicatMFC::ShowsGas(status, wish);
    gasLost = !shown && MFC->GasID == wish;
    if (shown && MFC->GasID != wish) {
        // Selected after all (from the front panel, or late): its full scale is still to be read.
        MFC->GasID = wish;
        MFC->FullScaleKnown = false;
        gasRefused = false;
    } else if (gasLost) {
        // Changed at the instrument (its front panel): no longer selected.
        MFC->GasID = -1;
        ++ThreadOut.GasChangesSeen;
        ThreadOut.GasSeen = status.GasSN;
    }
    return shown;
}

bool TMFCThread::BringToZero(const TAlicatData& status)
{
    const bool held = status.ErrorFlags.Contains(TAlicatError::HLD);
    if (!held && std::abs(status.SetpointFromDevice) <= SetpointToleranceCounts)
        return true;
    // A held valve ignored the zero: released with the zero in the same
    // write, it never follows the setpoint it held.
    if (held)
        MFC->CancelHoldWithSetpoint_pct(ThreadIn.DeviceStatus);
    else
        MFC->ApplySetpoint_pct(ThreadIn.DeviceStatus);
    return false;
}

void TMFCThread::ReportFaults()
{
    QStringList faults;
    if (identity == TIdentity::Other) {
        const QString other = otherSerial.isEmpty() ? QStringLiteral("an instrument that gives no serial number")
                                                    : QStringLiteral("controller ") + otherSerial;
        faults << Name + QStringLiteral(": %1 answers on this port, not controller %2; nothing more is sent to it")
                             .arg(other, ExpectedSerial);
    }
    if (gasRefused)
        faults << Name + QStringLiteral(": the controller refused gas %1; asking again every %2 s")
                             .arg(refusedGas)
                             .arg(GasRetryIntervalMS / 1000);
    else if (MFC->GasID >= 0 && MFC->GasID == ThreadIn.DeviceStatus.GasID && !MFC->FullScaleKnown)
        faults << Name + QStringLiteral(": full scale not readable; reading it again");
    if (failedPasses >= FailedPassesForFault)
        faults << Name + QStringLiteral(": no valid status in two passes in a row");
    ThreadOut.Fault = faults.join(FaultSeparator);
    ThreadOut.ZeroConfirmed = zeroing && zeroShown;
}

void TMFCThread::OrderZero()
{
    GUIOut.DeviceStatus.Setpoint_pct = 0;
    GUIOut.ToZero = true;
    zeroDue.setRemainingTime(ZeroConfirmTimeoutMS);
    NewOrders();
}

QString TMFCThread::Faults() const
{
    if (!GUIOut.ToZero || GUIIn.ZeroConfirmed || !zeroDue.hasExpired())
        return GUIIn.Fault;
    const QString overdue = Name + QStringLiteral(" did not confirm zero flow within %1 s and may still be flowing")
                                       .arg(ZeroConfirmTimeoutMS / 1000);
    return GUIIn.Fault.isEmpty() ? overdue : GUIIn.Fault + FaultSeparator + overdue;
}

std::unique_ptr<TMFCThread> CreateMFCThread(const QString& comPort, bool simulated, const QString& serial)
{
    auto thread = std::make_unique<TMFCThread>();
    thread->Simulated = simulated;
    thread->ExpectedSerial = serial;
    thread->MFC = std::make_unique<TAlicatMFC>();
    thread->MFC->GasID = -1;
    thread->MFC->Role = QStringLiteral("A");
    thread->MFC->aDeviceID = QLatin1Char('A');
    thread->MFC->aPort.SetPort(comPort);
    thread->MFC->aPort.SetBaudRate(AlicatBaudRate);
    thread->Name = comPort;
    thread->ThreadID = comPort;
    thread->ThreadIn.IsTerminated = false;
    thread->ThreadIn.ToTerminate = false;
    thread->GUIOut.ToTerminate = false;
    return thread;
}
