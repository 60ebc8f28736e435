#include "serial/SerialPort.h"

#include "base/Clock.h"
#include "base/TextEncoding.h"
#include "base/TextHelpers.h"
#include "serial/PortFolder.h"
#include "serial/PortLock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>
#include <QTime>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

Q_LOGGING_CATEGORY(lcSerialPort, "SerialPort", QtWarningMsg)

namespace {
std::atomic<quint64> mainThreadExchanges{0};

void NoteExchangeThread()
{
#ifndef NDEBUG
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        ++mainThreadExchanges;
#endif
}
} // namespace

quint64 MainThreadExchanges()
{
    return mainThreadExchanges.load();
}

namespace {

constexpr qint64 MaxReplyBytes = 256;
constexpr qint64 QueueSizeBytes = 4096;
// A read ends when no further byte follows within this interval...
constexpr int ReadIntervalTimeoutMS = 20;
// ...or when this much time per wanted byte, plus a constant, has passed.
constexpr int ReadTotalTimeoutPerByteMS = 10;
constexpr int ReadTotalTimeoutConstantMS = 200;
// Writing may take this much per byte plus a constant.
constexpr int WriteTotalTimeoutPerByteMS = 10;
constexpr int WriteTotalTimeoutConstantMS = 1000;

const QString PortInUseStatus = QStringLiteral("Failed to setup Com port, port in use");
const QString TimeoutsStatus = QStringLiteral("Failed to setup Com port timeouts");
const QString BuffersStatus = QStringLiteral("Failed to setup Com port buffer size");
const QString WriteFailedStatus = QStringLiteral("Failed to write to Com port");
const QString ReadFailedStatus = QStringLiteral("Failed to read from Com port");

// Parity and stop-bit codes as the line-settings record numbers them.
bool ParityFromCode(qint32 code, QSerialPort::Parity& parity)
{
    switch (code & 0xFF) {
    case 0: parity = QSerialPort::NoParity; return true;
    case 1: parity = QSerialPort::OddParity; return true;
    case 2: parity = QSerialPort::EvenParity; return true;
    case 3: parity = QSerialPort::MarkParity; return true;
    case 4: parity = QSerialPort::SpaceParity; return true;
    default: return false;
    }
}

bool StopBitsFromCode(qint32 code, QSerialPort::StopBits& stopBits)
{
    switch (code & 0xFF) {
    case 0: stopBits = QSerialPort::OneStop; return true;
    case 1: stopBits = QSerialPort::OneAndHalfStop; return true;
    case 2: stopBits = QSerialPort::TwoStop; return true;
    default: return false;
    }
}

// Speed, 8 data bits, parity, stop bits and no handshake onto the port
// object; on a closed port they become the settings its opening applies.
bool ApplyLineSettings(const TSerialPort& serial, QSerialPort& port)
{
    QSerialPort::Parity parity;
    QSerialPort::StopBits stopBits;
    if (!ParityFromCode(serial.Parity(), parity) || !StopBitsFromCode(serial.StopBits(), stopBits))
        return false;
    return port.setBaudRate(serial.BaudRate()) && port.setDataBits(QSerialPort::Data8) && port.setParity(parity)
           && port.setStopBits(stopBits) && port.setFlowControl(QSerialPort::NoFlowControl);
}

// True when the port holds at least one received byte.
bool InputQueued(QSerialPort& port)
{
    port.waitForReadyRead(0);
    return port.bytesAvailable() > 0;
}

// The wire time of one character: start bit, 8 data bits, stop bit.
double CharacterMS(qint32 baudRate)
{
    constexpr double BitsPerCharacter = 10;
    return BitsPerCharacter * 1000.0 / std::max(baudRate, 1);
}

// A real instrument starts answering within a few milliseconds; this leaves
// room for one that takes longer and for a busy computer.
constexpr double AnswerTimeMS = 20;
// After a complete reply the line is watched for two more characters' time,
// plus this: an instrument that says more than it was asked starts its next
// line at once.
constexpr int ReplyTailMarginMS = 2;
// A late reply seen while settling the line lengthens the reply time-out to
// this many times its lateness.
constexpr double LateReplyMargin = 1.5;

bool ReadFailed(const QSerialPort& port)
{
    return port.error() == QSerialPort::ReadError || port.error() == QSerialPort::ResourceError;
}

// Appends what has arrived, waiting until `deadline` when nothing has; false
// when nothing came.
bool ReadMore(QSerialPort& port, QByteArray& bytes, const QDeadlineTimer& deadline)
{
    if (port.bytesAvailable() == 0 && !port.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0))))
        return false;
    bytes.append(port.read(MaxReplyBytes - bytes.size()));
    return true;
}

