/*
 * Drives TMqttClient end to end: broker address parsing and topic helpers first, then a client
 * against the broker that BrokerTest runs, watched by TestPeer subscribers, and last against bare
 * QTcpServer listeners that refuse, never answer, or answer only the sign-in. Messages go in
 * through Send and Retain, which put them in the on-disk queue under the test folder, and come out
 * at a peer whose recorded payloads are compared in order. Log lines reach the tests through the
 * Said signal, caught by QSignalSpy, so several cases count how often a line was said. Start must
 * succeed before anything is awaited, and reusing a queue path across clients shows what survives
 * a restart.
 */
#include "net/MqttClient.h"

#include "BrokerTest.h"
#include "TestPeer.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

// Rig name used by most cases; the literal topics below are spelled as tarvo/lab-rig-1/..., so
// changing this name means changing them too.
const QString Rig = QStringLiteral("lab-rig-1");

// Each case gives the text, whether TLS is on, the expected result and, on success, the host and
// port. The TLS flag only matters when no port is written: the same "broker.lab" gives 1883
// without TLS and 8883 with it.
TEST(MqttBrokerAddress, Parsing)
{
    struct Case {
        const char* text;
        bool tls;
        bool ok;
        const char* host;
        quint16 port;
    };
    // Bracketed IPv6 is split at the closing bracket, with or without a port, while a bare "::1"
    // is taken whole as the host rather than split at a colon. Port 0, 65536, trailing letters, an
    // empty host, an empty string and an unbalanced or trailing bracket must all fail.
    const Case cases[] = {
        {"broker.lab", false, true, "broker.lab", 1883},
        {"broker.lab", true, true, "broker.lab", 8883},
        {"10.0.0.5:1884", false, true, "10.0.0.5", 1884},
        {"[::1]:1885", false, true, "::1", 1885},
        {"[::1]", true, true, "::1", 8883},
        {"::1", false, true, "::1", 1883},
        {"broker:0", false, false, "", 0},
        {"broker:65536", false, false, "", 0},
        {"broker:12x", false, false, "", 0},
        {":1883", false, false, "", 0},
        {"", false, false, "", 0},
        {"[::1", false, false, "", 0},
        {"[::1]x", false, false, "", 0},
    };
    for (const Case& c : cases) {
        QString host;
        quint16 port = 0;
        QString error;
        // ParseMqttBroker fills host and port through references and returns false with a message
        // in error; host and port are compared only on success, since nothing is expected of them
        // after a failure.
        EXPECT_EQ(ParseMqttBroker(QString::fromUtf8(c.text), c.tls, host, port, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.text;
        }
    }
}

// A rig name may not be empty or hold a slash, plus, hash or tab; the first three are the MQTT
// level separator and wildcards and would change what a topic means.
TEST(MqttTopics, RigNamesAndCommandTopics)
{
    EXPECT_TRUE(MqttRigNameProblem(QStringLiteral("lab-rig-1")).isEmpty());
    for (const char* bad : {"", "a/b", "a+b", "rig#", "tab\tname"})
        EXPECT_FALSE(MqttRigNameProblem(QString::fromUtf8(bad)).isEmpty()) << bad;

    // CommandUser gives the user only for a topic exactly one level under this rig's cmd prefix; a
    // result topic below it, another rig's prefix or an empty last level all give an empty string.
    const TMqttTopics topics(Rig);
    EXPECT_EQ(topics.Reading(QStringLiteral("432389")), QStringLiteral("tarvo/lab-rig-1/432389/reading"));
    EXPECT_EQ(topics.CommandUser(QStringLiteral("tarvo/lab-rig-1/cmd/alice")), QStringLiteral("alice"));
    for (const char* other : {"tarvo/lab-rig-1/cmd/alice/result", "tarvo/lab-rig-2/cmd/alice", "tarvo/lab-rig-1/cmd/"})
        EXPECT_TRUE(topics.CommandUser(QString::fromUtf8(other)).isEmpty()) << other;
    // Each slash, plus and hash becomes an underscore, so "12/3+#" turns into "12_3__" and stays
    // one topic level.
    EXPECT_EQ(MqttTopicLevel(QStringLiteral("12/3+#")), QStringLiteral("12_3__"));

    TempFolder folder;
    TMqttSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.RigName = QStringLiteral("lab/rig");
    // A bad rig name is not refused when the client is built but by Start, which returns false and
    // puts the offending name in its error.
    TMqttClient client(settings, folder.FilePath(QStringLiteral("queue")));
    QString error;
    EXPECT_FALSE(client.Start(error));
    EXPECT_TRUE(error.contains(QStringLiteral("lab/rig"))) << error.toStdString();
}

// Fixture on BrokerTest, which supplies the running broker, the temp folder for queues and
// RigSettings with the rig's credentials.
class MqttClientTest : public BrokerTest {
protected:
    TMqttSettings Settings() const { return RigSettings(Rig); }

    // Builds a client whose queue lives in the fixture folder and starts it. A failed Start is
    // reported but the client is still returned, so the test goes on and fails at its next wait
    // with the error already printed.
    std::unique_ptr<TMqttClient> StartClient(const TMqttSettings& settings, const QString& queue = QStringLiteral("queue"))
    {
        auto client = std::make_unique<TMqttClient>(settings, folder.FilePath(queue));
        QString error;
        EXPECT_TRUE(client->Start(error)) << error.toStdString();
        return client;
    }

    // qWaitFor keeps processing Qt events while it polls, which a blocking sleep would not; it
    // gives up after 15 s and returns false.
    static bool WaitConnected(const TMqttClient& client, bool connected = true)
    {
        return QTest::qWaitFor([&] { return client.Connected() == connected; }, 15000);
    }
};

// The watcher subscribes before the client starts, so the first status payload it sees is "online"
// and the second, after Close, is "offline".
TEST_F(MqttClientTest, OnlineWhileConnectedOfflineAfterACleanClose)
{
    TestPeer watcher(broker.Port(), QStringLiteral("bob"));
    ASSERT_EQ(watcher.Connect(), 0);
    ASSERT_TRUE(watcher.Subscribe(QStringLiteral("tarvo/+/status")));
    auto client = StartClient(Settings());
    QSignalSpy said(client.get(), &TMqttClient::Said);
    ASSERT_TRUE(WaitConnected(*client));
    const QString status = QStringLiteral("tarvo/lab-rig-1/status");
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(status) == QList<QByteArray>{"online"}; }));
    // The line said last on connecting names the protocol level in use, MQTT 5 with this broker.
    EXPECT_TRUE(said.size() >= 1 && said.last().first().toString().contains(QStringLiteral("MQTT 5")));
    client->Close();
    // value(1) is the second status payload and stays empty until it arrives, so the wait holds
    // until "offline" has followed "online".
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(status).value(1) == "offline"; }));

    // A newcomer finds the status retained.
    TestPeer late(broker.Port(), QStringLiteral("bob"));
    ASSERT_EQ(late.Connect(), 0);
    ASSERT_TRUE(late.Subscribe(status));
    ASSERT_TRUE(late.WaitFor([&](auto& messages) { return !messages.isEmpty(); }));
    EXPECT_EQ(late.Messages().first().Payload, "offline");
    EXPECT_TRUE(late.Messages().first().Retained);
}

