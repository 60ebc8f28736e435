#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QString>

// Who may use the API: the checks on a request's headers.

// Whether a Host header names this machine's loopback: "localhost", an
// address in 127.0.0.0/8 or [::1], with or without a port. A web page
// cannot make a browser send that for another site's name, so this keeps
// pages that rename themselves to 127.0.0.1 out.
bool IsLoopbackHost(const QByteArray& host);
// Whether an Origin header ("https://host:port") is the API's own page:
// the request's scheme and its Host header.
bool IsOwnOrigin(const QByteArray& origin, const QByteArray& host, bool tls);
// The token of "Authorization: Bearer <token>"; empty for another form.
QByteArray BearerToken(const QByteArray& authorization);
// The value of cookie `name` in a Cookie header; empty when it has none.
QByteArray CookieValue(const QByteArray& cookies, const QByteArray& name);

// The browsers signed in with the token: each holds a session cookie with
// a secret of its own. The newest sessions are kept up to a bound.
class TApiSessions {
public:
    QByteArray Open();
    bool IsOpen(const QByteArray& session) const;
    void Close(const QByteArray& session);
    void CloseAll() { sessions.clear(); }

    static constexpr qsizetype MaxSessions = 64;

private:
    QByteArrayList sessions; // oldest first
};

// At most `perSecond` commands from one client in any second.
class TApiRateLimit {
public:
    explicit TApiRateLimit(int perSecond) : perSecond(perSecond) {}
    // Counts a command of `client` at `nowMs` (a monotonic clock); false
    // when it is one too many.
    bool Allow(const QString& client, qint64 nowMs);

private:
    int perSecond;
    QHash<QString, QList<qint64>> recent; // per client, the times of its newest commands
};