enum class ReplyRead { Complete, Nothing, Incomplete, Failed };

// One bounded read of at most MaxReplyBytes, like a read with interval and
// total time-outs: it takes what has arrived and what follows within the
// interval time-out, never longer than the total time-out.
bool ReadReply(QSerialPort& port, QByteArray& bytes)
{
    QElapsedTimer total;
    total.start();
    const qint64 totalTimeoutMS = ReadTotalTimeoutPerByteMS * MaxReplyBytes + ReadTotalTimeoutConstantMS;
    bytes.clear();
    while (bytes.size() < MaxReplyBytes) {
        const QByteArray chunk = port.read(MaxReplyBytes - bytes.size());
        if (port.error() == QSerialPort::ReadError || port.error() == QSerialPort::ResourceError)
            return false;
        bytes.append(chunk);
        if (bytes.size() >= MaxReplyBytes)
            break;
        const qint64 leftMS = totalTimeoutMS - total.elapsed();
        if (leftMS <= 0 || !port.waitForReadyRead(int(std::min<qint64>(ReadIntervalTimeoutMS, leftMS))))
            break;
    }
    return true;
}

// While a reply is on its way its characters arrive one by one: letting a
// few gather before the next read spares the worker a wake-up for each.
constexpr double CharactersPerRead = 6;

// Reads until `lines` terminators have arrived (or MaxReplyBytes), in as
// many pieces as the reply comes in, at most until `deadline`; then watches
// the line a moment longer, so that a read holding more lines than were
// asked for shows them.
ReplyRead ReadReplyLines(QSerialPort& port, const QByteArray& terminator, int lines, const QDeadlineTimer& deadline,
                         qint32 baudRate, QByteArray& bytes)
{
    bytes.clear();
    const auto gatherUS = std::chrono::microseconds(qint64(CharactersPerRead * CharacterMS(baudRate) * 1000));
    while (bytes.count(terminator) < lines && bytes.size() < MaxReplyBytes) {
        if (!bytes.isEmpty())
            std::this_thread::sleep_for(std::min(gatherUS, std::chrono::microseconds(
                                                               std::max<qint64>(deadline.remainingTime(), 0) * 1000)));
        const bool more = ReadMore(port, bytes, deadline);
        if (ReadFailed(port))
            return ReplyRead::Failed;
        if (!more)
            return bytes.isEmpty() ? ReplyRead::Nothing : ReplyRead::Incomplete;
    }
    if (bytes.size() < MaxReplyBytes)
        ReadMore(port, bytes, QDeadlineTimer(qint64(std::ceil(2 * CharacterMS(baudRate))) + ReplyTailMarginMS));
    return ReadFailed(port) ? ReplyRead::Failed : ReplyRead::Complete;
}

// Without a terminator: the first byte until `deadline`, then what follows
// within the read's interval time-out.
ReplyRead ReadReplyUntilQuiet(QSerialPort& port, const QDeadlineTimer& deadline, QByteArray& bytes)
{
    bytes.clear();
    if (port.bytesAvailable() == 0 && !port.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0))))
        return ReadFailed(port) ? ReplyRead::Failed : ReplyRead::Nothing;
    return ReadReply(port, bytes) ? ReplyRead::Complete : ReplyRead::Failed;
}