// A rig that dies without a word: the broker publishes its last will.
TEST_F(MqttClientTest, LastWillSaysOfflineWhenTheRigDies)
{
    TestPeer watcher(broker.Port(), QStringLiteral("bob"));
    ASSERT_EQ(watcher.Connect(), 0);
    ASSERT_TRUE(watcher.Subscribe(QStringLiteral("tarvo/+/status")));
    // The rig runs as a separate process so it can be killed with SIGKILL, which leaves it no
    // chance to publish "offline" itself; only the broker's last will can.
    TestProcess rig;
    QString error;
    ASSERT_TRUE(rig.Start(QStringLiteral(TARVO_MQTT_FAKE_RIG),
                          {QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker.Port()),
                           QStringLiteral("--mqtt-user"), Rig, QStringLiteral("--mqtt-password-file"),
                           broker.PasswordFile(Rig), QStringLiteral("--rig"), Rig, QStringLiteral("--queue"),
                           folder.FilePath(QStringLiteral("queue"))},
                          error))
        << error.toStdString();
    // The child prints "connected" once it is on the broker; waiting for that line keeps the kill
    // from landing before the rig has signed in with its will.
    ASSERT_EQ(rig.ReadLine(15000), "connected");
    const QString status = QStringLiteral("tarvo/lab-rig-1/status");
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(status).contains("online"); }));
    rig.Signal(SIGKILL);
    rig.Wait(5000);
    // endsWith rather than a fixed index, and twice the usual wait, leave room for however long
    // the broker takes to notice the dead connection and publish the will.
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(status).endsWith("offline"); }, 30000));
}

