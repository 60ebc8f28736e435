/*
 * Tests TMqttRigAdapter, which links a FakeRemoteRig to a TMqttClient. Rig signals, such as
 * readings, device changes, alarms and log messages, come out on the rig's topics, and commands
 * that users publish on tarvo/<rig>/cmd/<user> are checked, passed to the rig and answered on that
 * topic plus /result. TestPeer instances subscribe and publish as other users, and the broker's
 * access list decides who may write where. The fixture builds the client and adapter, starts the
 * client and waits for its connection before each test drives the fake rig.
 */
#include "net/MqttRigAdapter.h"

#include "BrokerTest.h"
#include "TestPeer.h"
#include "net/FakeRemoteRig.h"
#include "net/MqttClient.h"
#include "support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

const QString Rig = QStringLiteral("lab-rig-1");

// An invalid payload or one that is not a JSON object gives an empty object, so field lookups on
// it give undefined values.
QJsonObject Json(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

class MqttRigAdapterTest : public BrokerTest {
protected:
    // commandsAllowed goes both into the client settings and to the adapter; the tests that pass
    // false expect every command refused.
    void StartRig(bool commandsAllowed)
    {
        rig.Name = Rig;
        TMqttSettings settings = RigSettings(Rig);
        settings.CommandsAllowed = commandsAllowed;
        client = std::make_unique<TMqttClient>(settings, folder.FilePath(QStringLiteral("queue")));
        adapter = std::make_unique<TMqttRigAdapter>(rig, *client, commandsAllowed);
        QString error;
        ASSERT_TRUE(client->Start(error)) << error.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->Connected(); }, 15000));
    }

    // Sends a command as `user` and returns the rig's answer.
    QJsonObject Command(TestPeer& user, const QString& name, const QByteArray& payload)
    {
        // Counting the answers already on the result topic before publishing lets the wait pick
        // out this command's answer; value(before) gives an empty payload, and so an empty object,
        // if none came.
        const QString result = QStringLiteral("tarvo/lab-rig-1/cmd/%1/result").arg(name);
        const qsizetype before = user.Payloads(result).size();
        EXPECT_EQ(user.Publish(QStringLiteral("tarvo/lab-rig-1/cmd/") + name, payload), 0);
        EXPECT_TRUE(user.WaitFor([&](auto&) { return user.Payloads(result).size() > before; }));
        return Json(user.Payloads(result).value(before));
    }

    FakeRemoteRig rig;
    std::unique_ptr<TMqttClient> client;
    std::unique_ptr<TMqttRigAdapter> adapter;
};

TEST_F(MqttRigAdapterTest, StatesAndAlarmsRetainedReadingsNumberedInTurn)
{
    TestPeer watcher(broker.Port(), QStringLiteral("bob"));
    ASSERT_EQ(watcher.Connect(), 0);
    ASSERT_TRUE(watcher.Subscribe(QStringLiteral("tarvo/+/+/reading")));
    ASSERT_TRUE(watcher.Subscribe(QStringLiteral("tarvo/+/messages")));
    StartRig(false);
    for (int i = 0; i < 5; ++i)
        rig.EmitReadings(10 + i);
    rig.AlarmList = {{QStringLiteral("deviation"), QStringLiteral("432389"), QStringLiteral("COM6"),
                      QStringLiteral("flow away from its setpoint")}};
    emit rig.AlarmsChanged(rig.AlarmList);
    // DeviceList[1] is the device on COM7 with serial 432390, as the state checked below shows;
    // its change must become its retained state.
    TRemoteDevice changed = rig.DeviceList[1];
    changed.State = QStringLiteral("Direct");
    changed.Setpoint_pct = 30;
    emit rig.DeviceChanged(changed);
    rig.AddMessage(QStringLiteral("COM7 (MFC-B): direct setpoint 30 %"));

    const QString reading = QStringLiteral("tarvo/lab-rig-1/432389/reading");
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(reading).size() == 5; }));
    QList<double> sequence;
    for (const QByteArray& payload : watcher.Payloads(reading))
        sequence.append(Json(payload)[QStringLiteral("sequence")].toDouble());
    EXPECT_EQ(sequence, (QList<double>{1, 2, 3, 4, 5}));
    const QJsonObject last = Json(watcher.Payloads(reading).last());
    EXPECT_EQ(last[QStringLiteral("flow")].toDouble(), 14);
    EXPECT_EQ(last[QStringLiteral("setpoint")].toDouble(), 42.5);
    EXPECT_EQ(last[QStringLiteral("unit")].toString(), QStringLiteral("ml/min"));
    EXPECT_TRUE(last[QStringLiteral("statusCodes")].isArray());
    EXPECT_TRUE(QDateTime::fromString(last[QStringLiteral("time")].toString(), Qt::ISODateWithMs).isValid())
        << last[QStringLiteral("time")].toString().toStdString();
    // Another device, serial 7781, gets its own five readings.
    EXPECT_EQ(watcher.Payloads(QStringLiteral("tarvo/lab-rig-1/7781/reading")).size(), 5);
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return !watcher.Payloads(QStringLiteral("tarvo/lab-rig-1/messages")).isEmpty(); }));
    EXPECT_EQ(Json(watcher.Payloads(QStringLiteral("tarvo/lab-rig-1/messages")).last())[QStringLiteral("text")].toString(),
              QStringLiteral("COM7 (MFC-B): direct setpoint 30 %"));

    // A newcomer finds each device's latest state and the alarms on.
    TestPeer late(broker.Port(), QStringLiteral("bob"));
    ASSERT_EQ(late.Connect(), 0);
    ASSERT_TRUE(late.Subscribe(QStringLiteral("tarvo/+/+/state")));
    ASSERT_TRUE(late.Subscribe(QStringLiteral("tarvo/+/alarms")));
    // Waits for at least four retained messages across the state and alarms topics.
    ASSERT_TRUE(late.WaitFor([&](auto& messages) { return messages.size() >= 4; }));
    const QList<QByteArray> states = late.Payloads(QStringLiteral("tarvo/lab-rig-1/432390/state"));
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(Json(states.first())[QStringLiteral("state")].toString(), QStringLiteral("Direct"));
    EXPECT_EQ(Json(states.first())[QStringLiteral("port")].toString(), QStringLiteral("COM7"));
    EXPECT_EQ(late.Payloads(QStringLiteral("tarvo/lab-rig-1/432389/state")).size(), 1);
    const QList<QByteArray> alarms = late.Payloads(QStringLiteral("tarvo/lab-rig-1/alarms"));
    ASSERT_EQ(alarms.size(), 1);
    // The alarms payload is a JSON array of objects, and the first carries the kind given to
    // AlarmsChanged.
    EXPECT_EQ(QJsonDocument::fromJson(alarms.first()).array().first()[QStringLiteral("kind")].toString(),
              QStringLiteral("deviation"));
}

