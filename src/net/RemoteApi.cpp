/*
 * Puts the HTTP API together and takes it apart. Start builds an event ring, a handler over the
 * rig and token, a server that passes each request to that handler and streams from the ring, and
 * then a feed that fills the ring from the rig and wakes the server. Stop removes them feed first,
 * then server, handler and ring, so nothing is left holding a part already gone. Whether the
 * server exists is the on switch that every query checks. Changed goes out whenever the API goes
 * on or off or its commands change.
 */
#include "net/RemoteApi.h"

#include "net/ApiEventFeed.h"
#include "net/ApiHandler.h"
#include "net/ApiServer.h"
#include "net/ApiSettings.h"
#include "net/EventRing.h"
#include "net/RemoteRig.h"

#include <QDateTime>

TRemoteApi::TRemoteApi(TRemoteRig& rig, QObject* parent) : QObject(parent), rig(rig) {}

TRemoteApi::~TRemoteApi()
{
    Stop();
}

bool TRemoteApi::Start(const TApiSettings& settings, QString& error)
{
    Stop();
    // An empty TokenFile means the default file, and `ownFile` tells Load so.
    const bool ownFile = settings.TokenFile.isEmpty();
    if (!token.Load(ownFile ? DefaultApiTokenFile() : settings.TokenFile, ownFile, error))
        return false;
    // A certificate without a key, or a key without a certificate, is refused. Neither gives plain
    // HTTP, as the URL below shows.
    if (settings.TlsCert.isEmpty() != settings.TlsKey.isEmpty()) {
        error = QStringLiteral("TLS needs both a certificate and a key.");
        return false;
    }
    // Ids go on from the clock, so a client that saw an earlier run of the
    // program is told that its events are gone, not given others.
    ring = std::make_unique<TEventRing>(QDateTime::currentMSecsSinceEpoch(), StreamEvents, StreamBytes);
    handler = std::make_unique<TApiHandler>(
        rig, token, TApiOptions{IsLoopbackAddress(settings.Address), settings.CommandsAllowed, ring.get()});
    server = std::make_unique<TApiServer>([this](const TApiRequest& request) { return handler->Handle(request); },
                                          *ring);
    // On a failed listen the parts built so far are dropped, so IsOn stays false.
    if (!server->Start(settings, error)) {
        server.reset();
        handler.reset();
        ring.reset();
        return false;
    }
    connect(server.get(), &TApiServer::StreamDropped, this, [this](const QString& peer) {
        rig.Log(QStringLiteral("Remote %1: event stream dropped, the client did not keep up").arg(peer));
    });
    feed = std::make_unique<TApiEventFeed>(rig, *ring, [this] { server->Wake(); });
    const QString host = settings.Address.contains(u':') ? u'[' + settings.Address + u']' : settings.Address;
    url = QStringLiteral("%1://%2:%3").arg(settings.TlsCert.isEmpty() ? "http" : "https", host).arg(server->Port());
    emit Changed();
    return true;
}

void TRemoteApi::Stop()
{
    // Stopping while off does nothing and sends no Changed.
    if (!server)
        return;
    // The feed goes first because its wake callback reaches the server.
    feed.reset();
    server.reset();
    handler.reset();
    ring.reset();
    url.clear();
    emit Changed();
}

QString TRemoteApi::Url() const
{
    return url;
}

quint16 TRemoteApi::Port() const
{
    return server ? server->Port() : 0;
}

bool TRemoteApi::CommandsAllowed() const
{
    return handler && handler->CommandsAllowed();
}

void TRemoteApi::SetCommandsAllowed(bool allowed)
{
    // Nothing happens while off or when the value is already as asked. Otherwise the handler, the
    // event feed and the status bar all hear of it.
    if (!handler || handler->CommandsAllowed() == allowed)
        return;
    handler->SetCommandsAllowed(allowed);
    feed->CommandsAllowedChanged(allowed);
    emit Changed();
}

bool TRemoteApi::RenewToken(QString& error)
{
    if (!token.Renew(error))
        return false;
    // Sessions opened with the old token are closed.
    if (handler)
        handler->CloseSessions();
    return true;
}