// The 200 readings are sent right after Start without waiting for the connection, so they are
// queued first; the watcher must still get every one, in the order sent.
TEST_F(MqttClientTest, QueuedEntriesArriveInOrderAndRetainedOnesStay)
{
    TestPeer watcher(broker.Port(), QStringLiteral("bob"));
    ASSERT_EQ(watcher.Connect(), 0);
    ASSERT_TRUE(watcher.Subscribe(QStringLiteral("tarvo/+/+/reading")));
    auto client = StartClient(Settings());
    const QString reading = client->Topics().Reading(QStringLiteral("432389"));
    for (int i = 1; i <= 200; ++i)
        client->Send(TMqttKind::Reading, reading, QByteArray::number(i));
    // Retain and Send with its last argument true both publish retained; the late peer subscribes
    // only to state and alarms and waits for one retained copy of each.
    client->Retain(client->Topics().State(QStringLiteral("432389")), R"({"state":"Ready"})");
    client->Send(TMqttKind::Alarms, client->Topics().Alarms(), R"(["deviation"])", true);
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(reading).size() >= 200; }));
    QList<QByteArray> expected;
    for (int i = 1; i <= 200; ++i)
        expected.append(QByteArray::number(i));
    EXPECT_EQ(watcher.Payloads(reading), expected);

    TestPeer late(broker.Port(), QStringLiteral("bob"));
    ASSERT_EQ(late.Connect(), 0);
    ASSERT_TRUE(late.Subscribe(QStringLiteral("tarvo/+/+/state")));
    ASSERT_TRUE(late.Subscribe(QStringLiteral("tarvo/+/alarms")));
    ASSERT_TRUE(late.WaitFor([&](auto& messages) { return messages.size() >= 2; }));
    EXPECT_EQ(late.Payloads(client->Topics().State(QStringLiteral("432389"))), QList<QByteArray>{R"({"state":"Ready"})"});
    EXPECT_EQ(late.Payloads(client->Topics().Alarms()), QList<QByteArray>{R"(["deviation"])"});
}

// NextSequence counts from 1 for each device serial on its own, and the counters are kept with the
// queue path: a second client on the same path carries on at 3 and 2.
TEST_F(MqttClientTest, SequenceNumbersCarryOnAfterARestart)
{
    {
        TMqttClient client(Settings(), folder.FilePath(QStringLiteral("queue")));
        QString error;
        ASSERT_TRUE(client.Start(error));
        EXPECT_EQ(client.NextSequence(QStringLiteral("432389")), 1u);
        EXPECT_EQ(client.NextSequence(QStringLiteral("432389")), 2u);
        EXPECT_EQ(client.NextSequence(QStringLiteral("2020465")), 1u);
    }
    TMqttClient again(Settings(), folder.FilePath(QStringLiteral("queue")));
    QString error;
    ASSERT_TRUE(again.Start(error));
    EXPECT_EQ(again.NextSequence(QStringLiteral("432389")), 3u);
    EXPECT_EQ(again.NextSequence(QStringLiteral("2020465")), 2u);
}

// Row 1 goes out while connected; rows 2 to 50 are sent while the broker is stopped and must reach
// the watcher after the restart, right behind row 1, with none lost or out of order.
TEST_F(MqttClientTest, WhatWaitedWhileTheBrokerWasDownGoesOutInOrder)
{
    TestPeer watcher(broker.Port(), QStringLiteral("bob"), QStringLiteral("watcher"), true);
    ASSERT_EQ(watcher.Connect(), 0);
    ASSERT_TRUE(watcher.Subscribe(QStringLiteral("tarvo/+/rows")));
    auto client = StartClient(Settings());
    QSignalSpy said(client.get(), &TMqttClient::Said);
    ASSERT_TRUE(WaitConnected(*client));
    const QString rows = client->Topics().Rows();
    client->Send(TMqttKind::Row, rows, "1");
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(rows).size() == 1; }));

    broker.Stop();
    ASSERT_TRUE(WaitConnected(*client, false));
    for (int i = 2; i <= 50; ++i)
        client->Send(TMqttKind::Row, rows, QByteArray::number(i));
    // Keeps the broker down for a while before starting it again, so the rows sit in the queue
    // rather than racing the restart.
    QTest::qWait(1500);
    QString error;
    ASSERT_TRUE(broker.Start(error)) << error.toStdString();
    ASSERT_TRUE(WaitConnected(*client));
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(rows).size() >= 50; }, 30000));
    QList<QByteArray> expected;
    for (int i = 1; i <= 50; ++i)
        expected.append(QByteArray::number(i));
    EXPECT_EQ(watcher.Payloads(rows), expected);
    QStringList lines;
    for (const auto& call : said)
        lines.append(call.first().toString());
    // However many rows pile up, the log line about waiting on disk must be said exactly once over
    // the whole outage.
    EXPECT_EQ(lines.filter(QStringLiteral("wait on disk")).size(), 1) << lines.join('\n').toStdString();
}

