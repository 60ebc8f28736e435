/*
 * Simulates a syringe pump that answers a letter-based command language on a shared serial line.
 * OnRequest passes lines addressed "/1" to Private::Answer under the mutex, and the reply is "/0",
 * a status byte, optional data and ETX CR LF. Action strings are tokenized, range-checked,
 * collected until R, expanded from stored slots and then run step by step against a clock. Every
 * entry point first calls Advance, which finishes each step whose end time has passed and starts
 * the next. The setters inject error letters, a permanent busy state, a ready byte and a time
 * scale.
 */
#include "sim/VirtualPump.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Slots 0 to 14; the constructor fills 12 and 13 from the serial number.
constexpr int StoredSlots = 15;
constexpr int FullStrokeN1 = 24000;  // increments per stroke in N1 mode
constexpr int FullStrokeN0 = 3000;   // and in N0 mode
// The same number of half-steps per stroke at either resolution, so N0 and N1 differ only in how
// many increments make a stroke.
constexpr double HalfStepsPerStroke = 6000;
constexpr int MaxTopSpeed = 6000;    // half-steps per second
// The fastest, so that the short moves that read back the stored serial
// number end quickly.
constexpr int DefaultTopSpeed = 6000;
// Charged only when a valve command actually changes the valve.
constexpr double ValveTurnMS = 250;
constexpr int MinWaitMS = 5;
constexpr int MaxWaitMS = 30000;
constexpr int DefaultInitDurationMS = 3000;
// Limits how deeply e can nest inside stored strings, which also ends a slot that refers to
// itself.
constexpr int MaxExpansionDepth = 4;
// A loop of steps that take no time would never end; after this many such
// steps in a row the pump treats them as taking a millisecond.
constexpr int MaxTimelessSteps = 100000;
// Steps simulated per request at most; beyond, the simulation skips ahead.
constexpr int MaxStepsPerAdvance = 1000000;

// The data returned for ?22.
constexpr char IdentificationData[] = "255";

// Every code fits the low four bits of the status byte.
enum ErrorCode : quint8 {
    NoError = 0,
    InvalidCommand = 2,   // b
    InvalidOperand = 3,   // c
    NotInitialized = 7,   // g
    CommandOverflow = 15, // o
};

// 'a' ... 'o' (either case) to its code; 0 to none.
quint8 ErrorCodeOf(char errorLetter)
{
    // Setting bit 0x20 folds upper case to lower, so 'c' and 'C' both give 0x63 - 0x61 + 1 = 3,
    // and 'o' gives 15.
    return errorLetter == 0 ? quint8(NoError) : quint8(((errorLetter | 0x20) - 'a' + 1) & 0x0F);
}

// op is the command letter and arg holds the decimal digits after it, if any.
struct Token {
    char op = 0;
    std::optional<int> arg;
};
using Program = std::vector<Token>;

// start is the index just after g. remaining and counted are filled in the first time the matching
// G is reached, because only then is its count known.
struct Loop {
    size_t start = 0;
    int remaining = 0; // further passes; Forever for G0
    bool counted = false;
};
constexpr int Forever = -1;

bool TakesOperand(char op)
{
    return op == 'A' || op == 'P' || op == 'D' || op == 'V' || op == 'M' || op == 'e' || op == 'S' || op == 'L';
}

bool IsKnownAction(char op)
{
    // strchr would match a zero byte against the string's terminator, hence the explicit check.
    return op != 0 && std::strchr("ZYWAPDIOBEVSLMNgGeR", op) != nullptr;
}

bool IsMove(char op)
{
    return op == 'A' || op == 'P' || op == 'D';
}

bool IsInitialisation(char op)
{
    return op == 'Z' || op == 'Y' || op == 'W';
}