// One write of the whole command, bounded by the write time-out.
bool WriteAll(QSerialPort& ComDevice, const QByteArray& bytes)
{
    if (ComDevice.write(bytes) != bytes.size())
        return false;
    const QDeadlineTimer deadline(WriteTotalTimeoutPerByteMS * bytes.size() + WriteTotalTimeoutConstantMS);
    while (ComDevice.bytesToWrite() > 0) {
        if (!ComDevice.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
#ifdef Q_OS_UNIX
    // Closing the port puts back the line settings it was opened with, at
    // once: the command has to be off the line by then, or its tail would go
    // out at another speed.
    ::tcdrain(int(ComDevice.handle()));
#endif
    return true;
}

QString ClockText()
{
    return DaysToDateTime(Now()).toString(QStringLiteral("hh:mm:ss.zzz"));
}

// The port name as the trace lines show it.
QString PortText(const QByteArray& port)
{
    return QString::fromLatin1(port);
}

// Opens the port and runs the three configuration steps, calling
// `stepDone(n)` after each of the four; the failure status, empty when the
// port is ready.
template <typename StepDone>
QString OpenAndConfigure(const TSerialPort& serial, QSerialPort& port, StepDone stepDone)
{
    port.setPortName(ResolvePortName(PortText(serial.Port())));
    // The port opens straight at the wanted speed instead of passing through
    // the port object's default one.
    ApplyLineSettings(serial, port);
    if (!port.open(QIODevice::ReadWrite)) {
        // Qt reports a port another program holds as a permission error too.
        const QString denied =
            port.error() == QSerialPort::PermissionError ? PortPermissionProblem(PortText(serial.Port())) : QString();
        return denied.isEmpty() ? PortInUseStatus : denied;
    }
    stepDone(2);
    if (!serial.SetDCBState(port))
        return PortInUseStatus;
    stepDone(3);
    if (!serial.SetTimeOuts(port))
        return TimeoutsStatus;
    stepDone(4);
    if (!serial.SetBuffers(port))
        return BuffersStatus;
    stepDone(5);
    return QString();
}

} // namespace

quint32 FittedReplyTimeoutMS(qint32 baudRate, int longestReplyChars)
{
    const double wireMS = CharacterMS(baudRate) * std::max(longestReplyChars, 0);
    return std::max(ReplyTimeoutFloorMS, quint32(std::ceil(wireMS + AnswerTimeMS)));
}

void ClearSerialResponse(TSerialResponse& response)
{
    response.SentMessage.clear();
    response.Response.clear();
    response.rDouble = -1.0;
    response.ValueOfFirstWord = -1;
    response.ValueOfSecondWord = -1;
    response.Status.clear();
    response.ResponseLength = 0;
    response.AsHex.clear();
    response.AsInt.clear();
    response.AsFloat = -1.0f;
    response.AsInteger = -1;
    response.AsString.clear();
}

QStringList ListSerialPorts()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
        if (!port.portName().isEmpty())
            names.append(port.portName());
    }
    names.append(VirtualPortNames());
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    return names;
}

TSerialPort::TSerialPort() = default;

bool TSerialPort::SetDCBState(QSerialPort& ComDevice) const
{
    if (!ComDevice.isOpen() || !ApplyLineSettings(*this, ComDevice))
        return false;
    // DTR and RTS are raised where the line has them; a pseudo-terminal has
    // no modem lines and refuses, which is no reason to give up the line.
    ComDevice.setDataTerminalReady(true);
    ComDevice.setRequestToSend(true);
    ComDevice.clearError();
    return true;
}

bool TSerialPort::SetTimeOuts(QSerialPort& ComDevice) const
{
    // The time-outs are applied by each read and write of the exchange
    // (ReadReply, WriteAll); nothing to hand to the port beforehand.
    return ComDevice.isOpen();
}

bool TSerialPort::SetBuffers(QSerialPort& ComDevice) const
{
    if (!ComDevice.isOpen())
        return false;
    ComDevice.setReadBufferSize(QueueSizeBytes);
    // A freshly opened port starts with an empty input queue: nothing a
    // previous exchange left unread may pass for this exchange's reply. The
    // output queue is left alone; on a pseudo-terminal clearing it would take
    // back bytes the other end has not read yet.
    return ComDevice.clear(QSerialPort::Input);
}

TSerialResponse TSerialPort::Send2(const QString& aMessage, bool WaitForResponse, int ReplyLines)
{
    return Send2(EncodeCp1252(aMessage), WaitForResponse, ReplyLines);
}

