/*
 * Exercises the API over real sockets. The HttpClient connections run on a worker thread, through
 * OffMainThread or Begin and Finish, while this thread keeps the server answering. The fixture
 * loads a token and starts TRemoteApi on a port the system chooses, with commands allowed. Tests
 * that need the main thread to act mid-exchange, such as emitting readings between two
 * connections, hand off through atomics: ServeUntil polls them on this side and a yield loop waits
 * on the worker side. Later tests cover keep-alive, body size limits, the client cap, event
 * resumption, TLS and refused starts.
 */
#include "net/ApiServer.h"

#include "net/ApiSettings.h"
#include "net/EventRing.h"
#include "net/FakeRemoteRig.h"
#include "net/HttpClient.h"
#include "net/OffMainThread.h"
#include "net/RemoteApi.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslCertificate>

#include <atomic>

namespace {

QByteArray Bearer(const TRemoteApi& api)
{
    // A complete header line, CRLF included, so it can be spliced into a raw request or passed as
    // the extra headers of Exchange.
    return "Authorization: Bearer " + api.Token().Text() + "\r\n";
}

// An API on a port the system chooses, on the fake rig, commands allowed,
// its token in a throwaway file.
class ApiServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.Port = 0;
        settings.CommandsAllowed = true;
        settings.TokenFile = folder.FilePath(QStringLiteral("api-token"));
        QString error;
        ASSERT_TRUE(token.Load(settings.TokenFile, true, error));
        ASSERT_TRUE(api.Start(settings, error)) << error.toStdString();
        port = api.Port();
        ASSERT_NE(port, 0);
    }

    TempFolder folder;
    FakeRemoteRig rig;
    TApiToken token;
    TApiSettings settings;
    TRemoteApi api{rig};
    quint16 port = 0;
};

} // namespace

// Six requests on one connection must each get their own answer. "%37" decodes to '7', so the
// second request finds COM7. The messages query after 1 with limit 1 returns message 2 with more
// true. The two commands must run once each and be logged in order.
TEST_F(ApiServerTest, AnswersOverTheWireAndKeepsTheConnection)
{
    for (int number = 1; number <= 3; ++number)
        rig.AddMessage(QStringLiteral("line %1").arg(number));
    const auto answers = OffMainThread([this] {
        HttpClient client(port);
        QList<THttpAnswer> got;
        got.append(client.Exchange("GET", "/api/v1/rig"));
        got.append(client.Exchange("GET", "/api/v1/devices/COM%37"));
        got.append(client.Exchange("GET", "/api/v1/nothing"));
        got.append(client.Exchange("POST", "/api/v1/devices/432389/direct", Bearer(api), R"({"setpoint": 25})"));
        got.append(client.Exchange("GET", "/api/v1/messages?since=1&limit=1"));
        // "Content-Length: 0": the library reports the body's end as well.
        got.append(client.Exchange("POST", "/api/v1/devices/432389/stop", Bearer(api)));
        return got;
    });
    ASSERT_EQ(answers.size(), 6);
    EXPECT_EQ(answers[0].Status, 200);
    EXPECT_EQ(answers[0].Header("content-type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(answers[0].Header("cache-control"), QByteArray("no-store"));
    EXPECT_EQ(QJsonDocument::fromJson(answers[0].Body).object().value(QStringLiteral("name")), QStringLiteral("rig-1"));
    EXPECT_EQ(answers[1].Status, 200);
    EXPECT_EQ(answers[2].Status, 404);
    EXPECT_EQ(answers[2].Body, QByteArray(R"({"error":"unknown path"})"));
    EXPECT_EQ(answers[3].Status, 200) << answers[3].Body.toStdString();
    EXPECT_EQ(answers[5].Status, 200) << answers[5].Body.toStdString();
    ASSERT_EQ(rig.Commands.size(), 2) << "each command runs once";
    EXPECT_EQ(rig.Commands[0].Setpoint_pct, 25);
    EXPECT_EQ(rig.Logged, (QStringList{QStringLiteral("Remote 127.0.0.1: direct setpoint 25 % for 432389 (COM6)"),
                                       QStringLiteral("Remote 127.0.0.1: stop segment program for 432389 (COM6)")}));
    const QJsonObject messages = QJsonDocument::fromJson(answers[4].Body).object();
    EXPECT_EQ(messages.value(QStringLiteral("last")).toInteger(), 2) << answers[4].Body.toStdString();
    EXPECT_EQ(messages.value(QStringLiteral("more")), true);
}

// A browser's POST without a body says "Content-Length: 0": the command runs
// once, and the next request on the connection gets its own answer.
TEST_F(ApiServerTest, ACommandWithAnEmptyBodyRunsOnce)
{
    const auto answers = OffMainThread([this] {
        HttpClient client(port);
        QList<THttpAnswer> got;
        got.append(client.Exchange("POST", "/api/v1/stop-all", Bearer(api)));
        got.append(client.Exchange("GET", "/api/v1/session"));
        return got;
    });
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].Body, QByteArray(R"({"ok":true})"));
    EXPECT_EQ(answers[1].Body, QByteArray(R"({"signedIn":false})"));
    EXPECT_EQ(rig.Commands.size(), 1);
}

