/*
 * Drives a mass flow controller through its line-based ASCII protocol. Exchange prefixes each
 * command with the unit letter aDeviceID, writes them in one go on aPort and requires one reply
 * line per command. The callers then parse the reply as a status line, a full scale, a unit or a
 * serial number. A reply of the wrong form other than "?" marks the line in doubt. ChangeGas and
 * ReadFullScale keep GasID, GasRefused and the full-scale fields current, while Initialize and
 * SendASCII use a port opened per command.
 */
#include "mfc/AlicatMFC.h"

#include "base/Clock.h"
#include "base/TextHelpers.h"
#include "gas/GasList.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcMfc, "MFC", QtWarningMsg)

constexpr int MaxGasAttempts = 3;
// The unit code of grams per minute, the unit of MaxFlow_gpm.
constexpr int GramsPerMinuteUnit = 67;
const QString SeveralLinesStatus = QStringLiteral("More lines in the reply than commands");
const QString MissingLinesStatus = QStringLiteral("Fewer lines in the reply than commands");
// The instrument's answer to a command it does not take; callers treat it as a reply in step with
// its command, not as noise.
const QString RefusedReply = QStringLiteral("?");

struct ErrorCode {
    TAlicatError code;
    const char* name;
    const char* explanation;
};

// In enumeration order.
constexpr std::array<ErrorCode, AlicatErrorCount> ErrorCodes{{
    {TAlicatError::ADC, "ADC", "Internal communication error (not common \u2013 please contact Alicat for assistance)."},
    {TAlicatError::EXH, "EXH", "Manual exhaust valve override is enabled (max opening on the downstream valve)."},
    {TAlicatError::HLD, "HLD", "Valve drive hold enabled (bypass active loop control)."},
    {TAlicatError::LCK, "LCK", "Display buttons are disabled."},
    {TAlicatError::MOV, "MOV", "Mass flow rate overage (flow is outside the measurable range, including the uncalibrated range)."},
    {TAlicatError::OPL, "OPL", "The overpressure limit is enabled."},
    {TAlicatError::OVR, "OVR", "Totalizer has rolled over at least once or frozen at max value."},
    {TAlicatError::POV, "POV", "Pressure reading overage (pressure is outside the measurable range, including the uncalibrated range)."},
    {TAlicatError::TMF, "TMF", "Totalizer missed some flow data (due to a MOV or VOV error)."},
    {TAlicatError::TOV, "TOV", "Temperature reading overage (temperature is outside measurable range)."},
    {TAlicatError::VOV, "VOV", "Volumetric flow rate overage (Volumetric flow is outside the measurable range, including the uncalibrated range)."},
}};

// Columns separated by runs of blanks and control characters.
QStringList StatusColumns(const QString& line)
{
    // Any character with a code of 32 or below ends a column, and empty columns are never added,
    // so "A  +014.70\r" gives just "A" and "+014.70".
    QStringList columns;
    QString column;
    for (const QChar ch : line) {
        if (ch.unicode() <= 32) {
            if (!column.isEmpty())
                columns.append(column);
            column.clear();
        } else {
            column.append(ch);
        }
    }
    if (!column.isEmpty())
        columns.append(column);
    return columns;
}

// Printable ASCII without blanks, as the instrument prints a word.
bool IsPrintableWord(const QString& text)
{
    return !text.isEmpty()
           && std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() > 32 && ch.unicode() < 127; });
}

// A word that does not make a number: N2, Air, C2H6, HLD.
bool IsGasLabel(const QString& text)
{
    double number = 0;
    // A column that parses as a number, such as a totaliser, is never taken as a gas label; this
    // is how ParseStatusLine tells the optional totaliser from the label.
    return IsPrintableWord(text) && !TryStrToFloatDot(text, number);
}

// The lines of a reply that may hold several, blank ones left out.
QStringList ReplyLines(const QString& reply)
{
    QStringList lines;
    for (const QString& line : SplitLines(reply)) {
        // Lines holding only control characters are dropped, so they never count as reply lines in
        // Exchange.
        if (!TrimControl(line).isEmpty())
            lines << TrimControl(line);
    }
    return lines;
}

