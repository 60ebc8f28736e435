/*
 * Runs the simulated rig's remote access against a live broker from BrokerTest and watches it from
 * outside with TestPeer clients. The tests check three things: readings arrive numbered in turn on
 * a device's reading topic, the status topic ends in offline once access closes, and a command
 * from an authorised user moves the virtual instrument and is logged. SetUp opens the simulation,
 * starts access with commands allowed, and waits for the online status before any test publishes.
 * TearDown closes access before the simulation.
 */
#include "BrokerTest.h"
#include "TestPeer.h"
#include "net/RemoteAccess.h"
#include "net/SimRig.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QString Rig = QStringLiteral("lab-rig-1");

QJsonObject Json(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// The rig on the virtual controllers on the example broker, commands
// allowed, signed in under its name as the access list wants.
class SimRigMqttTest : public BrokerTest {
protected:
    void SetUp() override
    {
        BrokerTest::SetUp();
        // BrokerTest::SetUp may have skipped or failed the test; going on would start the rig
        // against a broker that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(sim.Open(error)) << error.toStdString();
        TRemoteAccessSettings settings;
        settings.Mqtt = RigSettings(Rig);
        settings.Mqtt.CommandsAllowed = true;
        ASSERT_TRUE(access.Start(settings, error, folder.FilePath(QStringLiteral("queue")))) << error.toStdString();
        // The rig takes its commands once it says it is online (it
        // subscribes first); a command before that reaches nobody.
        TestPeer watcher(broker.Port(), QStringLiteral("bob"));
        // Connect returns the broker's CONNACK reason code, 0 meaning accepted.
        ASSERT_EQ(watcher.Connect(), 0);
        const QString status = QStringLiteral("tarvo/lab-rig-1/status");
        ASSERT_TRUE(watcher.Subscribe(status));
        ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(status).contains("online"); }));
    }

    void TearDown() override
    {
        access.Close();
        sim.Close();
    }

    SimRig sim;
    // Built on sim.Rig, so it must be declared after sim: members are constructed in declaration
    // order and destroyed in reverse.
    TRemoteAccess access{sim.Rig};
};

} // namespace

TEST_F(SimRigMqttTest, ReadingsOfTheRealRigAreNumberedInTurn)
{
    TestPeer watcher(broker.Port(), QStringLiteral("bob"));
    ASSERT_EQ(watcher.Connect(), 0);
    ASSERT_TRUE(watcher.Subscribe(QStringLiteral("tarvo/lab-rig-1/432389/reading")));
    const QString topic = QStringLiteral("tarvo/lab-rig-1/432389/reading");
    // Five readings give four neighbouring pairs to compare, and the limit is 30000 ms because
    // readings come over time.
    ASSERT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(topic).size() >= 5; }, 30000));
    const QList<QByteArray> readings = watcher.Payloads(topic);
    // Each sequence must be the one before plus one: for 7, 8, 9 the loop checks 8 = 7 + 1 and 9 =
    // 8 + 1, so a skipped or repeated number fails.
    for (qsizetype i = 1; i < readings.size(); ++i) {
        EXPECT_EQ(Json(readings[i])["sequence"].toDouble(), Json(readings[i - 1])["sequence"].toDouble() + 1)
            << readings[i].toStdString();
    }
    const QJsonObject last = Json(readings.last());
    EXPECT_EQ(last["unit"].toString(), QStringLiteral("ml/min"));
    EXPECT_TRUE(last["flow"].isDouble()) << readings.last().toStdString();

    // Closed before the rig goes: the broker hears it leave.
    ASSERT_TRUE(watcher.Subscribe(QStringLiteral("tarvo/lab-rig-1/status")));
    // Access closes while the simulation stays open; the status topic's latest payload must be
    // offline, not merely one of them.
    access.Close();
    const QString status = QStringLiteral("tarvo/lab-rig-1/status");
    EXPECT_TRUE(watcher.WaitFor([&](auto&) { return watcher.Payloads(status).endsWith("offline"); }));
}

TEST_F(SimRigMqttTest, ACommandFromAnAuthorisedUserReachesTheInstrument)
{
    // Commands are refused with no data log chosen, so one is chosen first.
    ASSERT_TRUE(sim.ChooseDataLog());
    TestPeer alice(broker.Port(), QStringLiteral("alice"));
    ASSERT_EQ(alice.Connect(), 0);
    const QString result = QStringLiteral("tarvo/lab-rig-1/cmd/alice/result");
    ASSERT_TRUE(alice.Subscribe(result));
    // The 0 is the PUBACK reason code: the broker accepted the command, which says nothing yet
    // about the rig running it.
    ASSERT_EQ(alice.Publish(QStringLiteral("tarvo/lab-rig-1/cmd/alice"),
                            R"({"id": "a1", "command": "direct", "device": "432390", "setpoint": 30})"),
              0);
    ASSERT_TRUE(alice.WaitFor([&](auto&) { return !alice.Payloads(result).isEmpty(); }));
    EXPECT_EQ(Json(alice.Payloads(result).first()), Json(R"({"id": "a1", "ok": true})"));
    EXPECT_TRUE(sim.Holds(sim.Instruments[1], 30));
    // Messages are flushed to the message file before it is read, so the new line is there.
    sim.Rig.FlushMessages();
    QFile messages(sim.Rig.MessageFile().FileName());
    ASSERT_TRUE(messages.open(QIODevice::ReadOnly));
    EXPECT_TRUE(messages.readAll().contains("Remote MQTT alice: direct setpoint 30 % for 432390 (COM7)"));
    EXPECT_TRUE(sim.Prompts.Messages.isEmpty()) << sim.Prompts.Messages.join('\n').toStdString();
}
