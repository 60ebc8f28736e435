#pragma once

#include <QByteArrayList>
#include <QString>

#include <optional>

enum class TApiEndpoint : quint8 {
    Rig,
    Devices,
    Device,
    DeviceProgram,
    DeviceDirect,
    DeviceStart,
    DeviceStop,
    StopAll,
    Commands,
    Session,
    Rows,
    Messages,
    Events,
    OpenApi,
};

struct TApiRoute {
    TApiEndpoint Endpoint = TApiEndpoint::Rig;
    QString Device; // the {id} of a device path, as sent
    QByteArrayList Methods; // the methods the path takes
};

// The endpoint of a request path under /api/v1/; none for any other path.
std::optional<TApiRoute> MatchApiPath(const QString& path);

// Whether a request with this method to this endpoint asks for a change
// (and so needs the token and commands to be allowed), rather than reads.
bool IsCommand(TApiEndpoint endpoint, const QByteArray& method);

// A whole number 0 <= n <= 10^18 from a query ("since=12&limit=5"); `value`
// keeps its default when the query has no such field. False with `error`.
bool QueryNumber(const QString& query, const QString& field, qint64& value, QString& error);
