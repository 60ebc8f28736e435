/*
 * Runs the fleet command: it parses the broker options, subscribes through a watcher and feeds
 * each message into a fleet table, all on one local event loop. In live mode a timer redraws the
 * table once a second when something has changed, until a termination signal quits the loop. With
 * --once, a quiet timer is started at subscription and restarted by each message; it prints the
 * table after 500 ms without messages, and a give-up timer ends the wait for a silent broker after
 * 15 s.
 */
#include "cli/FleetCommand.h"

#include "base/TerminationSignals.h"
#include "net/MqttFleet.h"
#include "net/MqttWatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

namespace {

// --once: the retained messages follow the subscription at once; the table
// is printed when none has come for this long.
constexpr int QuietMS = 500;
// --once gives up on a broker that does not answer.
constexpr int OnceTimeoutMS = 15000;
constexpr int RedrawEveryMS = 1000;
// The terminal escape sequence that moves the cursor home and clears the screen, written only when
// stdout is a terminal.
const char* const ClearScreen = "\x1b[H\x1b[2J";

} // namespace

TCliExit RunFleet(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList rest = arguments;
    TMqttSettings settings;
    QString error;
    if (!TakeMqttOptions(rest, false, settings, error)) {
        err << error << Qt::endl;
        return ceBadArguments;
    }
    // removeAll also accepts --once given more than once; any other leftover word is refused just
    // below.
    const bool once = rest.removeAll(QStringLiteral("--once")) > 0;
    if (settings.Host.isEmpty() || !rest.isEmpty()) {
        err << "Usage: tarvo-cli fleet --mqtt HOST[:PORT] [--mqtt-user NAME --mqtt-password-file FILE] "
               "[--mqtt-ca FILE] [--once]"
            << Qt::endl;
        return ceBadArguments;
    }

    TMqttFleet fleet;
    TMqttWatcher watcher(settings, TMqttFleet::Filters());
    QEventLoop loop;
    TCliExit result = ceSuccess;
    // Starts true so that the first redraw prints the table even before any message has come.
    bool changed = true;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(QuietMS);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&watcher, &TMqttWatcher::Message, &loop, [&](const QString& topic, const QByteArray& payload) {
        // Take's result is or-ed in, so a change that has not yet been drawn stays marked.
        changed = fleet.Take(topic, payload) || changed;
        // Only an already running timer is restarted, so the quiet period never begins before the
        // subscription.
        if (quiet.isActive())
            quiet.start();
    });
    QObject::connect(&watcher, &TMqttWatcher::Problem, &loop, [&](const QString& problem) {
        err << "MQTT: " << problem << Qt::endl;
        if (once) {
            result = ceFailure;
            loop.quit();
        }
    });
    if (once) {
        QObject::connect(&watcher, &TMqttWatcher::Subscribed, &quiet, qOverload<>(&QTimer::start));
        QObject::connect(&quiet, &QTimer::timeout, &loop, [&] {
            out << fleet.Table();
            if (fleet.RigCount() == 0)
                out << "No rig on the broker." << Qt::endl;
            // Exit code 1 when any rig is offline, even though the table was printed.
            result = fleet.AnyOffline() ? ceFailure : ceSuccess;
            loop.quit();
        });
        QObject::connect(&giveUp, &QTimer::timeout, &loop, [&] {
            err << "MQTT: the broker " << settings.Host << ':' << settings.Port << " does not answer" << Qt::endl;
            result = ceFailure;
            loop.quit();
        });
        giveUp.start(OnceTimeoutMS);
    }
    QTimer redraw;
    TTerminationSignals ending;
    if (!once) {
        // Piped output gets the tables one after another, with no escape codes.
        const bool terminal = isatty(STDOUT_FILENO);
        QObject::connect(&redraw, &QTimer::timeout, &loop, [&] {
            if (!changed)
                return;
            changed = false;
            if (terminal)
                out << ClearScreen;
            out << fleet.Table() << Qt::endl;
        });
        redraw.start(RedrawEveryMS);
        // Only live mode listens for termination signals; --once ends through its own timers.
        QObject::connect(&ending, &TTerminationSignals::Received, &loop, &QEventLoop::quit);
    }
    // The connection is started only after every handler is in place, so no early message or
    // problem is missed.
    if (!watcher.Start(error)) {
        err << "MQTT: " << error << Qt::endl;
        return ceFailure;
    }
    loop.exec();
    return result;
}
