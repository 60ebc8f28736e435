#pragma once

#include "net/ApiRequest.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TEventRing;
struct TApiSettings;

// The API's HTTP server (libwebsockets) on a thread of its own: it reads
// requests, refuses a body over ApiBodyLimit before reading it and a client
// beyond ApiClientLimit, hands each whole request to `handler` on the
// thread that made the server (the main thread) and writes the answer back;
// an event stream it feeds from the ring. Neither side ever waits for the
// other, so no client can hold up the engine tick.
class TApiServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<TApiResponse(const TApiRequest&)>;

    TApiServer(Handler handler, const TEventRing& ring, QObject* parent = nullptr);
    ~TApiServer() override;

    // Listens on the settings' address and port, with TLS when they name a
    // certificate and key. False with `error` (address in use, unreadable
    // certificate, ...).
    bool Start(const TApiSettings& settings, QString& error);
    void Stop();
    // The port listened on (the one the system chose for port 0).
    quint16 Port() const;
    // The ring holds new events: the streams take them. Cheap, any thread.
    void Wake();

signals:
    // A stream client that did not keep up was dropped.
    void StreamDropped(const QString& peer);

protected:
    // Runs the network thread's calls.
    bool event(QEvent* event) override;

private:
    class TService;
    void Answer(quint64 connection, const TApiRequest& request);

    Handler handler;
    std::unique_ptr<TService> service;
};