// Letters with optional decimal operands: "gIV6000A24000OG" -> g I V6000 A24000 O G.
std::optional<Program> Tokenize(const QByteArray& text, ErrorCode& error)
{
    // An unknown letter gives InvalidCommand. A digit run too large for an int, or a letter that
    // needs an operand but has none, gives InvalidOperand. Without digits arg stays empty, so a
    // bare N or G reads as 0 later. Empty text yields an empty program.
    Program program;
    for (qsizetype i = 0; i < text.size();) {
        Token token;
        token.op = text.at(i++);
        if (!IsKnownAction(token.op)) {
            error = InvalidCommand;
            return std::nullopt;
        }
        qsizetype end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text.at(end))))
            ++end;
        if (end > i) {
            bool ok = false;
            token.arg = text.mid(i, end - i).toInt(&ok);
            if (!ok) {
                error = InvalidOperand;
                return std::nullopt;
            }
        }
        i = end;
        if (TakesOperand(token.op) && !token.arg) {
            error = InvalidOperand;
            return std::nullopt;
        }
        program.push_back(token);
    }
    return program;
}

bool OperandInRange(const Token& t)
{
    // Only digits are tokenized, so operands are never negative. Moves are capped at the N1 stroke
    // even in N0, where Execute then clamps them to the shorter stroke; letters not listed accept
    // any operand.
    const int v = t.arg.value_or(0);
    switch (t.op) {
    case 'A': case 'P': case 'D': return v <= FullStrokeN1;
    case 'V': return v >= 1 && v <= MaxTopSpeed;
    case 'M': return v >= MinWaitMS && v <= MaxWaitMS;
    case 'e': return v < StoredSlots;
    case 'N': return v <= 1;
    default: return true;
    }
}

} // namespace

// Holds all pump state; its methods assume the caller holds mutex.
struct VirtualPump::Private {
    mutable QMutex mutex;
    QElapsedTimer clock;

    int initDurationMS = DefaultInitDurationMS;
    // Multiplies each step's duration as the step starts; a step already running keeps its end
    // time.
    double timeScale = 1;
    // Sent as the status byte when the pump is idle and has no error.
    quint8 readyByte = ReadyStatusByte;
    quint8 pumpError = NoError;
    // Makes Busy true regardless of the program and makes T leave everything running.
    bool staysBusy = false;
    // Reported from an overload until the next action is accepted.
    quint8 haltError = NoError;
    // Carried by the reply to "T".
    quint8 stopError = NoError;

    bool initialized = false;
    int position = 0;
    int topSpeed = DefaultTopSpeed;
    int resolution = 1; // N1
    char valve = 'I';
    std::array<QByteArray, StoredSlots> stored;
    // Persists across commands until an R runs it, or T or an overload clears it.
    Program pending; // collected actions, run by R

    // The command string running now.
    Program program;
    // Index of the next token to start, not of the step running now.
    size_t pc = 0;
    std::vector<Loop> loops;
    bool running = false;
    bool initialising = false; // the current step is an initialisation
    // Clock time at which the running step ends. Durations are added to it rather than to the
    // present time, so a late Advance does not make later steps drift.
    double stepEndMS = 0;

    double NowMS() const { return clock.nsecsElapsed() / 1e6; }
    int FullStroke() const { return resolution == 1 ? FullStrokeN1 : FullStrokeN0; }

    // In N1 a 12000-increment move is 3000 half-steps, taking 500 ms at speed 6000; a full N0
    // stroke of 3000 increments is 6000 half-steps, taking 1000 ms.
    double MoveMS(int from, int to) const
    {
        const double halfSteps = std::abs(to - from) * HalfStepsPerStroke / FullStroke();
        return halfSteps / topSpeed * 1000.0;
    }

    // Starts one step; returns its duration (0 for steps that take no time).
    double Execute(const Token& t)
    {
        // position changes as soon as a move starts, so Position reports the target while the
        // plunger is still travelling. An initialisation resets position and speed. With no init
        // duration it marks the pump initialised at once; otherwise FinishStep does so when the
        // step ends.
        const int v = t.arg.value_or(0);
        switch (t.op) {
        case 'Z': case 'Y': case 'W':
            position = 0;
            topSpeed = DefaultTopSpeed;
            if (initDurationMS <= 0) {
                initialized = true;
                return 0;
            }
            initialising = true;
            return initDurationMS;
        case 'A': case 'P': case 'D': {
            int target = t.op == 'A' ? v : t.op == 'P' ? position + v : position - v;
            target = std::clamp(target, 0, FullStroke());
            const double ms = MoveMS(position, target);
            position = target;
            return ms;
        }
        case 'I': case 'O': case 'B': case 'E':
            if (valve == t.op)
                return 0;
            valve = t.op;
            return ValveTurnMS;
        case 'V': topSpeed = v; return 0;
        case 'N': resolution = v; return 0;
        // Waits its operand in milliseconds.
        case 'M': return v;
        default: return 0; // S, L, R: no time of their own
        }
    }

