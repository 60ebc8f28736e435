#pragma once

#include "net/ApiToken.h"

#include <QObject>
#include <QString>

#include <memory>

class TApiEventFeed;
class TApiHandler;
class TApiServer;
class TEventRing;
class TRemoteRig;
struct TApiSettings;

// A rig's HTTP API: the server, the checks and answers, and the event
// stream, as one switch. Off until started; the window and the service
// each make one for their rig.
class TRemoteApi : public QObject {
    Q_OBJECT

public:
    explicit TRemoteApi(TRemoteRig& rig, QObject* parent = nullptr);
    ~TRemoteApi() override;

    // Reads (or makes) the token and listens. False with `error`; the API
    // stays off then.
    bool Start(const TApiSettings& settings, QString& error);
    void Stop();
    bool IsOn() const { return server != nullptr; }

    // "http://127.0.0.1:8080" while on.
    QString Url() const;
    quint16 Port() const;
    bool CommandsAllowed() const;
    void SetCommandsAllowed(bool allowed);
    const TApiToken& Token() const { return token; }
    // A new token; every client, browsers signed in included, needs it.
    bool RenewToken(QString& error);

    // Events the stream keeps for clients that reconnect.
    static constexpr qsizetype StreamEvents = 8192;
    static constexpr qsizetype StreamBytes = 8 * 1024 * 1024;

signals:
    // On, off, or commands allowed or not: the window's status bar shows it.
    void Changed();

private:
    TRemoteRig& rig;
    TApiToken token;
    QString url;
    std::unique_ptr<TEventRing> ring;
    std::unique_ptr<TApiHandler> handler;
    std::unique_ptr<TApiServer> server;
    std::unique_ptr<TApiEventFeed> feed;
};