// Setpoint_pct in counts, 64000 for full scale, halves to even: A32000 for 50 %.
QString SetpointCommand(const TAlicatData& theData)
{
    // Counts are Setpoint_pct × 64000 / 100, printed as a whole number: 12.5 % gives "8000", and
    // Exchange adds the unit letter in front.
    return QString::number(RoundHalfEven(theData.Setpoint_pct * AlicatCountsFullScale / 100.0), 'f', 0);
}

} // namespace

bool ParseStatusLine(const QString& line, QChar unit, const QString& role, TAlicatData& theData)
{
    // The shortest line accepted has seven columns: the unit letter, five numbers and the label.
    // With a totaliser the label moves to column 7, and the gasColumn check then requires eight
    // columns.
    const QStringList columns = StatusColumns(line);
    if (columns.size() < 7 || columns[0] != QString(unit))
        return false;
    std::array<double, 6> numbers{};
    for (int i = 1; i <= 5; ++i) {
        if (!TryStrToFloatDot(columns[i], numbers[i - 1]))
            return false;
    }
    int gasColumn = 6;
    // Column 6 is the totaliser when it is a number; otherwise it must be the label, and Totalizer
    // reads 0.
    if (TryStrToFloatDot(columns[6], numbers[5]))
        gasColumn = 7;
    else
        numbers[5] = 0; // no totaliser
    if (gasColumn >= columns.size() || !IsGasLabel(columns[gasColumn]))
        return false;
    // Texts after the label that are not one of the codes are ignored, but a
    // number there means the columns are not what they seem.
    TAlicatErrors codes;
    for (qsizetype i = gasColumn + 1; i < columns.size(); ++i) {
        // A numeric column after the label rejects the whole line. Words matching no entry of
        // ErrorCodes are skipped, and a repeated code sets the same bit again.
        if (!IsGasLabel(columns[i]))
            return false;
        for (const ErrorCode& entry : ErrorCodes) {
            if (columns[i] == QLatin1String(entry.name))
                codes.Include(entry.code);
        }
    }
    // Nothing is written before every check has passed, which is what keeps theData unchanged on a
    // false return.
    theData.DataTime = MonotonicNow();
    theData.Pressure = numbers[0];
    theData.Temp = numbers[1];
    theData.FlowRate_vol = numbers[2];
    theData.FlowRate_mass = numbers[3];
    theData.SetpointFromDevice = numbers[4];
    theData.Totalizer = numbers[5];
    theData.GasSN = columns[gasColumn];
    theData.ErrorFlags = codes;
    theData.Raw = role + QLatin1Char(':') + line;
    return true;
}