    // Ends the step that has run out and moves to the next one that takes
    // time; false when the string is done.
    bool StartNextStep()
    {
        // FinishStep runs first, so an initialisation that ran out counts as done before the next
        // step begins.
        FinishStep();
        int timeless = 0;
        while (pc < program.size()) {
            const Token& t = program[pc];
            // g opens a loop whose body starts just after it.
            if (t.op == 'g') {
                loops.push_back({pc + 1, 0, false});
                ++pc;
            } else if (t.op == 'G') {
                // A G without an open g is passed over.
                if (loops.empty()) {
                    ++pc;
                } else {
                    Loop& loop = loops.back();
                    if (!loop.counted) {
                        const int passes = t.arg.value_or(0);
                        // G3 sets remaining to 2 and jumps back twice, so the body runs three
                        // times. G1 runs it once, and G or G0 repeats forever.
                        loop.remaining = passes == 0 ? Forever : passes - 1;
                        loop.counted = true;
                    }
                    if (loop.remaining == 0) {
                        loops.pop_back();
                        ++pc;
                    } else {
                        if (loop.remaining != Forever)
                            --loop.remaining;
                        pc = loop.start;
                    }
                }
            } else {
                const double ms = Execute(t) * timeScale;
                ++pc;
                if (ms > 0) {
                    stepEndMS += ms;
                    return true;
                }
            }
            // Counts g, G and steps without duration. Past the limit one millisecond is charged,
            // so Advance can stop.
            if (++timeless > MaxTimelessSteps) {
                stepEndMS += 1;
                return true;
            }
        }
        return false;
    }

    void FinishStep()
    {
        // Marks initialisation done only when its step runs out. StopRunning clears initialising
        // without coming here, so an interrupted initialisation leaves the pump uninitialised.
        if (initialising) {
            initialising = false;
            initialized = true;
        }
    }

    void Advance()
    {
        const double now = NowMS();
        int steps = 0;
        // Runs every step whose end time has passed, several per call if needed.
        while (running && stepEndMS <= now) {
            running = StartNextStep();
            // Past the cap the schedule is pulled forward to now, and the remaining steps wait for
            // the next call.
            if (++steps > MaxStepsPerAdvance) {
                stepEndMS = now;
                break;
            }
        }
    }

    void StopRunning()
    {
        // pc and pending are left as they are; Run resets pc.
        running = false;
        initialising = false;
        loops.clear();
        program.clear();
    }

    bool Busy() const { return staysBusy || running; }

    // Replaces "e n" by stored string n.
    bool Expand(const Program& in, Program& out, ErrorCode& error, int depth) const
    {
        // Stored slots are kept as text and tokenized only here, so e12 with slot 12 holding
        // "A1234" expands to A1234. A depth of 4 or more gives InvalidCommand.
        for (const Token& t : in) {
            if (t.op != 'e') {
                out.push_back(t);
                continue;
            }
            if (depth >= MaxExpansionDepth) {
                error = InvalidCommand;
                return false;
            }
            const auto storedProgram = Tokenize(stored[size_t(t.arg.value_or(0))], error);
            if (!storedProgram || !Expand(*storedProgram, out, error, depth + 1))
                return false;
        }
        return true;
    }

    ErrorCode Run(const Program& actions)
    {
        ErrorCode error = NoError;
        Program expanded;
        if (!Expand(actions, expanded, error, 0))
            return error;
        // Before initialisation a move gives NotInitialized unless Z, Y or W comes earlier in the
        // same expanded string; valve and speed commands are allowed.
        if (!initialized) {
            for (const Token& t : expanded) {
                if (IsInitialisation(t.op))
                    break;
                if (IsMove(t.op))
                    return NotInitialized;
            }
        }
        program = std::move(expanded);
        pc = 0;
        loops.clear();
        // The first step is timed from now. A string made only of timeless steps finishes inside
        // StartNextStep and leaves running false.
        stepEndMS = NowMS();
        running = StartNextStep();
        return NoError;
    }

