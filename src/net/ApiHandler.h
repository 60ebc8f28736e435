#pragma once

#include "net/ApiAccess.h"
#include "net/ApiRequest.h"

#include <functional>

class TApiToken;
class TEventRing;
class TRemoteRig;
struct TApiRoute;

struct TApiOptions {
    // Listening on a loopback address: reads need no token, and a request
    // must name a loopback host.
    bool Loopback = true;
    bool CommandsAllowed = false;
    // The event stream's buffer: the rig's answer names the newest event in
    // it, so that a client can take up the stream right after what it read.
    const TEventRing* Events = nullptr;
};

// Answers the API's requests on the main thread, where the rig lives:
// checks who asks (host, origin, token or session cookie, commands allowed,
// command rate), then reads the rig or runs a command on it. Requests that
// fail a check change nothing.
class TApiHandler {
public:
    // A monotonic clock in milliseconds, for the command rate.
    using Clock = std::function<qint64()>;

    TApiHandler(TRemoteRig& rig, const TApiToken& token, TApiOptions options, Clock clock = {});

    TApiResponse Handle(const TApiRequest& request);

    void SetCommandsAllowed(bool allowed) { options.CommandsAllowed = allowed; }
    bool CommandsAllowed() const { return options.CommandsAllowed; }
    // Browsers signed in with a token that was renewed sign in again.
    void CloseSessions() { sessions.CloseAll(); }

    static constexpr char SessionCookie[] = "tarvo-session";
    // Rows or message lines in one answer, unless the client asks for fewer.
    static constexpr qint64 DefaultBatch = 1000;
    static constexpr qint64 MaxBatch = 10000;

private:
    std::optional<TApiResponse> Refusal(const TApiRequest& request, const TApiRoute& route);
    bool SignedIn(const TApiRequest& request) const;
    TApiResponse Read(const TApiRequest& request, const TApiRoute& route) const;
    TApiResponse Recent(const TApiRequest& request, const char* name) const;
    TApiResponse Command(const TApiRequest& request, const TApiRoute& route);
    TApiResponse Session(const TApiRequest& request);

    TRemoteRig& rig;
    const TApiToken& token;
    TApiOptions options;
    Clock clock;
    TApiSessions sessions;
    TApiRateLimit rate;
};

// {"error": text} with `status`.
TApiResponse JsonError(int status, const QString& text);