// A request claiming 100 MB gets 413 and a closed connection after only 64 KB has been sent, so
// the server does not wait for the rest. Nothing reaches the rig.
TEST_F(ApiServerTest, RefusesABodyOverOneMegabyteWithoutReadingIt)
{
    struct TResult {
        THttpAnswer Answer;
        bool Closed = false;
        qint64 SentAfter = 0;
    };
    const TResult result = OffMainThread([this] {
        HttpClient client(port);
        TResult got;
        // A claimed 100 MB, of which only the start is sent.
        client.Send("POST /api/v1/commands HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Bearer(api)
                    + "Content-Type: application/json\r\nContent-Length: 104857600\r\n\r\n" + QByteArray(64 * 1024, ' '));
        got.Answer = client.Read();
        got.Closed = client.ClosedByServer(5000);
        return got;
    });
    EXPECT_EQ(result.Answer.Status, 413);
    EXPECT_EQ(result.Answer.Body, QByteArray(R"({"error":"request body over 1 MB"})"));
    EXPECT_TRUE(result.Closed);
    EXPECT_TRUE(rig.Commands.isEmpty());

    // The limit itself: 1 MB passes, one byte more does not.
    const auto command = [](qsizetype size) {
        QByteArray body = R"({"command": "stop-all", "pad": ")";
        body += QByteArray(size - body.size() - 2, 'x') + "\"}";
        return body;
    };
    const auto statuses = OffMainThread([this, &command] {
        QList<int> got;
        for (const qsizetype size : {ApiBodyLimit, ApiBodyLimit + 1}) {
            HttpClient client(port);
            got.append(client.Exchange("POST", "/api/v1/commands", Bearer(api), command(size)).Status);
        }
        return got;
    });
    // ApiBodyLimit bytes pass and one byte more is refused; only the passing body reaches the rig.
    EXPECT_EQ(statuses, (QList<int>{200, 413}));
    EXPECT_EQ(rig.Commands.size(), 1);
}