// mosquitto 2.0 closes the older of two connections with one client id
// without a word, and both rigs would take turns on the broker for ever.
// One of them (the one that finds the other's instance mark on reconnecting,
// nearly always the first) stops and says so; the other stays on.
TEST_F(MqttClientTest, ASecondRigOfTheSameNameEndsTheTakingOfTurns)
{
    auto first = StartClient(Settings());
    ASSERT_TRUE(WaitConnected(*first));
    auto second = StartClient(Settings(), QStringLiteral("queue2"));
    QSignalSpy firstSaid(first.get(), &TMqttClient::Said);
    QSignalSpy secondSaid(second.get(), &TMqttClient::Said);
    const QString takenOver = QStringLiteral("another rig uses the name lab-rig-1");
    const auto says = [&](const QSignalSpy& said) {
        return std::any_of(said.begin(), said.end(), [&](const auto& call) { return call.first().toString() == takenOver; });
    };
    // Either client may be the one that says it was taken over; whichever does decides which one
    // is expected to stay below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return says(firstSaid) || says(secondSaid); }, 15000));
    TMqttClient& stays = says(firstSaid) ? *second : *first;
    TMqttClient& stopped = says(firstSaid) ? *first : *second;
    ASSERT_TRUE(WaitConnected(stays));
    // After a second to settle, the spy counts connection changes on the one that stays over three
    // more seconds; any change means the two still push each other off the broker.
    QTest::qWait(1000);
    QSignalSpy changes(&stays, &TMqttClient::ConnectionChanged);
    QTest::qWait(3000);
    EXPECT_EQ(changes.size(), 0) << "the two still take turns";
    EXPECT_TRUE(stays.Connected());
    EXPECT_FALSE(stopped.Connected());
    // At most one of the two may say it was taken over, or neither would be left on the broker.
    EXPECT_FALSE(says(firstSaid) && says(secondSaid)) << "both stopped";
}

// With a wrong password the refusal must be said once; the extra 2 s give any repeated refusal
// time to show up as a second line.
TEST_F(MqttClientTest, CredentialsRefusedAreSaidOnceAndTheQueueKeeps)
{
    TMqttSettings settings = Settings();
    settings.Password = QStringLiteral("wrong");
    auto client = StartClient(settings);
    QSignalSpy said(client.get(), &TMqttClient::Said);
    client->Send(TMqttKind::Row, client->Topics().Rows(), "kept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 15000));
    QTest::qWait(2000);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().first().toString().contains(QStringLiteral("refused the connection")))
        << said.first().first().toString().toStdString();
    // The client is destroyed before a fresh TMqttQueue opens the same path; the row sent before
    // the refusal must still be there, first from id 0.
    client.reset();
    TMqttQueue queue;
    QString error;
    ASSERT_TRUE(queue.Open(folder.FilePath(QStringLiteral("queue")), error));
    ASSERT_EQ(queue.Next(0, 10).size(), 1);
    EXPECT_EQ(queue.Next(0, 10).first().Payload, "kept");
}