// What a user sends on its command topic, what it gets back, what reaches
// the rig and the line the message log gets.
TEST_F(MqttRigAdapterTest, CommandsFromUsersTheBrokerVouchesFor)
{
    StartRig(true);
    TestPeer alice(broker.Port(), QStringLiteral("alice"));
    ASSERT_EQ(alice.Connect(), 0);
    ASSERT_TRUE(alice.Subscribe(QStringLiteral("tarvo/+/cmd/alice/result")));

    struct Case {
        const char* name;
        QByteArray payload;
        bool ok;
        const char* error;   // part of the answer's error
        bool reachesRig;
        const char* logged;  // part of the message-log line
    };
    // ByPort names the device as "com7", in lower case, and is still accepted. NotJson has no
    // readable id, so its id is not compared; an unknown command or device is named in the error,
    // and a setpoint of 150 is refused.
    const Case cases[] = {
        {"Direct", R"({"id":"a1","command":"direct","device":"432389","setpoint":50})", true, "", true,
         "Remote MQTT alice: direct setpoint 50"},
        {"ByPort", R"({"id":"a2","command":"stop","device":"com7"})", true, "", true, "Remote MQTT alice: stop"},
        {"NotJson", "{\"id\":\"a3\",", false, "", false, "Remote MQTT alice: command refused"},
        {"UnknownCommand", R"({"id":"a4","command":"explode","device":"432389"})", false, "explode", false,
         "Remote MQTT alice: command refused"},
        {"SetpointOutOfRange", R"({"id":"a5","command":"direct","device":"432389","setpoint":150})", false, "", false,
         "Remote MQTT alice: command refused"},
        {"UnknownDevice", R"({"id":"a6","command":"start","device":"999"})", false, "999", false,
         "Remote MQTT alice: command refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.Commands.clear();
        rig.Logged.clear();
        const QJsonObject answer = Command(alice, QStringLiteral("alice"), c.payload);
        EXPECT_EQ(answer[QStringLiteral("ok")].toBool(), c.ok);
        if (QByteArray(c.name) != "NotJson") {
            EXPECT_EQ(answer[QStringLiteral("id")].toString(), Json(c.payload)[QStringLiteral("id")].toString());
        }
        EXPECT_TRUE(answer[QStringLiteral("error")].toString().contains(QString::fromUtf8(c.error)))
            << answer[QStringLiteral("error")].toString().toStdString();
        // The answer has an "error" field exactly when the command was refused.
        EXPECT_EQ(answer.contains(QStringLiteral("error")), !c.ok);
        EXPECT_EQ(rig.Commands.size(), c.reachesRig ? 1 : 0);
        // Every command, accepted or not, leaves exactly one line in the rig's log, naming the
        // user.
        ASSERT_EQ(rig.Logged.size(), 1) << rig.Logged.join('\n').toStdString();
        EXPECT_TRUE(rig.Logged.first().startsWith(QString::fromUtf8(c.logged))) << rig.Logged.first().toStdString();
    }
    // The last case was refused, so the rig's command list is empty.
    ASSERT_EQ(rig.Commands.size(), 0);

    // A user the access list does not let write there is refused by the
    // broker itself: the rig never sees the command.
    TestPeer bob(broker.Port(), QStringLiteral("bob"));
    ASSERT_EQ(bob.Connect(), 0);
    // Bob may write neither his own command topic on this rig nor alice's; both publishes get the
    // same refusal code.
    EXPECT_EQ(bob.Publish(QStringLiteral("tarvo/lab-rig-1/cmd/bob"), R"({"id":"b","command":"stop-all"})"), 135);
    EXPECT_EQ(bob.Publish(QStringLiteral("tarvo/lab-rig-1/cmd/alice"), R"({"id":"b","command":"stop-all"})"), 135);
    // Half a second for anything that got through to reach the rig before checking that nothing
    // did.
    QTest::qWait(500);
    EXPECT_TRUE(rig.Commands.isEmpty());
}

// With commands off the adapter still answers, with the request's id and a fixed error text, and
// logs one line for the user; nothing reaches the rig.
TEST_F(MqttRigAdapterTest, CommandsOffAreRefused)
{
    StartRig(false);
    TestPeer alice(broker.Port(), QStringLiteral("alice"));
    ASSERT_EQ(alice.Connect(), 0);
    ASSERT_TRUE(alice.Subscribe(QStringLiteral("tarvo/+/cmd/alice/result")));
    const QJsonObject answer = Command(alice, QStringLiteral("alice"), R"({"id":"x","command":"stop-all"})");
    EXPECT_FALSE(answer[QStringLiteral("ok")].toBool());
    EXPECT_EQ(answer[QStringLiteral("id")].toString(), QStringLiteral("x"));
    EXPECT_EQ(answer[QStringLiteral("error")].toString(), QStringLiteral("remote commands are off"));
    EXPECT_TRUE(rig.Commands.isEmpty());
    EXPECT_EQ(rig.Logged.filter(QStringLiteral("Remote MQTT alice")).size(), 1);
}

// The broker's access list keeps a rig to its own prefix.
TEST_F(MqttRigAdapterTest, ARigWritesOnlyUnderItsOwnPrefix)
{
    // A peer signed in with the rig's own name may write under tarvo/lab-rig-1, but not another
    // rig's status, retained, nor anything outside tarvo.
    TestPeer asRig(broker.Port(), Rig);
    ASSERT_EQ(asRig.Connect(), 0);
    // Accepted: 0, or 16 ("no matching subscribers") where nobody listens.
    EXPECT_LT(asRig.Publish(QStringLiteral("tarvo/lab-rig-1/rows"), "{}"), 0x80);
    EXPECT_EQ(asRig.Publish(QStringLiteral("tarvo/lab-rig-2/status"), "online", true), 135);
    EXPECT_EQ(asRig.Publish(QStringLiteral("elsewhere/status"), "online"), 135);
}

// The broker stops for a few seconds mid-run and starts again: a subscriber
// with a persistent QoS 1 session gets every reading's sequence number.
TEST_F(MqttRigAdapterTest, NoReadingLostOverABrokerOutage)
{
    TestPeer subscriber(broker.Port(), QStringLiteral("bob"), QStringLiteral("outage-subscriber"), true);
    ASSERT_EQ(subscriber.Connect(), 0);
    ASSERT_TRUE(subscriber.Subscribe(QStringLiteral("tarvo/+/+/reading")));
    StartRig(false);
    // A reading every 100 ms for about 6 s in all, some 60 ticks, about 30 of them while the
    // broker is down; at least 30 are required.
    QTimer tick;
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        rig.EmitReadings(ticks++);
    });
    tick.start(100);
    QTest::qWait(1500);
    broker.Stop();
    QTest::qWait(3000);
    QString error;
    ASSERT_TRUE(broker.Start(error)) << error.toStdString();
    QTest::qWait(1500);
    tick.stop();
    // ticks counts EmitReadings calls and sequences start at 1, so every device must show each
    // number from 1 to ticks.
    const int expected = ticks;
    ASSERT_GT(expected, 30);

    // Gathers the sequence numbers per reading topic; a set keeps one copy of each, so a reading
    // delivered twice after the outage does not count double.
    const auto received = [&] {
        std::map<QString, std::set<int>> numbers;
        for (const auto& message : subscriber.Messages())
            numbers[message.Topic].insert(Json(message.Payload)[QStringLiteral("sequence")].toInt());
        return numbers;
    };
    // Waits up to 30 s for three devices with every number; the result is checked only after the
    // per-topic report below, so a failure first lists what is missing.
    const bool complete = subscriber.WaitFor([&](auto&) {
        const auto numbers = received();
        return numbers.size() == 3 && std::all_of(numbers.begin(), numbers.end(), [&](const auto& device) {
                   return int(device.second.size()) == expected;
               });
    }, 30000);
    for (const auto& [topic, numbers] : received()) {
        std::set<int> missing;
        for (int i = 1; i <= expected; ++i)
            if (!numbers.count(i))
                missing.insert(i);
        // GoogleTest streams the message only when the expectation fails, so *missing.begin() is
        // read only when something is missing.
        EXPECT_TRUE(missing.empty()) << topic.toStdString() << " misses " << missing.size() << " of " << expected
                                     << ", the first " << *missing.begin();
    }
    EXPECT_TRUE(complete);
}

} // namespace