TSerialResponse TSerialPort::Send2(const QByteArray& aMessage, bool WaitForResponse, int ReplyLines)
{
    NoteExchangeThread();
    if (fLineInDoubt)
        SettleLine();
    TSerialResponse result;
    QElapsedTimer started;
    started.start();
    result.SentMessage = aMessage;

    QSerialPort port; // closed by its destructor on every way out
    const QString setupStatus = OpenAndConfigure(*this, port, [](int) {});
    if (!setupStatus.isEmpty()) {
        result.Status = setupStatus;
        qCDebug(lcSerialPort).noquote() << PortText(fPort) << setupStatus;
        return result;
    }
    if (!WriteAll(port, aMessage)) {
        result.Status = WriteFailedStatus;
        qCDebug(lcSerialPort).noquote() << WriteFailedStatus;
        return result;
    }
    fSinceCommand.start();
    result.SentMessage = aMessage;
    if (lcSerialPort().isDebugEnabled()) {
        QString ordinals;
        for (const char byte : aMessage)
            ordinals += QString::number(quint8(byte)) + QLatin1Char(' ');
        qCDebug(lcSerialPort).noquote() << "PortName: " + PortText(fPort) + QLatin1Char(' ');
        qCDebug(lcSerialPort).noquote() << "Bytes written: " + QString::number(aMessage.size()) + QLatin1Char(' ');
        qCDebug(lcSerialPort).noquote() << "As string: " + TrimControl(DecodeCp1252(aMessage)) + QLatin1Char(' ');
        qCDebug(lcSerialPort).noquote() << "As ordinals: " + ordinals;
    }

    if (!WaitForResponse) {
        result.Status = QStringLiteral("Exit read/write without waiting for reply");
        qCDebug(lcSerialPort).noquote() << result.Status;
        return result;
    }

    qCDebug(lcSerialPort) << "Waiting for data or timeout";
    // Each reply line may take the whole time-out: an instrument answers the
    // commands of one write one after the other.
    const QDeadlineTimer deadline(qint64(fReadoutTimeoutMS) * std::max(ReplyLines, 1));
    QByteArray bytes;
    const ReplyRead outcome = fReplyTerminator.isEmpty()
        ? ReadReplyUntilQuiet(port, deadline, bytes)
        : ReadReplyLines(port, fReplyTerminator, std::max(ReplyLines, 1), deadline, fBaudRate, bytes);
    if (outcome == ReplyRead::Failed) {
        fLineInDoubt = true;
        result.Status = ReadFailedStatus;
        qCDebug(lcSerialPort).noquote() << ReadFailedStatus;
        return result;
    }
    if (outcome != ReplyRead::Complete) {
        // The reply, or its rest, may still come.
        fLineInDoubt = true;
        if (outcome == ReplyRead::Incomplete)
            qCDebug(lcSerialPort).noquote() << "Incomplete reply: " + TrimControl(DecodeCp1252(bytes));
        qCDebug(lcSerialPort) << "Timeout";
        result.Status = QStringLiteral("Timeout while waiting for response, exiting.\r\n");
        qCDebug(lcSerialPort).noquote() << result.Status;
        return result;
    }

    result.Response = TrimControl(DecodeCp1252(bytes));
    qCDebug(lcSerialPort).noquote() << "Data read: " + result.Response;
    qCDebug(lcSerialPort).noquote() << "Duration:" + QTime(0, 0).addMSecs(int(started.elapsed())).toString(QStringLiteral("ss:zzz"));
    return result;
}

qint64 TSerialPort::DiscardUntilQuiet(quint32 quietMS, quint32 longestMS, quint32 firstByteMS)
{
    QSerialPort port; // closed by its destructor on every way out
    if (!OpenAndConfigure(*this, port, [](int) {}).isEmpty())
        return -1;
    QElapsedTimer started;
    started.start();
    QElapsedTimer quiet;
    quiet.start();
    qint64 firstByteAtMS = -1;
    const auto quietEnough = [&] {
        const qint64 wanted = firstByteAtMS < 0 ? std::max(quietMS, firstByteMS) : quietMS;
        return quiet.elapsed() >= wanted;
    };
    while (!quietEnough() && started.elapsed() < qint64(longestMS)) {
        const qint64 wantedMS = firstByteAtMS < 0 ? std::max(quietMS, firstByteMS) : quietMS;
        const qint64 leftMS = std::min(wantedMS - quiet.elapsed(), qint64(longestMS) - started.elapsed());
        if (!port.waitForReadyRead(int(std::max<qint64>(leftMS, 1)))) {
            if (port.error() == QSerialPort::ResourceError)
                break; // the line is gone: nothing more will arrive
            continue;
        }
        const QByteArray dropped = port.readAll();
        if (dropped.isEmpty())
            continue;
        if (firstByteAtMS < 0)
            firstByteAtMS = started.elapsed();
        qCDebug(lcSerialPort).noquote() << "Dropped late bytes: " + TrimControl(DecodeCp1252(dropped));
        quiet.restart();
    }
    return firstByteAtMS;
}