namespace {

// The unit of the last digit of a number as written: 0.01 for +000.06.
double LastDigitStep(const QString& number)
{
    // Digits after the first point set the step, and a number without a point has step 1:
    // "+000.06" gives 0.01 and "250" gives 1.
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const qsizetype decimals = point < 0 ? 0 : number.size() - point - 1;
    return std::pow(10.0, -double(decimals));
}

QString FormatElapsed(qint64 ms)
{
    // Prints the seconds within the minute and the milliseconds: 61234 ms becomes "01:234".
    return QStringLiteral("%1:%2").arg((ms / 1000) % 60, 2, 10, QLatin1Char('0')).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

struct InitStep {
    const char* command;
    const char* expectedReply; // nullptr: the reply is not compared
    const char* failureMessage;
    bool stopsFlow = false;    // left out when a flowing controller is taken over
};

// The unit answers SPUE with the value it stored, as it answers LSS with the
// mode it took, so step 4 expects "A 0"; expecting step 3's "A U" there would
// make every initialisation report a failure.
constexpr std::array<InitStep, 7> BrisolNivraSteps{{
    {"A\r", nullptr, nullptr},
    {"AFACTORY RESTORE ALL\r", "A Factory values have been restored.", "Factory reset failed:", true},
    {"ALSS U\r", "A U", "Remote control failed:"},
    {"ASPUE 0\r", "A 0", "Remote control failed:"},
    {"ADCU 37 62\r", "A 62 count", "Remote setpoint mode:count failed:"},
    {"ADCU 2 7\r", "A 7 barA", "Pressure barA failed:"},
    {"A0\r", nullptr, nullptr, true},
}};

} // namespace

QString AlicatErrorName(TAlicatError code)
{
    // The enumerator's value indexes ErrorCodes directly, so the table must stay in enumeration
    // order.
    return QString::fromLatin1(ErrorCodes[quint8(code)].name);
}

bool TAlicatData::Errors(QString& Desc) const
{
    Desc.clear();
    // Each code present adds its explanation and CR LF. Trimming then drops the last line end, and
    // an empty set gives an empty Desc and false.
    for (const ErrorCode& entry : ErrorCodes) {
        if (ErrorFlags.Contains(entry.code))
            Desc += QString::fromUtf8(entry.explanation) + QStringLiteral("\r\n");
    }
    Desc = TrimControl(Desc);
    return !Desc.isEmpty();
}

TAlicatMFC::TAlicatMFC()
{
    aPort.SetReplyTerminator(QByteArrayLiteral("\r"));
    aPort.SetReadoutTimeoutMS(FittedReplyTimeoutMS(AlicatBaudRate, LongestReplyChars));
}

QString TAlicatMFC::PortName() const
{
    return QString::fromLatin1(aPort.Port());
}

TSerialResponse TAlicatMFC::Exchange(const QStringList& commands)
{
    QString written;
    // All commands go out in one write, each as unit letter, command and CR: {"C", "32000"}
    // becomes "AC\rA32000\r". Send2 is told to expect that many reply lines.
    for (const QString& command : commands)
        written += aDeviceID + command + QLatin1Char('\r');
    TSerialResponse response = aPort.Send2(written, true, int(commands.size()));
    // The line count is checked only when the transport reported no failure; a wrong count turns
    // the exchange into a failure and marks the line in doubt.
    if (response.Status.isEmpty()) {
        const qsizetype lines = ReplyLines(response.Response).size();
        if (lines > commands.size()) {
            // More replies than commands: the line is out of step with them.
            response.Status = SeveralLinesStatus;
            aPort.MarkLineInDoubt();
        } else if (lines < commands.size()) {
            response.Status = MissingLinesStatus;
            aPort.MarkLineInDoubt(); // the rest may still come
        }
    }
    return response;
}

bool TAlicatMFC::StatusReply(const TSerialResponse& response, TAlicatData& status)
{
    if (!response.Status.isEmpty())
        return false;
    // Response is parsed as a single line, so a reply holding several lines must be split before
    // it gets here.
    if (ParseStatusLine(response.Response, aDeviceID, Role, status))
        return true;
    qCDebug(lcMfc).noquote() << "Not a status line: " + response.Response;
    // A refusal is an answer to this command; anything else may be a late
    // answer to an earlier one.
    if (response.Response != RefusedReply)
        aPort.MarkLineInDoubt();
    return false;
}

bool TAlicatMFC::SendASCII(const QString& PortName, const QString& Command, bool WaitForResponse,
                           QString& Status, QString& Response, quint32 replyTimeoutMS)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // A port set up afresh on each call and separate from aPort, so this static call needs no
    // TAlicatMFC instance.
    TSerialPort port;
    port.SetPort(PortName);
    port.SetBaudRate(AlicatBaudRate);
    port.SetDebug(true);
    port.SetReplyTerminator(QByteArrayLiteral("\r"));
    port.SetReadoutTimeoutMS(replyTimeoutMS);

    Status = QStringLiteral("Untested");
    // The commands given here already end in a carriage return; the second one
    // reaches the instrument as an empty line, which it does not answer.
    const TSerialResponse response = port.Send2(Command + QLatin1Char('\r'), WaitForResponse);
    Response = response.Response;
    Status = response.Status;
    const bool ok = Status.isEmpty();
    if (!ok)
        qCDebug(lcMfc).noquote() << "SendASCII return status <>\"\": " + Status;
    // The duration is appended even on success, so Status is never empty afterwards; only the
    // return value tells success.
    Status += QStringLiteral("\rDuration: ") + FormatElapsed(elapsed.elapsed());
    return ok;
}

