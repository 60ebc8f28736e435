#include "net/ApiAccess.h"

#include "net/ApiToken.h"

#include <QHostAddress>

namespace {

// The host of a Host header or an origin's authority, without the port.
QByteArray HostName(const QByteArray& authority)
{
    if (authority.startsWith('[')) {
        const qsizetype end = authority.indexOf(']');
        return end < 0 ? QByteArray() : authority.mid(1, end - 1);
    }
    const qsizetype colon = authority.indexOf(':');
    return colon < 0 ? authority : authority.left(colon);
}

} // namespace

bool IsLoopbackHost(const QByteArray& host)
{
    const QByteArray name = HostName(host.trimmed()).toLower();
    if (name == "localhost" || name == "localhost.")
        return true;
    // QHostAddress also reads "127.1" and "2130706433" as addresses; a Host
    // that odd is refused.
    QHostAddress address;
    if (!address.setAddress(QString::fromLatin1(name)) || !address.isLoopback())
        return false;
    return address.protocol() == QAbstractSocket::IPv6Protocol || name.count('.') == 3;
}

bool IsOwnOrigin(const QByteArray& origin, const QByteArray& host, bool tls)
{
    const QByteArray own = (tls ? QByteArray("https://") : QByteArray("http://")) + host.trimmed();
    return !host.trimmed().isEmpty() && origin.trimmed().compare(own, Qt::CaseInsensitive) == 0;
}

QByteArray BearerToken(const QByteArray& authorization)
{
    const QByteArray text = authorization.trimmed();
    if (text.size() < 7 || text.left(7).toLower() != "bearer ")
        return QByteArray();
    return text.mid(7).trimmed();
}

QByteArray CookieValue(const QByteArray& cookies, const QByteArray& name)
{
    for (const QByteArray& cookie : cookies.split(';')) {
        const qsizetype equals = cookie.indexOf('=');
        if (equals > 0 && cookie.left(equals).trimmed() == name)
            return cookie.mid(equals + 1).trimmed();
    }
    return QByteArray();
}

QByteArray TApiSessions::Open()
{
    const QByteArray session = RandomHexSecret();
    sessions.append(session);
    while (sessions.size() > MaxSessions)
        sessions.removeFirst();
    return session;
}

bool TApiSessions::IsOpen(const QByteArray& session) const
{
    // The cookie is a secret like the token: compared as one.
    bool open = false;
    for (const QByteArray& each : sessions)
        open = SecretsMatch(each, session) || open;
    return open;
}

void TApiSessions::Close(const QByteArray& session)
{
    sessions.removeAll(session);
}

bool TApiRateLimit::Allow(const QString& client, qint64 nowMs)
{
    // Clients that have been quiet for a second are forgotten, so that
    // many addresses cannot grow the table.
    if (recent.size() > 256) {
        for (auto it = recent.begin(); it != recent.end();) {
            if (nowMs - it->last() >= 1000)
                it = recent.erase(it);
            else
                ++it;
        }
    }
    QList<qint64>& times = recent[client];
    while (!times.isEmpty() && nowMs - times.first() >= 1000)
        times.removeFirst();
    if (times.size() >= perSecond)
        return false;
    times.append(nowMs);
    return true;
}