    // An action string: collected, and run when it ends with R.
    ErrorCode Act(const QByteArray& text)
    {
        ErrorCode error = NoError;
        const auto actions = Tokenize(text, error);
        if (!actions)
            return error;
        // The whole string is checked before any of it is collected, so a bad operand leaves
        // pending unchanged.
        if (!std::all_of(actions->begin(), actions->end(), OperandInRange))
            return InvalidOperand;
        // Tokens are appended to pending across commands until an R arrives; R runs them and
        // empties pending. R with nothing pending runs nothing.
        for (const Token& t : *actions) {
            if (t.op != 'R') {
                pending.push_back(t);
                continue;
            }
            Program toRun;
            toRun.swap(pending);
            if (!toRun.empty())
                error = Run(toRun);
            break; // what follows R is not collected
        }
        return error;
    }

    // "s n <actions>": keeps the actions (without the final R) in slot n.
    ErrorCode Store(const QByteArray& text)
    {
        // "s3IA100R" keeps "IA100" in slot 3. Missing slot digits fail toInt and give
        // InvalidOperand. The text is only tokenized, not range-checked, and it replaces whatever
        // the slot held, including 12 and 13.
        qsizetype i = 1;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text.at(i))))
            ++i;
        bool ok = false;
        const int slot = text.mid(1, i - 1).toInt(&ok);
        if (!ok || slot >= StoredSlots)
            return InvalidOperand;
        QByteArray actions = text.mid(i);
        if (actions.endsWith('R'))
            actions.chop(1);
        ErrorCode error = NoError;
        if (!Tokenize(actions, error))
            return error;
        stored[size_t(slot)] = actions;
        return NoError;
    }

    // "V n" (with or without R) is the one action taken while busy.
    ErrorCode ChangeSpeedOnTheFly(const QByteArray& text)
    {
        ErrorCode error = NoError;
        const auto tokens = Tokenize(text, error);
        if (!tokens)
            return error;
        // Every token is checked before any is applied, so one bad token changes nothing, and any
        // letter other than V or R gives CommandOverflow. The running step's end time is already
        // fixed, so the new speed counts from the next move.
        for (const Token& t : *tokens) {
            if (t.op != 'V' && t.op != 'R')
                return CommandOverflow;
            if (!OperandInRange(t))
                return InvalidOperand;
        }
        for (const Token& t : *tokens) {
            if (t.op == 'V')
                topSpeed = *t.arg;
        }
        return NoError;
    }

    QByteArray Query(const QByteArray& text) const
    {
        // ?22 and ?2 must match exactly; any other text starting with ? reads the position.
        if (text == "?22")
            return IdentificationData;
        if (text == "?2")
            return QByteArray::number(topSpeed);
        return QByteArray::number(position); // "?", "?4"
    }

    quint8 StatusByte(quint8 error) const
    {
        // The command's own error wins over the halt error, and a pump error overrides both.
        if (error == NoError)
            error = haltError;
        if (pumpError != NoError)
            error = pumpError;
        const bool busy = Busy();
        if (!busy && error == NoError)
            return readyByte;
        // Bit 0x40 is always set and 0x20 marks ready. Idle with InvalidOperand gives 0x63 ('c'),
        // busy with CommandOverflow gives 0x4F ('O'), and busy without error gives 0x40.
        return quint8(0x40 | (busy ? 0 : 0x20) | error);
    }

    QByteArray Answer(const QByteArray& command)
    {
        // Advancing first makes Busy and the position reflect the present time.
        Advance();
        QByteArray data;
        ErrorCode error = NoError;
        // An empty command counts as Q, a status poll.
        const char first = command.isEmpty() ? 'Q' : command.at(0);
        if (first == '?') {
            data = Query(command);
        } else if (first == 'Q') {
            // status only
        } else if (first == 'T') {
            // With staysBusy nothing is stopped, yet the stop error is still reported.
            if (!staysBusy) {
                StopRunning();
                pending.clear();
            }
            error = ErrorCode(stopError);
        } else if (first == 'V' && Busy()) {
            error = ChangeSpeedOnTheFly(command);
        } else if (Busy()) {
            error = CommandOverflow;
        } else if (first == 's') {
            error = Store(command);
        } else {
            error = Act(command);
            // Only an accepted action string clears the halt error left by an overload.
            if (error == NoError)
                haltError = NoError;
        }
        return QByteArray("/0") + char(StatusByte(error)) + data + "\x03\r\n";
    }
};