bool TAlicatMFC::Initialize(TAlicatInitialize Scheme, QString* why)
{
    // Any other scheme returns false at once, before a command is sent and without setting why.
    if (Scheme != TAIBrisolNivra && Scheme != TAIKeepFlowing)
        return false;
    QString failures;
    QStringList reasons;
    bool answered = false;
    for (const InitStep& step : BrisolNivraSteps) {
        // TAIKeepFlowing skips the steps flagged stopsFlow: the factory restore and the final
        // "A0", a setpoint of 0 counts.
        if (Scheme == TAIKeepFlowing && step.stopsFlow)
            continue;
        QString status;
        QString reply;
        // Each step opens its own port through SendASCII, with the default one-shot timeout, on
        // the port aPort names. Its return value is ignored; only the reply text is compared.
        SendASCII(PortName(), QString::fromLatin1(step.command), true, status, reply);
        // A non-empty reply at any step decides between listing the failed steps and saying the
        // unit does not answer.
        answered = answered || !reply.isEmpty();
        // Steps without an expected reply never fail; the others need an exact match.
        if (step.expectedReply && reply != QLatin1String(step.expectedReply)) {
            failures += QLatin1String(step.failureMessage) + QStringLiteral("\r\n") + status + QStringLiteral("\r\n")
                + reply + QStringLiteral("\r\n");
            reasons << QLatin1String(step.failureMessage) + u' '
                           + (reply.isEmpty() ? QStringLiteral("no reply") : u'"' + reply + u'"');
        }
    }
    if (failures.isEmpty())
        return true;
    qCDebug(lcMfc).noquote() << failures;
    if (why)
        *why = answered ? reasons.join(u'\n') : QStringLiteral("the MFC on ") + PortName() + QStringLiteral(" does not answer");
    return false;
}

bool TAlicatMFC::ReadStatus(TAlicatData& theData)
{
    qCDebug(lcMfc).noquote() << "ReadS: " + PortName();
    const TSerialResponse response = Exchange(QString());
    if (!response.Status.isEmpty()) {
        qCDebug(lcMfc).noquote() << "Fail: " + response.Status;
        return false;
    }
    return StatusReply(response, theData);
}

bool TAlicatMFC::ApplySetpoint_pct(const TAlicatData& theData)
{
    qCDebug(lcMfc).noquote() << "Apply setpoint " + FloatToStr(theData.Setpoint_pct) + "% on:" + PortName();
    const TSerialResponse response = Exchange(SetpointCommand(theData));
    if (!response.Status.isEmpty()) {
        qCDebug(lcMfc).noquote() << "Apply setpoint failed: " + response.Status;
        return false;
    }
    // The reply is parsed into a local, so the caller's data is never changed; only the form of
    // the reply decides the result.
    TAlicatData status;
    return StatusReply(response, status);
}

bool TAlicatMFC::CancelHoldWithSetpoint_pct(const TAlicatData& theData)
{
    qCDebug(lcMfc).noquote() << "Cancel hold, setpoint " + FloatToStr(theData.Setpoint_pct) + "% on:" + PortName();
    const TSerialResponse response = Exchange(QStringList{QStringLiteral("C"), SetpointCommand(theData)});
    if (!response.Status.isEmpty()) {
        qCDebug(lcMfc).noquote() << "Cancel hold failed: " + response.Status;
        return false;
    }
    TAlicatData status;
    // StatusReply takes Response as one line, so each of the two lines is checked on a copy;
    // Exchange has already ensured there are exactly two.
    TSerialResponse each = response;
    for (const QString& line : ReplyLines(response.Response)) {
        each.Response = line;
        if (!StatusReply(each, status))
            return false;
    }
    return true;
}

bool TAlicatMFC::ReadSerialNumber(QString& serial)
{
    serial.clear();
    const TSerialResponse response = Exchange(QStringLiteral("??M5"));
    if (!response.Status.isEmpty())
        return false;
    if (response.Response == RefusedReply)
        return true;
    // "A  M05 Serial Number 521641"
    const QStringList columns = StatusColumns(response.Response);
    // The reply must start with the unit letter and "M05" and end in a printable word. Anything
    // else may be a late answer and marks the line in doubt.
    if (columns.size() < 3 || columns.first() != QString(aDeviceID) || columns.at(1) != QLatin1String("M05")
        || !IsPrintableWord(columns.last())) {
        aPort.MarkLineInDoubt();
        return false;
    }
    serial = columns.last();
    return true;
}

bool TAlicatMFC::ShowsGas(const TAlicatData& status, qint32 gas)
{
    TGasItem item;
    if (!TryGetGas_ID(gas, item))
        return true;
    return status.GasSN.compare(item.NameShort, Qt::CaseInsensitive) == 0;
}

