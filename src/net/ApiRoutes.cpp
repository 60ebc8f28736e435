/*
 * Maps request paths under /api/v1/ onto endpoints, decides which method and endpoint pairs count
 * as commands, and reads whole numbers out of a query string. MatchApiPath walks a fixed table in
 * order and compares one path segment at a time, where "{}" takes any non-empty segment as the
 * device.
 */
#include "net/ApiRoutes.h"

#include <QStringList>
#include <QUrlQuery>

#include <array>

namespace {

struct TRoutePattern {
    // Segments are split on '/', so "devices/{}/program" has three segments and matches only a
    // path with exactly three.
    const char* Path; // below /api/v1/; "{}" stands for a device
    TApiEndpoint Endpoint;
    const char* Methods;
};

constexpr std::array<TRoutePattern, 14> Routes{{
    {"rig", TApiEndpoint::Rig, "GET"},
    {"devices", TApiEndpoint::Devices, "GET"},
    {"devices/{}", TApiEndpoint::Device, "GET"},
    {"devices/{}/program", TApiEndpoint::DeviceProgram, "GET PUT"},
    {"devices/{}/direct", TApiEndpoint::DeviceDirect, "POST"},
    {"devices/{}/start", TApiEndpoint::DeviceStart, "POST"},
    {"devices/{}/stop", TApiEndpoint::DeviceStop, "POST"},
    {"stop-all", TApiEndpoint::StopAll, "POST"},
    {"commands", TApiEndpoint::Commands, "POST"},
    {"session", TApiEndpoint::Session, "GET POST DELETE"},
    {"rows", TApiEndpoint::Rows, "GET"},
    {"messages", TApiEndpoint::Messages, "GET"},
    {"events", TApiEndpoint::Events, "GET"},
    {"openapi.json", TApiEndpoint::OpenApi, "GET"},
}};

constexpr QStringView Prefix = u"/api/v1/";

} // namespace

std::optional<TApiRoute> MatchApiPath(const QString& path)
{
    if (!path.startsWith(Prefix))
        return std::nullopt;
    // A trailing slash adds an empty segment: "/api/v1/rig/" gives ["rig", ""], which has the
    // wrong count for "rig", and "/api/v1/devices/" fails "devices/{}" because "{}" needs a
    // non-empty segment.
    const QStringList parts = path.mid(Prefix.size()).split(u'/');
    for (const TRoutePattern& route : Routes) {
        const QStringList pattern = QString::fromLatin1(route.Path).split(u'/');
        if (pattern.size() != parts.size())
            continue;
        // The allowed methods come from the space-separated list, so "GET PUT" becomes ["GET",
        // "PUT"].
        TApiRoute match{route.Endpoint, QString(), QByteArray(route.Methods).split(' ')};
        bool same = true;
        for (qsizetype i = 0; i < parts.size() && same; ++i) {
            if (pattern[i] == QLatin1String("{}"))
                match.Device = parts[i];
            same = pattern[i] == QLatin1String("{}") ? !parts[i].isEmpty() : pattern[i] == parts[i];
        }
        if (same)
            return match;
    }
    return std::nullopt;
}

bool IsCommand(TApiEndpoint endpoint, const QByteArray& method)
{
    // Every method but GET counts, including PUT, POST, DELETE and any other method; Session is
    // left out because signing in or out goes through its own checks.
    return method != "GET" && endpoint != TApiEndpoint::Session;
}

bool QueryNumber(const QString& query, const QString& field, qint64& value, QString& error)
{
    const QUrlQuery items(query);
    if (!items.hasQueryItem(field))
        return true;
    const QString text = items.queryItemValue(field, QUrl::FullyDecoded);
    // At most 18 digits keep the value below 10^18 and well inside qint64, so toLongLong cannot
    // overflow; "007" gives 7, while "", "-1" and "1e3" are refused.
    bool digits = !text.isEmpty() && text.size() <= 18;
    for (const QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits) {
        error = QStringLiteral("%1 must be a whole number from 0").arg(field);
        return false;
    }
    value = text.toLongLong();
    return true;
}
