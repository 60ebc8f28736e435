#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

class QSslCertificate;
class QTcpSocket;

struct THttpAnswer {
    int Status = 0; // 0: no answer
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QByteArray Header(const QByteArray& name) const;
};

// A plain blocking HTTP/1.1 client over one connection, for tests: it sends
// exactly the bytes it is given. Use it on a thread other than the API's.
class HttpClient {
public:
    // `caCertificate`: talk TLS and trust this certificate.
    explicit HttpClient(quint16 port, const QSslCertificate* caCertificate = nullptr);
    ~HttpClient();

    bool Connected() const;
    bool Send(const QByteArray& bytes);
    // One whole answer (with a Content-Length body); Status 0 when none came.
    THttpAnswer Read(int timeoutMs = 10000);
    // Sends a request with a Host of 127.0.0.1 and reads the answer.
    THttpAnswer Exchange(const QByteArray& method, const QByteArray& target, const QByteArray& headers = {},
                         const QByteArray& body = {});
    // The headers of a streaming answer; then what the stream brings.
    THttpAnswer ReadHead(int timeoutMs = 10000);
    QByteArray ReadSome(int timeoutMs);
    // Whether the server closed the connection within `timeoutMs`.
    bool ClosedByServer(int timeoutMs);

    QByteArray Pending; // read beyond the last answer

private:
    bool Fill(int timeoutMs);
    std::unique_ptr<QTcpSocket> socket;
};

// One event of a Server-Sent Events stream.
struct TEvent {
    qint64 Id = -1;
    QByteArray Type;
    QByteArray Data;
};

// The whole events in `text`; what follows the last one stays in it.
QList<TEvent> TakeEvents(QByteArray& text);
// Reads the stream until `count` events have come, or 10 s have passed.
QList<TEvent> ReadEvents(HttpClient& client, int count);
