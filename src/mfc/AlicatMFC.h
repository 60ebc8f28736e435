#pragma once

#include "serial/SerialPort.h"

#include <QChar>
#include <QString>
#include <QStringList>

// The line speed of the controllers' ASCII protocol.
inline constexpr qint32 AlicatBaudRate = 19200;
// After initialisation flows and setpoints read in counts: this many counts
// are 100 % of full scale.
inline constexpr double AlicatCountsFullScale = 64000;
// The instrument's gas numbers run from 0 to this.
inline constexpr qint32 AlicatLastGasNumber = 210;
// Statistics the unit and full-scale commands name: mass flow and its setpoint.
inline constexpr int AlicatMassFlowStatistic = 5;
inline constexpr int AlicatSetpointStatistic = 37;
// The unit code of counts (AlicatCountsFullScale = 100 %).
inline constexpr int AlicatCountsUnit = 62;

// An engineering unit as the instrument names it: "62 count", "7 SLPM".
struct TAlicatUnit {
    int Code = 0; // 0: the instrument did not say
    QString Label;
    bool IsCounts() const { return Code == AlicatCountsUnit; }
};

// Status codes an Alicat controller appends to its status line. The order is
// fixed: an enumerator's value is its bit number in TAlicatErrors.
enum class TAlicatError : quint8 { ADC, EXH, HLD, LCK, MOV, OPL, OVR, POV, TMF, TOV, VOV };
inline constexpr int AlicatErrorCount = 11;
// The code as the instrument prints it: "HLD".
QString AlicatErrorName(TAlicatError code);

// A set of status codes, stored in 16 bits (bit n = enumerator n).
class TAlicatErrors {
public:
    constexpr TAlicatErrors() = default;
    static constexpr TAlicatErrors FromBits(quint16 bits) { TAlicatErrors set; set.bits = bits; return set; }

    constexpr bool Contains(TAlicatError code) const { return bits & Bit(code); }
    constexpr void Include(TAlicatError code) { bits |= Bit(code); }
    constexpr void Clear() { bits = 0; }
    constexpr bool IsEmpty() const { return bits == 0; }
    constexpr quint16 Bits() const { return bits; }
    friend constexpr bool operator==(TAlicatErrors, TAlicatErrors) = default;

private:
    static constexpr quint16 Bit(TAlicatError code) { return quint16(1u << quint8(code)); }
    quint16 bits = 0;
};

// Initialisation profiles of TAlicatMFC::Initialize: the full one, and the
// same without the factory restore and the setpoint 0, for a controller
// taken over while it flows.
enum TAlicatInitialize : quint8 { TAIBrisolNivra = 0, TAIKeepFlowing = 1 };

// One status reading of a controller, and the wishes the worker thread hands
// to the driver (Setpoint_pct, GasID).
struct TAlicatData {
    double DataTime = 0; // when read, monotonic (MonotonicNow), days
    double Pressure = 0;
    double Temp = 0;
    double FlowRate_vol = 0;
    double FlowRate_mass = 0;      // counts of 64000 to full scale after initialisation
    double SetpointFromDevice = 0; // counts after initialisation
    double Totalizer = 0;
    QString GasSN;
    TAlicatErrors ErrorFlags;
    QString Raw; // Role + ":" + the status line
    double Setpoint_pct = 0;
    double MaxFlowgpm = 0;
    qint32 GasID = -1; // -1: no gas wanted, nothing to select
    QString GasDescription;
    quint32 GasLiveSource = 0;
    // The unit of the last digit the instrument gave MaxFlowgpm in: its
    // full scale may be rounded by up to half of it.
    double MaxFlowStepgpm = 0;

    // The explanations of the status codes present, one a line; true when
    // there is any.
    bool Errors(QString& Desc) const;
};

// Reads one status line of the instrument with unit letter `unit` into
// theData: the unit letter, pressure, temperature, volumetric flow, mass flow,
// setpoint, the totaliser if the unit has one, the gas label, then status
// codes. False, theData unchanged, for anything else.
bool ParseStatusLine(const QString& line, QChar unit, const QString& role, TAlicatData& theData);