// The broker cannot be reached and the queue fills up: the oldest readings
// go, and the message log hears of it once.
TEST(MqttQueueFull, DroppingIsSaidOnce)
{
    // Listening on port 0 picks a free port; the server closes at the end of the block, so
    // connecting to that port is refused and the client never reaches a broker.
    quint16 closedPort = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }
    TempFolder folder;
    TMqttSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = closedPort;
    settings.RigName = Rig;
    TMqttQueueBounds bounds;
    // With a limit of three queue files, 10000 readings of 1000 bytes are expected to overflow the
    // queue, so the oldest readings must be dropped.
    bounds.LimitBytes = 3 * TMqttQueue::FileBytes;
    TMqttClient client(settings, folder.FilePath(QStringLiteral("queue")), bounds);
    QSignalSpy said(&client, &TMqttClient::Said);
    QString error;
    ASSERT_TRUE(client.Start(error));
    for (int i = 0; i < 10000; ++i)
        client.Send(TMqttKind::Reading, client.Topics().Reading(QStringLiteral("1")), QByteArray(1000, 'x'));
    // A row sent after all the readings must survive the dropping and be the last entry left,
    // since readings go first.
    client.Send(TMqttKind::Row, client.Topics().Rows(), "last");
    client.Close();
    // Processes pending events once so anything emitted late reaches the spy before the lines are
    // gathered.
    QCoreApplication::processEvents();
    QStringList lines;
    for (const auto& call : said)
        lines.append(call.first().toString());
    EXPECT_EQ(lines.filter(QStringLiteral("the oldest readings are dropped")).size(), 1) << lines.join('\n').toStdString();

    TMqttQueue queue;
    ASSERT_TRUE(queue.Open(folder.FilePath(QStringLiteral("queue")), error));
    // Bytes must stay within the limit; Next from id 0 with a count of 1 << 20 reads everything
    // still queued.
    EXPECT_LE(queue.Bytes(), bounds.LimitBytes);
    const QList<TMqttEntry> left = queue.Next(0, 1 << 20);
    ASSERT_FALSE(left.isEmpty());
    EXPECT_EQ(left.last().Payload, "last");
}

// A listener that takes connections and never says a word.
TEST(MqttSilentBroker, StallsNothing)
{
    // The listener accepts and keeps each socket but never writes, so the TCP connection stays
    // open and no MQTT answer ever comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] { accepted.append(silent.nextPendingConnection()); });
    TempFolder folder;
    TMqttSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = silent.serverPort();
    settings.RigName = Rig;
    TMqttClient client(settings, folder.FilePath(QStringLiteral("queue")));
    QString error;
    ASSERT_TRUE(client.Start(error));
    // Waiting for the accept makes sure the client is already held up in its sign-in before the
    // sends start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !accepted.isEmpty(); }, 10000));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 5000; ++i)
        client.Send(TMqttKind::Reading, client.Topics().Reading(QStringLiteral("1")), QByteArray(200, 'x'));
    // 5000 sends of 200 bytes must finish within 2 s, so Send may not wait on the broker.
    EXPECT_LT(timer.elapsed(), 2000) << "sending waited for the broker";
    QTest::qWait(500);
    timer.restart();
    // Close must also return within 5 s although the broker never answered, and leave the client
    // disconnected.
    client.Close();
    EXPECT_LT(timer.elapsed(), 5000) << "closing waited for the broker";
    EXPECT_FALSE(client.Connected());
}

// A broker that knows only MQTT 3.1.1 refuses a version 5 sign-in with its
// own answer; the client asks again in 3.1.1.
TEST(MqttOldBroker, ProtocolFallsBackTo311)
{
    // Reads each CONNECT on the raw socket, records its protocol level and answers level 5 with
    // one reply and any other level with another.
    QTcpServer old;
    ASSERT_TRUE(old.listen(QHostAddress::LocalHost, 0));
    QList<int> levels;
    QObject::connect(&old, &QTcpServer::newConnection, &old, [&] {
        QTcpSocket* socket = old.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&levels, socket] {
            const QByteArray connect = socket->readAll();
            // Fixed header (2 bytes for a short packet), then "\0\4MQTT" and the level.
            if (connect.size() < 9)
                return;
            const int level = connect[8];
            levels.append(level);
            socket->write(level == 5 ? QByteArray("\x20\x02\x00\x01", 4) : QByteArray("\x20\x02\x00\x00", 4));
        });
    });
    TempFolder folder;
    TMqttSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = old.serverPort();
    settings.RigName = Rig;
    TMqttClient client(settings, folder.FilePath(QStringLiteral("queue")));
    QSignalSpy said(&client, &TMqttClient::Said);
    QString error;
    ASSERT_TRUE(client.Start(error));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.Connected(); }, 15000));
    // The first two sign-ins must be level 5 and then level 4, the level MQTT gives to 3.1.1, and
    // the last line said names 3.1.1.
    EXPECT_EQ(levels.mid(0, 2), (QList<int>{5, 4}));
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.last().first().toString().contains(QStringLiteral("MQTT 3.1.1")));
}

} // namespace
