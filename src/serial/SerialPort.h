#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <array>

class QSerialPort;

// Result of one exchange. A fresh record is all zero; ClearSerialResponse
// gives the documented start values. An empty Status means success.
struct TSerialResponse {
    QByteArray SentMessage;
    QString Response;
    double rDouble = 0;
    std::array<quint8, 256> rArray{};
    std::array<quint8, 32> WordArray{};
    qint32 ValueOfFirstWord = 0;
    qint32 ValueOfSecondWord = 0;
    QString Status;
    quint16 ResponseLength = 0; // wide enough for a full 256-byte reply
    QByteArray AsHex;
    QByteArray AsInt;
    float AsFloat = 0;
    qint32 AsInteger = 0;
    QByteArray AsString;
};

void ClearSerialResponse(TSerialResponse& response);

// The machine's serial ports and the virtual ports of the port folder, sorted
// without regard to case (COM10 before COM2).
QStringList ListSerialPorts();

// The reply time-out for a command whose longest reply is `longestReplyChars`
// characters at `baudRate`: the reply's wire time plus the instrument's answer
// time, never less than ReplyTimeoutFloorMS. A port where nothing answers
// gives up that soon.
quint32 FittedReplyTimeoutMS(qint32 baudRate, int longestReplyChars);
inline constexpr quint32 ReplyTimeoutFloorMS = 100;
// The longest a reply time-out grows to for an instrument that answers late.
inline constexpr quint32 LongestReplyTimeoutMS = 5000;

// Debug builds count the exchanges started on the application's main thread
// (release builds count none), so that tests can show which work stays off
// it: only device discovery and the maintenance tools talk from there.
quint64 MainThreadExchanges();

// One command, and optionally one reply, on a named port. The port is opened
// at the start of every exchange and closed before the call returns, so other
// users of the same port are never locked out between exchanges.
//
// A reply is read as it arrives, in as many pieces as it comes, and the
// exchange ends as soon as it is complete: when its terminator has arrived
// (ReplyTerminator), or, for a port without one, when the line has been quiet
// for a moment after the reply's first byte. ReadoutTimeoutMS bounds the wait
// for a whole reply line. An exchange that got no complete reply leaves the
// line in doubt, as does a caller that could not take the reply for its
// command's (MarkLineInDoubt): the reply may still come, and must not pass for
// the next command's. The next exchange first drops whatever arrives until
// the line has been quiet, and a late reply seen there lengthens the reply
// time-out from then on (up to LongestReplyTimeoutMS).
class TSerialPort {
public:
    TSerialPort();

    bool Debug() const { return fDebug; }
    void SetDebug(bool value) { fDebug = value; }
    QString DebugMSG() const { return fDebugMSG; }
    QByteArray Port() const { return fPort; }
    void SetPort(const QByteArray& value) { fPort = value; }
    void SetPort(const QString& value) { fPort = value.toLatin1(); }
    quint32 WindowsReadLoopTimeoutMS() const { return fWindowsReadLoopTimeoutMS; }
    void SetWindowsReadLoopTimeoutMS(quint32 value) { fWindowsReadLoopTimeoutMS = value; }
    quint32 ReadoutTimeoutMS() const { return fReadoutTimeoutMS; }
    void SetReadoutTimeoutMS(quint32 value) { fReadoutTimeoutMS = value; }
    qint32 BaudRate() const { return fBaudRate; }
    void SetBaudRate(qint32 value) { fBaudRate = value; }
    qint32 StopBits() const { return fStopBits; }
    void SetStopBits(qint32 value) { fStopBits = value; }
    qint32 Parity() const { return fParity; }
    void SetParity(qint32 value) { fParity = value; }
    // What ends each reply line: CR for a controller, ETX CR LF for the pump.
    QByteArray ReplyTerminator() const { return fReplyTerminator; }
    void SetReplyTerminator(const QByteArray& value) { fReplyTerminator = value; }

    // The text goes out in Windows-1252. `ReplyLines`: the reply is complete
    // once that many lines have arrived (several commands written at once).
    TSerialResponse Send2(const QString& aMessage, bool WaitForResponse, int ReplyLines = 1);
    TSerialResponse Send2(const QByteArray& aMessage, bool WaitForResponse, int ReplyLines = 1);
    TSerialResponse Send2(const char* aMessage, bool WaitForResponse, int ReplyLines = 1)
    {
        return Send2(QByteArray(aMessage), WaitForResponse, ReplyLines);
    }
    TSerialResponse SendData(const void* Data, int dataSize, bool WaitForResponse);
    // Opens the port and drops whatever arrives until the line has been quiet
    // for `quietMS`, or `longestMS` have passed: what a late reply left on the
    // line must not pass for the next command's reply. The wait for the first
    // byte lasts `firstByteMS` (at least `quietMS`). The milliseconds until
    // the first byte dropped, -1 when the line stayed quiet or did not open.
    qint64 DiscardUntilQuiet(quint32 quietMS, quint32 longestMS, quint32 firstByteMS = 0);
    // The reply the caller got does not answer its command: see above.
    void MarkLineInDoubt() { fLineInDoubt = true; }
    bool LineInDoubt() const { return fLineInDoubt; }

    // The configuration steps on an open port; false for a port that is not
    // open or a setting the port refuses.
    bool SetDCBState(QSerialPort& ComDevice) const;
    bool SetTimeOuts(QSerialPort& ComDevice) const;
    bool SetBuffers(QSerialPort& ComDevice) const;

    // A reply may be this late and still be dropped rather than taken for
    // the next command's (counted from the command it answers).
    static constexpr quint32 LateReplyHorizonMS = 2500;

private:
    // Drops a late reply, lengthening the reply time-out when one comes.
    void SettleLine();

    bool fDebug = false;
    QString fDebugMSG;
    QByteArray fPort;
    quint32 fWindowsReadLoopTimeoutMS = 333;
    quint32 fReadoutTimeoutMS = 1000;
    qint32 fBaudRate = 9600;
    qint32 fStopBits = 0;
    qint32 fParity = 0;
    QByteArray fReplyTerminator;
    bool fLineInDoubt = false;
    QElapsedTimer fSinceCommand; // since the last command was written
};
