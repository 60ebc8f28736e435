/*
 * A blocking test client whose reads all go through Pending: Fill appends socket bytes, ReadHead
 * cuts a status line and headers off its front, and Read then cuts a Content-Length body, so bytes
 * past one answer stay for the next read or for TakeEvents. The constructor connects and waits,
 * Exchange builds a request and reads its answer, and ReadSome, ClosedByServer and ReadEvents
 * serve streaming answers.
 */
#include "net/HttpClient.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>

QByteArray THttpAnswer::Header(const QByteArray& name) const
{
    // Matches names case-insensitively and returns the first match; an absent header gives an
    // empty array, which Read turns into a length of 0.
    for (const auto& [key, value] : Headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

HttpClient::HttpClient(quint16 port, const QSslCertificate* caCertificate)
{
    // The socket is handed to the unique_ptr before connecting; a failed connection is not
    // reported here, only by Connected.
    if (caCertificate) {
        auto* tls = new QSslSocket;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({*caCertificate});
        tls->setSslConfiguration(configuration);
        // The test certificate is made on the machine that made the
        // fixture, whose clock may be ahead of this one.
        tls->ignoreSslErrors({QSslError(QSslError::CertificateNotYetValid, *caCertificate)});
        socket.reset(tls);
        tls->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        tls->waitForEncrypted(10000);
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        socket->waitForConnected(10000);
    }
}

HttpClient::~HttpClient() = default;

bool HttpClient::Connected() const
{
    const auto* tls = qobject_cast<const QSslSocket*>(socket.get());
    // A TLS socket counts only once its handshake has finished.
    return socket->state() == QAbstractSocket::ConnectedState && (!tls || tls->isEncrypted());
}

bool HttpClient::Send(const QByteArray& bytes)
{
    // A partial write fails at once; otherwise it waits until the buffer is flushed, up to 10 s
    // per wait.
    if (socket->write(bytes) != bytes.size())
        return false;
    while (socket->bytesToWrite() > 0) {
        if (!socket->waitForBytesWritten(10000))
            return false;
    }
    return true;
}

bool HttpClient::Fill(int timeoutMs)
{
    // Waits only when nothing is buffered; false means nothing came within the time.
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(timeoutMs))
        return false;
    Pending += socket->readAll();
    return true;
}

THttpAnswer HttpClient::ReadHead(int timeoutMs)
{
    THttpAnswer answer;
    QElapsedTimer waited;
    waited.start();
    // The timeout spans all Fill calls; on timeout Status stays 0 and Pending keeps what arrived.
    while (!Pending.contains("\r\n\r\n")) {
        if (waited.elapsed() > timeoutMs || !Fill(int(timeoutMs - waited.elapsed())))
            return answer;
    }
    const qsizetype end = Pending.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = Pending.left(end).split('\n');
    Pending = Pending.mid(end + 4);
    // Lines keep their trailing carriage return, so headers are trimmed; the status is the second
    // word, as 200 from "HTTP/1.1 200 OK", and 0 if missing.
    answer.Status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            answer.Headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    return answer;
}

THttpAnswer HttpClient::Read(int timeoutMs)
{
    THttpAnswer answer = ReadHead(timeoutMs);
    if (answer.Status == 0)
        return answer;
    // Each Fill here gets the full timeout again; a body that stops short gives Status 0, though
    // the head is already consumed.
    const qsizetype length = answer.Header("content-length").toLongLong();
    while (Pending.size() < length) {
        if (!Fill(timeoutMs)) {
            answer.Status = 0;
            return answer;
        }
    }
    answer.Body = Pending.left(length);
    Pending = Pending.mid(length);
    return answer;
}

THttpAnswer HttpClient::Exchange(const QByteArray& method, const QByteArray& target, const QByteArray& headers,
                                 const QByteArray& body)
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    // Every non-GET gets a length, so a bodyless POST sends "Content-Length: 0"; `headers` must
    // end each line with CRLF.
    if (!body.isEmpty() || method != "GET")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!Send(request + "\r\n" + body))
        return {};
    return Read();
}

QByteArray HttpClient::ReadSome(int timeoutMs)
{
    // Returns everything pending, older bytes included, and leaves Pending empty; a timeout just
    // gives what was there, possibly nothing.
    Fill(timeoutMs);
    QByteArray some;
    some.swap(Pending);
    return some;
}

bool HttpClient::ClosedByServer(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    // Polls in 100 ms steps, keeping any data that arrives in Pending; a remote-close error counts
    // even while the state still reads connected.
    while (waited.elapsed() < timeoutMs) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return true;
        if (socket->waitForReadyRead(100))
            Pending += socket->readAll();
        if (socket->state() != QAbstractSocket::ConnectedState || socket->error() == QAbstractSocket::RemoteHostClosedError)
            return true;
    }
    return false;
}

QList<TEvent> TakeEvents(QByteArray& text)
{
    QList<TEvent> events;
    qsizetype end;
    // Blocks end at a bare "\n\n"; a later data line overwrites an earlier one, and a block
    // without an event line is dropped: "event: a\ndata: 1\n\nevent: b" yields event a and leaves
    // "event: b".
    while ((end = text.indexOf("\n\n")) >= 0) {
        TEvent event;
        for (const QByteArray& line : text.left(end).split('\n')) {
            if (line.startsWith("id: "))
                event.Id = line.mid(4).toLongLong();
            else if (line.startsWith("event: "))
                event.Type = line.mid(7);
            else if (line.startsWith("data: "))
                event.Data = line.mid(6);
        }
        if (!event.Type.isEmpty())
            events.append(event);
        text = text.mid(end + 2);
    }
    return events;
}

QList<TEvent> ReadEvents(HttpClient& client, int count)
{
    QList<TEvent> events = TakeEvents(client.Pending);
    // 200 rounds of 50 ms give the 10 s limit; more than `count` can come back when events arrive
    // together.
    for (int i = 0; i < 200 && events.size() < count; ++i) {
        client.Pending += client.ReadSome(50);
        events += TakeEvents(client.Pending);
    }
    return events;
}