void TSerialPort::SettleLine()
{
    fLineInDoubt = false;
    const qint64 sinceCommandMS = fSinceCommand.isValid() ? fSinceCommand.elapsed() : 0;
    // A reply is awaited until LateReplyHorizonMS after its command; the rest
    // of one that has begun arrives within the reply time-out.
    const quint32 firstByteMS = quint32(std::max<qint64>(qint64(LateReplyHorizonMS) - sinceCommandMS, 0));
    const qint64 firstLateByteMS = DiscardUntilQuiet(fReadoutTimeoutMS, 2 * LateReplyHorizonMS, firstByteMS);
    if (firstLateByteMS < 0)
        return;
    // The instrument answers, only later than we waited: wait longer from now on.
    const qint64 lateness = sinceCommandMS + firstLateByteMS;
    const quint32 timeoutMS = quint32(std::min<double>(LongestReplyTimeoutMS, lateness * LateReplyMargin));
    if (timeoutMS > fReadoutTimeoutMS) {
        qCDebug(lcSerialPort).noquote() << "Late reply after " + QString::number(lateness) + " ms, reply time-out now "
                                               + QString::number(timeoutMS) + " ms on " + PortText(fPort);
        fReadoutTimeoutMS = timeoutMS;
    }
}

TSerialResponse TSerialPort::SendData(const void* Data, int dataSize, bool WaitForResponse)
{
    NoteExchangeThread();
    TSerialResponse result;
    fDebugMSG.clear();
    const auto stamp = [this](int point) {
        if (fDebug)
            fDebugMSG += QStringLiteral("Time %1: ").arg(point, 2) + ClockText() + QStringLiteral("\r\n");
    };
    stamp(1);
    result.Status = QStringLiteral("Unknown problem reading serial port");
    result.ResponseLength = 0;
    // -1 unless a reply of at least 7 characters gives the words
    result.ValueOfFirstWord = -1;
    result.ValueOfSecondWord = -1;

    QSerialPort port; // closed by its destructor on every way out
    const QString setupStatus = OpenAndConfigure(*this, port, stamp);
    if (!setupStatus.isEmpty()) {
        result.Status = setupStatus;
        return result;
    }
    const QByteArray bytes(static_cast<const char*>(Data), std::max(dataSize, 0));
    if (!WriteAll(port, bytes)) {
        result.Status = WriteFailedStatus;
        return result;
    }
    stamp(6);

    if (!WaitForResponse) {
        result.Response.clear();
        result.Status.clear();
        return result;
    }

    QThread::msleep(fWindowsReadLoopTimeoutMS);
    stamp(7);
    QElapsedTimer waiting;
    waiting.start();
    bool bytesQueued = false;
    while (!bytesQueued && waiting.elapsed() <= qint64(fReadoutTimeoutMS)) {
        bytesQueued = InputQueued(port);
        QThread::msleep(fWindowsReadLoopTimeoutMS);
    }
    stamp(8);

    if (bytesQueued) {
        QByteArray reply;
        if (!ReadReply(port, reply)) {
            result.Status = ReadFailedStatus;
            stamp(9);
            return result;
        }
        std::memcpy(result.rArray.data(), reply.constData(), size_t(reply.size()));
        result.Response = DecodeCp1252(reply);
        result.Status.clear();
        result.ResponseLength = decltype(result.ResponseLength)(reply.size());
        if (result.Response.size() >= 7) {
            result.ValueOfFirstWord = result.Response.at(3).unicode() * 256 + result.Response.at(4).unicode();
            result.ValueOfSecondWord = result.Response.at(5).unicode() * 256 + result.Response.at(6).unicode();
        }
    } else {
        result.Response.clear();
        result.Status = QStringLiteral("Timeout while waiting for response");
    }
    stamp(9);
    return result;
}
