#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <memory>

// Faults every virtual instrument can show on its line.
enum class LineFault {
    None,
    Silent,  // reads requests, never answers
    Garbled, // answers with noise instead of its reply
    Slow,    // answers after SlowReplyMS
    Split,   // sends the first half of each reply, pauses SplitPauseMS, then the rest
};

// The instrument's end of a pseudo-terminal. The program opens the other end
// by its device path, or by the COM-style name under which the line is
// registered in the port folder, exactly as it opens a serial port.
// Requests arrive on the line's own thread, one line at a time (CR ends a
// line, a LF is ignored); the instrument answers with Reply(). The line keeps
// the time of a real one: a request is heard once its last character would
// have crossed the wire, the reply starts AnswerTimeMS later and its
// characters arrive one by one, each after its wire time at the line's speed.
class VirtualLine {
public:
    explicit VirtualLine(qint32 instrumentBaudRate);
    virtual ~VirtualLine(); // derived instruments call Stop() in their own destructor
    VirtualLine(const VirtualLine&) = delete;
    VirtualLine& operator=(const VirtualLine&) = delete;

    bool Start();   // opens the pseudo-terminal and starts serving it
    void Stop();    // stops serving, closes the line and unregisters it
    // The cable is pulled mid-run: the line goes dead, its name disappears and
    // its device can no longer be opened. Its pseudo-terminal stays taken
    // until the line is plugged back or stopped, so no other program's line
    // can turn up under the path a program may still hold.
    void Unplug();
    // The cable is plugged back in (not from OnRequest()): the instrument,
    // which kept running meanwhile, serves a new line under `comName`.
    bool PlugBack(const QString& comName);
    // Stop() and Unplug() may also be called from OnRequest(); the line then
    // closes as soon as that request is over. An unplugged line starts again
    // only through PlugBack().
    QString DevicePath() const;
    // Registers the line in the port folder under a COM-style name (COM6, ...).
    bool Register(const QString& comName);
    QString RegisteredName() const;

    void SetFault(LineFault fault);
    LineFault Fault() const;
    static constexpr int SlowReplyMS = 1500;
    // Between the two halves of a split reply: longer than a pause between
    // characters of one reply could ever be, shorter than a reply may take.
    static constexpr int SplitPauseMS = 40;
    // How long the instrument takes to start its answer once it has heard
    // the request: a few milliseconds, as the real ones.
    static constexpr int AnswerTimeMS = 3;
    // Every reply goes out this much later than the instrument would answer
    // (0: no later). A request written after the one being answered is heard
    // only once that answer is out, so a program that does not wait long
    // enough reads the previous reply. Requests written together are all
    // acted on at once and answered one after another.
    void SetReplyDelayMS(int ms);
    // The wire time of one character at `baudRate`: start bit, 8 data bits,
    // stop bit.
    static double CharacterMS(qint32 baudRate);

    // Speed the program last set on its end of the line, 0 before it did; it
    // stays known after the program has closed the port.
    qint32 ProgramBaudRate() const;

    // Every request line received so far (also those of a wrong speed, as the
    // noise the instrument heard), for tests.
    QByteArrayList ReceivedLines() const;
    void ClearReceivedLines();
    // Waits until a received line equals `line`; false after `timeoutMS`.
    bool WaitForLine(const QByteArray& line, int timeoutMS) const;

protected:
    // One request line without its terminator, on the line's thread, received
    // at the instrument's own speed. A request at another speed never arrives
    // here: a real instrument hears only noise.
    virtual void OnRequest(const QByteArray& line) = 0;
    // Sends bytes to the program, honouring the line's fault mode.
    void Reply(const QByteArray& bytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
