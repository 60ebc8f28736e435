/*
 * Serves a rig over the remote API for browser tests. ServeWebRig reads the listen address, token
 * file and command flag from the arguments, wraps the rig in a forwarding rig that prints each
 * command, starts the API on that wrapper and runs the event loop until a termination signal
 * arrives. The wrapper relays the inner rig's signals, so the API still sees its readings, rows,
 * messages and alarms.
 */
#include "net/WebRigHost.h"

#include "base/TerminationSignals.h"
#include "net/ApiSettings.h"
#include "net/RemoteApi.h"
#include "net/RemoteCommand.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The rig as the API sees it, saying each command it is given.
class TPrintingRig final : public TRemoteRig {
public:
    explicit TPrintingRig(TRemoteRig& inner) : inner(inner)
    {
        // Signal-to-signal connections: each inner notification is re-emitted by this wrapper,
        // which is the rig the API listens to.
        connect(&inner, &TRemoteRig::ReadingTaken, this, &TRemoteRig::ReadingTaken);
        connect(&inner, &TRemoteRig::DeviceChanged, this, &TRemoteRig::DeviceChanged);
        connect(&inner, &TRemoteRig::RowAdded, this, &TRemoteRig::RowAdded);
        connect(&inner, &TRemoteRig::MessageAdded, this, &TRemoteRig::MessageAdded);
        connect(&inner, &TRemoteRig::AlarmsChanged, this, &TRemoteRig::AlarmsChanged);
    }

    QString RigName() const override { return inner.RigName(); }
    QList<TRemoteDevice> Devices() const override { return inner.Devices(); }
    QList<TRemoteAlarm> Alarms() const override { return inner.Alarms(); }
    QList<TRemoteRow> RowsSince(qint64 number, int limit) const override { return inner.RowsSince(number, limit); }
    QList<TRemoteMessage> MessagesSince(qint64 number, int limit) const override
    {
        return inner.MessagesSince(number, limit);
    }
    qint64 NewestMessageNumber() const override { return inner.NewestMessageNumber(); }
    QString Busy() const override { return inner.Busy(); }
    TRemoteResult Run(const TRemoteCommand& command) override
    {
        // Printed before the command runs, so the line appears whether or not it succeeds; trimmed
        // drops the trailing blank when no device is named.
        PrintLine(QStringLiteral("command %1 %2").arg(RemoteCommandName(command.Kind), command.Device).trimmed());
        return inner.Run(command);
    }
    void Log(const QString& line) override { inner.Log(line); }

private:
    TRemoteRig& inner;
};

} // namespace

void PrintLine(const QString& line)
{
    // Flushed at once because standard output into a pipe is block-buffered, and the test reads it
    // line by line.
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int ServeWebRig(TRemoteRig& rig, const QStringList& arguments, const std::function<void()>& ending)
{
    TApiSettings settings;
    QString error;
    const qsizetype listen = arguments.indexOf(QStringLiteral("--api"));
    // Exit code 2 when --api or its value is missing or the value does not parse.
    if (listen < 0 || listen + 1 >= arguments.size() || !ParseApiListen(arguments[listen + 1], settings, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.isEmpty() ? QStringLiteral("--api [ADDRESS:]PORT is missing") : error));
        return 2;
    }
    const qsizetype tokenFile = arguments.indexOf(QStringLiteral("--api-token-file"));
    if (tokenFile >= 0 && tokenFile + 1 < arguments.size())
        settings.TokenFile = arguments[tokenFile + 1];
    settings.CommandsAllowed = arguments.contains(QStringLiteral("--api-commands"));

    // printing is declared before api, so it outlives the API that refers to it.
    TPrintingRig printing(rig);
    TRemoteApi api(printing);
    if (!api.Start(settings, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    PrintLine(QStringLiteral("API on ") + api.Url());

    TTerminationSignals termination;
    // ending runs before the API stops; the lambda's references stay valid because exec runs
    // inside this frame.
    QObject::connect(&termination, &TTerminationSignals::Received, qApp, [&] {
        if (ending)
            ending();
        api.Stop();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
