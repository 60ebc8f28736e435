#pragma once

#include <QString>

// How the API is offered: off unless a port is given. Never part of the
// software state, so that loading a colleague's state opens no listener.
struct TApiSettings {
    QString Address = QStringLiteral("127.0.0.1");
    quint16 Port = 0; // 0: the system chooses (tests)
    QString TokenFile; // empty: the user's own, made on first use
    bool CommandsAllowed = false;
    QString TlsCert;
    QString TlsKey;
};

// "[ADDRESS:]PORT": "8080", "0.0.0.0:8080", "[::1]:8080". False with `error`
// for anything else, or a port outside 1 to 65535.
bool ParseApiListen(const QString& text, TApiSettings& settings, QString& error);

// Whether an address text is a loopback address or "localhost".
bool IsLoopbackAddress(const QString& address);