bool TAlicatMFC::ChangeGas(const TAlicatData& theData)
{
    const qint32 wanted = theData.GasID;
    // Out-of-range numbers, including the -1 of no wish, and the gas already selected return true.
    // Nothing is sent and the full scale is not read again.
    if (wanted < 0 || wanted > AlicatLastGasNumber || wanted == GasID)
        return true;

    qCDebug(lcMfc).noquote() << "Gas change is necessary";
    bool result = false;
    GasRefused = false;
    // Up to three tries, stopping once the gas is shown or refused. A transport failure, or a
    // non-status reply other than "?", tries again. "?" or a status line with another gas ends the
    // loop.
    for (int attempt = 0; attempt < MaxGasAttempts && GasID != wanted && !GasRefused; ++attempt) {
        qCDebug(lcMfc).noquote() << "Apply gas " + QString::number(wanted);
        const TSerialResponse response = Exchange(QStringLiteral("G ") + QString::number(wanted));
        TAlicatData status;
        result = StatusReply(response, status) && ShowsGas(status, wanted);
        if (result) {
            GasID = wanted;
        } else if (!response.Status.isEmpty()) {
            qCDebug(lcMfc).noquote() << "Gas change failed: " + response.Status;
        } else if (response.Response == RefusedReply || !status.GasSN.isEmpty()) {
            // An answer, not a lost reply: asking again at once changes nothing.
            GasRefused = true;
            qCDebug(lcMfc).noquote() << "Gas change refused: " + response.Response;
        }
    }
    // The full scale is read again whatever the outcome, and its result does not change the return
    // value.
    ReadFullScale();
    return result;
}

bool TAlicatMFC::ReadFullScale()
{
    // Cleared first, so a failed read leaves FullScaleKnown false while MaxFlow_gpm and
    // MaxFlowStep_gpm keep their earlier values.
    FullScaleKnown = false;
    double value = 0;
    double step = 0;
    if (!ReadFullScaleIn(AlicatSetpointStatistic, GramsPerMinuteUnit, value, step))
        return false;
    MaxFlow_gpm = value;
    MaxFlowStep_gpm = step;
    FullScaleKnown = value > 0;
    return FullScaleKnown;
}

bool TAlicatMFC::ReadFullScaleIn(int statistic, int unitCode, double& value, double& lastDigitStep)
{
    // From ReadFullScale this sends "FPF 37 67": the setpoint's full scale in grams per minute.
    const TSerialResponse fullScale = Exchange(QStringLiteral("FPF %1 %2").arg(statistic).arg(unitCode));
    if (!fullScale.Status.isEmpty())
        return false;
    // Strictly one blank between the columns: a doubled blank makes an
    // empty column and the reply is not trusted.
    const QStringList columns = fullScale.Response.split(QLatin1Char(' '));
    // Exactly four fields: unit letter, value, the unit code echoed back and the unit label. "A
    // 10.000 67" followed by a one-word label gives 10 and a step of 0.001.
    if (columns.size() != 4 || columns[2].toInt() != unitCode || !TryStrToFloatDot(columns[1], value)) {
        if (fullScale.Response != RefusedReply)
            aPort.MarkLineInDoubt(); // maybe a late answer to an earlier command
        return false;
    }
    qCDebug(lcMfc).noquote() << "Max flow: " + columns[1] + " " + columns[3];
    lastDigitStep = LastDigitStep(columns[1].trimmed());
    return true;
}

bool TAlicatMFC::ReadUnit(int statistic, TAlicatUnit& unit)
{
    const TSerialResponse reply = Exchange(QStringLiteral("DCU ") + QString::number(statistic));
    if (!reply.Status.isEmpty())
        return false;
    // "A 62 count": the unit letter, the unit's code and its label.
    const QStringList columns = StatusColumns(reply.Response);
    bool numeric = false;
    // value() yields an empty string when column 1 is missing, so a short reply fails the numeric
    // test instead of reading past the list.
    const int code = columns.value(1).toInt(&numeric);
    if (columns.size() < 3 || columns[0] != QString(aDeviceID) || !numeric || code <= 0) {
        if (reply.Response != RefusedReply)
            aPort.MarkLineInDoubt(); // maybe a late answer to an earlier command
        return false;
    }
    unit.Code = code;
    // The label is everything after the code, joined with single blanks, so a label of several
    // words is kept whole.
    unit.Label = columns.mid(2).join(QLatin1Char(' '));
    return true;
}