// A chunked body has no declared length and gets 411 before anything reaches the rig.
TEST_F(ApiServerTest, ABodyOfUnknownLengthIsRefused)
{
    const THttpAnswer answer = OffMainThread([this] {
        HttpClient client(port);
        client.Send("POST /api/v1/stop-all HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Bearer(api)
                    + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
        return client.Read();
    });
    EXPECT_EQ(answer.Status, 411);
    EXPECT_TRUE(rig.Commands.isEmpty());
}

// ApiClientLimit open event streams fill the server, and one more client gets 429. After one
// stream closes, new clients are tried every 50 ms, up to 100 times, until one gets 200.
TEST_F(ApiServerTest, AtMostThirtyTwoClients)
{
    std::atomic<bool> streamsOpen{false};
    std::atomic<bool> checked{false};
    auto work = Begin([&] {
        std::vector<std::unique_ptr<HttpClient>> streams;
        int opened = 0;
        for (int i = 0; i < ApiClientLimit; ++i) {
            streams.push_back(std::make_unique<HttpClient>(port));
            streams.back()->Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            // Each stream counts as opened only when its head came back with 200.
            opened += streams.back()->ReadHead().Status == 200;
        }
        streamsOpen = true;
        HttpClient extra(port);
        const THttpAnswer refused = extra.Exchange("GET", "/api/v1/rig");
        // One stream ends: there is room again.
        streams.pop_back();
        THttpAnswer later;
        for (int i = 0; i < 100 && later.Status != 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            HttpClient next(port);
            later = next.Exchange("GET", "/api/v1/rig");
        }
        checked = true;
        return QList<int>{opened, refused.Status, later.Status};
    });
    const QList<int> result = Finish(work);
    EXPECT_EQ(result, (QList<int>{ApiClientLimit, 429, 200}));
}

// Event ids rise by one per event. A reconnect naming the last id seen gets exactly the events
// missed. A reconnect naming an id the buffer no longer reaches first gets a "lost" event with id
// -1, then everything the buffer holds.
TEST_F(ApiServerTest, EventStreamWithIdsAndCatchUpAfterAReconnect)
{
    std::atomic<int> phase{0};
    auto work = Begin([&] {
        QList<TEvent> first;
        QList<TEvent> caughtUp;
        QList<TEvent> lost;
        {
            HttpClient client(port);
            client.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            if (client.ReadHead().Header("content-type") != "text/event-stream; charset=utf-8")
                return QList<QList<TEvent>>{};
            phase = 1; // the main thread emits three readings and a message
            first = ReadEvents(client, 4);
        }
        phase = 2; // while no client listens: three more readings
        // Busy-waits until the main thread has emitted the second set of readings, so they exist
        // before the reconnect.
        while (phase != 3)
            std::this_thread::yield();
        {
            HttpClient client(port);
            client.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nLast-Event-ID: "
                        + QByteArray::number(first.value(3).Id) + "\r\n\r\n");
            client.ReadHead();
            caughtUp = ReadEvents(client, 3);
        }
        {
            HttpClient client(port);
            // The test expects id 17 to lie before the oldest event the ring holds: one "lost"
            // event, then the seven events emitted so far, eight in all.
            client.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nLast-Event-ID: 17\r\n\r\n");
            client.ReadHead();
            lost = ReadEvents(client, 8);
        }
        return QList<QList<TEvent>>{first, caughtUp, lost};
    });
    ASSERT_TRUE(ServeUntil([&] { return phase == 1; }));
    rig.EmitReadings(1.25);
    rig.AddMessage(QStringLiteral("Segment program started"));
    ASSERT_TRUE(ServeUntil([&] { return phase == 2; }));
    rig.EmitReadings(2.5);
    phase = 3;
    const QList<QList<TEvent>> got = Finish(work);
    ASSERT_EQ(got.size(), 3);

    const QList<TEvent>& first = got[0];
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[0].Type, QByteArray("reading"));
    const QJsonObject reading = QJsonDocument::fromJson(first[0].Data).object();
    EXPECT_EQ(reading.value(QStringLiteral("serial")), QStringLiteral("432389"));
    EXPECT_EQ(reading.value(QStringLiteral("flow")).toDouble(), 1.25);
    EXPECT_EQ(first[3].Type, QByteArray("message"));
    for (int i = 1; i < first.size(); ++i)
        EXPECT_EQ(first[i].Id, first[i - 1].Id + 1);

    const QList<TEvent>& caughtUp = got[1];
    ASSERT_EQ(caughtUp.size(), 3);
    EXPECT_EQ(caughtUp[0].Id, first[3].Id + 1);
    EXPECT_EQ(QJsonDocument::fromJson(caughtUp[2].Data).object().value(QStringLiteral("flow")).toDouble(), 2.5);

    const QList<TEvent>& lost = got[2];
    ASSERT_FALSE(lost.isEmpty());
    EXPECT_EQ(lost[0].Type, QByteArray("lost"));
    EXPECT_EQ(lost[0].Id, -1);
    EXPECT_EQ(QJsonDocument::fromJson(lost[0].Data).object().value(QStringLiteral("error")),
              QStringLiteral("the event buffer no longer reaches back to event 17"));
    // Then all the buffer still holds.
    ASSERT_EQ(lost.size(), 8);
    // The catch-up after "lost" begins with the very first event of this test.
    EXPECT_EQ(lost[1].Id, first[0].Id);
}

