#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// One HTTP request as the API's handler sees it: the network side has read
// it whole (its body is at most ApiBodyLimit bytes) and decoded its path.
struct TApiRequest {
    QByteArray Method;
    QString Path; // without the query
    QString Query;
    QByteArray Host;
    QByteArray Origin;
    QByteArray Authorization;
    QByteArray Cookie;
    QByteArray LastEventId;
    QByteArray Body;
    QString Peer; // the client's address
    bool Tls = false;
};

// The answer. A stream answer turns the connection into the event stream,
// beginning after event `StreamAfter` (or with the next event when none).
struct TApiResponse {
    int Status = 200;
    QByteArray ContentType;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    bool Stream = false;
    std::optional<qint64> StreamAfter;
};

// A request body beyond this is refused (413) before it is read.
inline constexpr qint64 ApiBodyLimit = 1024 * 1024;
// More clients at once are refused (429).
inline constexpr int ApiClientLimit = 32;
// Commands per client in any one second.
inline constexpr int ApiCommandsPerSecond = 10;