VirtualPump::VirtualPump(const QString& serial)
    : VirtualLine(BaudRate), p(std::make_unique<Private>())
{
    // NowMS counts from construction.
    p->clock.start();
    // The first and second four characters of the serial number become absolute moves in slots 12
    // and 13: "12345678" gives A1234 and A5678, so running either slot leaves those digits as the
    // position.
    const QByteArray digits = serial.toLatin1();
    p->stored[12] = "A" + digits.left(4);
    p->stored[13] = "A" + digits.mid(4, 4);
}

VirtualPump::~VirtualPump()
{
    Stop();
}

void VirtualPump::SetInitDurationMS(int ms)
{
    QMutexLocker lock(&p->mutex);
    p->initDurationMS = ms;
}

void VirtualPump::SetReadyByte(quint8 byte)
{
    QMutexLocker lock(&p->mutex);
    p->readyByte = byte;
}

void VirtualPump::SetPumpError(char errorLetter)
{
    QMutexLocker lock(&p->mutex);
    // The letter is reported in every reply until it is cleared with 0.
    p->pumpError = ErrorCodeOf(errorLetter);
}

void VirtualPump::Overload(char errorLetter)
{
    QMutexLocker lock(&p->mutex);
    // Advancing first lets steps that ended before the overload take effect, such as a finished
    // initialisation. Then the program stops, pending actions are dropped, and the pump must be
    // initialised again.
    p->Advance();
    p->StopRunning();
    p->pending.clear();
    p->haltError = ErrorCodeOf(errorLetter);
    p->initialized = false;
}

void VirtualPump::SetStopError(char errorLetter)
{
    QMutexLocker lock(&p->mutex);
    // Reported only in replies to T.
    p->stopError = ErrorCodeOf(errorLetter);
}

void VirtualPump::SetStaysBusy(bool staysBusy)
{
    QMutexLocker lock(&p->mutex);
    p->staysBusy = staysBusy;
}

void VirtualPump::SetTimeScale(double factor)
{
    QMutexLocker lock(&p->mutex);
    // Applies to steps started from now on; with 0 every step takes no time.
    p->timeScale = factor;
}

bool VirtualPump::IsBusy() const
{
    QMutexLocker lock(&p->mutex);
    // Advancing first makes the answer include the time elapsed since the last request.
    p->Advance();
    return p->Busy();
}

bool VirtualPump::IsInitialized() const
{
    QMutexLocker lock(&p->mutex);
    p->Advance();
    return p->initialized;
}

int VirtualPump::Position() const
{
    QMutexLocker lock(&p->mutex);
    p->Advance();
    return p->position;
}

int VirtualPump::TopSpeed() const
{
    QMutexLocker lock(&p->mutex);
    return p->topSpeed;
}

QString VirtualPump::StoredString(int slot) const
{
    QMutexLocker lock(&p->mutex);
    // A slot outside 0 to 14 gives an empty string.
    return slot >= 0 && slot < StoredSlots ? QString::fromLatin1(p->stored[size_t(slot)]) : QString();
}

QByteArray VirtualPump::Command(const QByteArray& command)
{
    QMutexLocker lock(&p->mutex);
    // Answers without the "/1" address and without sending anything on the line.
    return p->Answer(command);
}

void VirtualPump::OnRequest(const QByteArray& line)
{
    // "/1" addresses this pump; other addresses share the line and get no answer.
    if (!line.startsWith("/1"))
        return;
    QByteArray answer;
    {
        QMutexLocker lock(&p->mutex);
        // The mutex is released before Reply.
        answer = p->Answer(line.mid(2));
    }
    Reply(answer);
}