// Restarting with the fixture certificate and key gives an https URL. A client that trusts that
// certificate gets answers, and its session cookie is marked Secure. A plain-HTTP client on the
// same port does not get 200.
TEST_F(ApiServerTest, TlsWithACertificateAndKey)
{
    api.Stop();
    settings.TlsCert = QStringLiteral(TARVO_NET_FIXTURES "/tls-cert.pem");
    settings.TlsKey = QStringLiteral(TARVO_NET_FIXTURES "/tls-key.pem");
    QString error;
    ASSERT_TRUE(api.Start(settings, error)) << error.toStdString();
    EXPECT_TRUE(api.Url().startsWith(QStringLiteral("https://127.0.0.1:")));
    const QList<QSslCertificate> certificate = QSslCertificate::fromPath(settings.TlsCert);
    ASSERT_EQ(certificate.size(), 1);
    const quint16 tlsPort = api.Port();
    const auto answers = OffMainThread([&] {
        HttpClient client(tlsPort, &certificate[0]);
        QList<THttpAnswer> got{client.Exchange("GET", "/api/v1/rig"),
                               client.Exchange("POST", "/api/v1/session", Bearer(api))};
        HttpClient plain(tlsPort);
        got.append(plain.Exchange("GET", "/api/v1/rig"));
        return got;
    });
    EXPECT_EQ(answers[0].Status, 200);
    EXPECT_EQ(answers[1].Status, 200);
    EXPECT_TRUE(answers[1].Header("set-cookie").endsWith("; Secure")) << answers[1].Header("set-cookie").toStdString();
    EXPECT_NE(answers[2].Status, 200); // no plain HTTP on the TLS port
}

// Each bad setting makes a second API fail to start with a matching message and stay off, and
// Changed is never emitted. The port-in-use case takes the port of the API the fixture already
// started.
TEST_F(ApiServerTest, StartRefusalsLeaveTheApiOff)
{
    TRemoteApi second(rig);
    const struct {
        const char* name;
        TApiSettings settings;
        QString error;
    } cases[] = {
        {"port in use", [&] { TApiSettings s = settings; s.Port = port; return s; }(), QStringLiteral("Cannot offer the API")},
        {"token file missing", [&] { TApiSettings s = settings; s.TokenFile = folder.FilePath(QStringLiteral("none")); return s; }(),
         QStringLiteral("holds no token")},
        {"certificate without key", [&] { TApiSettings s = settings; s.TlsCert = QStringLiteral(TARVO_NET_FIXTURES "/tls-cert.pem"); return s; }(),
         QStringLiteral("TLS needs both a certificate and a key.")},
        {"certificate missing",
         [&] { TApiSettings s = settings; s.TlsCert = folder.FilePath(QStringLiteral("no.pem")); s.TlsKey = s.TlsCert; return s; }(),
         QStringLiteral("Cannot offer the API")},
    };
    QSignalSpy changed(&second, &TRemoteApi::Changed);
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(second.Start(c.settings, error)) << c.name;
        // Some messages begin with the expected text and others hold it further in, so either form
        // counts.
        EXPECT_TRUE(error.startsWith(c.error) || error.contains(c.error)) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(second.IsOn()) << c.name;
    }
    EXPECT_EQ(changed.count(), 0);
}

// A server whose handler opens a stream for every request, over a small ring, with a client that
// reads the head and then nothing. The main thread appends 2000-byte events and wakes the server
// until StreamDropped fires once, naming the client's address. The client then sees the connection
// closed.
TEST(ApiStream, AClientThatCannotKeepUpIsDropped)
{
    FakeRemoteRig rig;
    // A small ring: a client that stops reading falls out of it soon.
    TEventRing ring(1, 256, 1024 * 1024);
    TApiServer server([](const TApiRequest&) { return TApiResponse{200, "text/event-stream", {}, {}, true, std::nullopt}; },
                      ring);
    TApiSettings settings;
    QString error;
    ASSERT_TRUE(server.Start(settings, error)) << error.toStdString();
    QSignalSpy dropped(&server, &TApiServer::StreamDropped);
    std::atomic<bool> listening{false};
    std::atomic<bool> stop{false};
    auto work = Begin([&] {
        HttpClient client(server.Port());
        client.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        client.ReadHead();
        listening = true;
        while (!stop) // reads nothing
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return client.ClosedByServer(5000);
    });
    ASSERT_TRUE(ServeUntil([&] { return listening.load(); }));
    const QByteArray data(2000, 'x');
    // Far more than the socket buffers on both sides hold.
    for (int i = 0; i < 40000 && dropped.isEmpty(); ++i) {
        ring.Append("reading", data);
        server.Wake();
        if (i % 100 == 0)
            ServeUntil([] { return true; });
    }
    // The drop may come only after the last append, so the wait goes on until the signal is seen.
    EXPECT_TRUE(ServeUntil([&] { return !dropped.isEmpty(); }));
    stop = true;
    EXPECT_TRUE(Finish(work));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0][0].toString(), QStringLiteral("127.0.0.1"));
}