// The ASCII protocol of an Alicat mass flow controller. Keeps no connection:
// every command is one exchange on aPort.
class TAlicatMFC {
public:
    TAlicatMFC();
    TAlicatMFC(const TAlicatMFC&) = delete;
    TAlicatMFC& operator=(const TAlicatMFC&) = delete;

    // Factory restore and set-up for remote operation in counts and bar.
    // Every step runs whatever the earlier ones gave; true when each step got
    // its expected reply. Otherwise `why`, when given, tells the operator what
    // went wrong: each failed step with the reply it got, or that the
    // instrument does not answer at all.
    bool Initialize(TAlicatInitialize Scheme, QString* why = nullptr);
    // True when the instrument answered with a status line: the unit letter,
    // five numbers, the totaliser (a number) unless the unit has none, the
    // gas label, then status codes. Anything else leaves theData unchanged.
    bool ReadStatus(TAlicatData& theData);
    // Writes Setpoint_pct as counts (64000 = full scale, halves to even);
    // true when the instrument answered with its status line.
    bool ApplySetpoint_pct(const TAlicatData& theData);
    // Selects theData.GasID when it is a gas number (0 to 210) other than the
    // one last selected, then reads the full-scale flow. The gas counts as
    // selected only when the reply is a status line showing it; GasRefused
    // tells an instrument that answered "?" or kept another gas from one
    // that did not answer.
    bool ChangeGas(const TAlicatData& theData);
    // Reads the full scale of the selected gas into MaxFlow_gpm; true when it
    // is a number above 0.
    bool ReadFullScale();
    // Cancels a valve hold and writes Setpoint_pct in the same breath (one
    // write): the released valve goes straight to the new setpoint instead
    // of following the one it held for the length of an exchange. True when
    // both commands were answered with status lines.
    bool CancelHoldWithSetpoint_pct(const TAlicatData& theData);
    // Asks the unit for its serial number (manufacturer line M05). True when
    // it answered: `serial` is the number it gave, empty when it refused the
    // question ("?"). False for no reply, or noise.
    bool ReadSerialNumber(QString& serial);
    // The unit a statistic's column reads in (DCU with the statistic alone).
    // Its status line does not say: counts after Initialize, the front
    // panel's unit before. False when the instrument does not answer a unit.
    bool ReadUnit(int statistic, TAlicatUnit& unit);
    // The full scale of a statistic in unit `unitCode` (FPF), and the unit of
    // the last digit it was given in; false unless the reply is that number.
    bool ReadFullScaleIn(int statistic, int unitCode, double& value, double& lastDigitStep);

    // Whether a status line shows gas number `gas`; a number the gas table
    // does not name cannot be checked and counts as shown.
    static bool ShowsGas(const TAlicatData& status, qint32 gas);

    // One exchange on a port of its own (19200 bit/s). The reply may take
    // `replyTimeoutMS`; by default as long as an instrument busy restoring its
    // factory values may need. Status receives the exchange's failure text, if
    // any, followed by a carriage return and the exchange's duration.
    static bool SendASCII(const QString& PortName, const QString& Command, bool WaitForResponse,
                          QString& Status, QString& Response, quint32 replyTimeoutMS = OneShotReplyTimeoutMS);

    TSerialPort aPort;
    QChar aDeviceID = QLatin1Char('A');
    QString Role;
    qint32 GasID = -1;
    double MaxFlow_gpm = 0;
    bool FullScaleKnown = false; // the last full-scale reply was a number above 0
    double MaxFlowStep_gpm = 0;
    bool GasRefused = false;

    // The longest line a controller sends: a status line with a totaliser
    // and every status code it may declare.
    static constexpr int LongestReplyChars = 120;
    // Initialisation and identification go to instruments that may be busy
    // restoring their factory values, so they may take longer than a poll.
    static constexpr quint32 OneShotReplyTimeoutMS = 2500;

private:
    QString PortName() const;
    // Commands written at once, one reply line each; a failure Status when
    // more or fewer lines came back. After an exchange that left the line in
    // doubt (no reply, or not the reply expected) the port first waits for
    // the line to fall quiet.
    TSerialResponse Exchange(const QStringList& commands);
    TSerialResponse Exchange(const QString& command) { return Exchange(QStringList{command}); }
    // True when the reply is a status line, parsed into `status`.
    bool StatusReply(const TSerialResponse& response, TAlicatData& status);
};
