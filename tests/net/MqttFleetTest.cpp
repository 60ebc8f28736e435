/*
 * Checks TMqttFleet, which turns retained status, device state and alarms messages into a text
 * table of rigs and their devices, and the "fleet" command that connects to a broker with a user
 * and a password file and, with --once, prints that table. Rigs in the command tests are real
 * TMqttClient instances retaining their state, so the command sees what any late subscriber would.
 * The command must exit with success only while no rig is offline, fail when the broker refuses
 * the sign-in, and refuse bad arguments with ceBadArguments.
 */
#include "net/MqttFleet.h"

#include "BrokerTest.h"
#include "cli/CliCommands.h"
#include "net/MqttClient.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Retained state payloads for two devices; the pump has a null flow and no alarms, which the table
// shows as "-" and an empty last column.
const QByteArray Controller = R"({"serial":"432389","port":"COM6","name":"MFC-A","state":"Segment","setpoint":50,
    "flow":24.5,"unit":"ml/min","alarms":["deviation"]})";
const QByteArray Pump = R"({"serial":"2020465","port":"COM8","name":"Pump","state":"Ready","setpoint":0,"flow":null,
    "unit":"ul/min","alarms":[]})";

// Take returns true only for the topics it keeps, under the tarvo prefix: a rig's status, a
// device's state and a rig's alarms; readings and other prefixes give false.
TEST(MqttFleet, TableOfRigsAndDevices)
{
    TMqttFleet fleet;
    EXPECT_TRUE(fleet.Take(QStringLiteral("tarvo/rig-b/status"), "offline"));
    EXPECT_TRUE(fleet.Take(QStringLiteral("tarvo/rig-a/status"), "online"));
    EXPECT_TRUE(fleet.Take(QStringLiteral("tarvo/rig-a/432389/state"), Controller));
    EXPECT_TRUE(fleet.Take(QStringLiteral("tarvo/rig-a/2020465/state"), Pump));
    EXPECT_TRUE(fleet.Take(QStringLiteral("tarvo/rig-a/alarms"), R"([{"kind":"write","serial":"","text":"x"}])"));
    EXPECT_FALSE(fleet.Take(QStringLiteral("tarvo/rig-a/432389/reading"), "{}"));
    EXPECT_FALSE(fleet.Take(QStringLiteral("other/rig-a/status"), "online"));
    // Rows come sorted by rig, rig-a before rig-b though b arrived first; a rig's alarms row with
    // "-" in every device column comes before its devices, which follow by serial as text,
    // "2020465" before "432389". Setpoint gets one decimal and flow three, so 50 and 24.5 show as
    // 50.0 and 24.500, and an offline rig is written OFFLINE.
    const QStringList lines = fleet.Table().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << fleet.Table().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("RIG")));
    EXPECT_EQ(lines[1].simplified(), QStringLiteral("rig-a online - - - - - - - write"));
    EXPECT_EQ(lines[2].simplified(), QStringLiteral("rig-a online 2020465 COM8 Pump Ready 0.0 - ul/min"));
    EXPECT_EQ(lines[3].simplified(), QStringLiteral("rig-a online 432389 COM6 MFC-A Segment 50.0 24.500 ml/min deviation"));
    EXPECT_EQ(lines[4].simplified(), QStringLiteral("rig-b OFFLINE - - - - - - -"));
    EXPECT_TRUE(fleet.AnyOffline());

    // A removed state takes its device out; a rig back online is no longer marked.
    fleet.Take(QStringLiteral("tarvo/rig-a/2020465/state"), "");
    fleet.Take(QStringLiteral("tarvo/rig-b/status"), "online");
    EXPECT_FALSE(fleet.Table().contains(QStringLiteral("2020465")));
    EXPECT_FALSE(fleet.AnyOffline());
}

class MqttFleetCommand : public BrokerTest {
protected:
    // Each rig gets its own queue folder named after it and is connected before it is returned, so
    // its status is already online on the broker.
    std::unique_ptr<TMqttClient> Rig(const QString& name)
    {
        auto client = std::make_unique<TMqttClient>(RigSettings(name), folder.FilePath(name));
        QString error;
        EXPECT_TRUE(client->Start(error));
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->Connected(); }, 15000));
        return client;
    }

    // Runs the fleet command in-process, as bob unless told otherwise, and appends what it wrote
    // to its error stream to the output, so failures show in the assertion messages.
    TCliExit Fleet(QString& output, const QString& user = QStringLiteral("bob"))
    {
        QString errors;
        QTextStream out(&output);
        QTextStream err(&errors);
        const TCliExit exit = RunCliCommand(
            {QStringLiteral("fleet"), QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker.Port()),
             QStringLiteral("--mqtt-user"), user, QStringLiteral("--mqtt-password-file"), broker.PasswordFile(user),
             QStringLiteral("--once")},
            out, err);
        // QTextStream buffers what is written, so both streams are flushed before their strings
        // are read.
        out.flush();
        err.flush();
        output += errors;
        return exit;
    }
};

TEST_F(MqttFleetCommand, OnceShowsEveryRigAndFailsWhileOneIsOffline)
{
    auto one = Rig(QStringLiteral("lab-rig-1"));
    one->Retain(one->Topics().State(QStringLiteral("432389")), Controller);
    auto two = Rig(QStringLiteral("lab-rig-2"));
    // Gives the retained state time to reach the broker before the command reads it.
    QTest::qWait(300);

    QString output;
    EXPECT_EQ(Fleet(output), ceSuccess) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("432389"))) << output.toStdString();
    // Both rigs must show online, each counted once.
    EXPECT_EQ(output.count(QStringLiteral(" online ")), 2) << output.toStdString();

    // Closing lab-rig-2 publishes its offline status; the command must then fail while still
    // listing the rig as OFFLINE.
    two->Close();
    output.clear();
    EXPECT_EQ(Fleet(output), ceFailure) << output.toStdString();
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("lab-rig-2 +OFFLINE")))) << output.toStdString();
}

// A password file holding the wrong password: the broker refuses the sign-in, the command fails
// and its error stream says "refused".
TEST_F(MqttFleetCommand, RefusedCredentialsFail)
{
    QString output;
    QString errors;
    QTextStream out(&output);
    QTextStream err(&errors);
    const QString wrong = folder.FilePath(QStringLiteral("wrong"));
    QFile file(wrong);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not-the-password\n");
    file.close();
    EXPECT_EQ(RunCliCommand({QStringLiteral("fleet"), QStringLiteral("--mqtt"),
                             QStringLiteral("127.0.0.1:%1").arg(broker.Port()), QStringLiteral("--mqtt-user"),
                             QStringLiteral("bob"), QStringLiteral("--mqtt-password-file"), wrong, QStringLiteral("--once")},
                            out, err),
              ceFailure);
    err.flush();
    EXPECT_TRUE(errors.contains(QStringLiteral("refused"))) << errors.toStdString();
}

// Each list lacks --mqtt or its value, has port 0, an unknown flag, a password file that does not
// exist with or without a user, a user without --mqtt, or --mqtt-commands, which fleet refuses;
// every one must give ceBadArguments.
TEST(MqttFleetArguments, BadOnesAreRefused)
{
    const QList<QStringList> cases = {
        {QStringLiteral("fleet")},
        {QStringLiteral("fleet"), QStringLiteral("--once")},
        {QStringLiteral("fleet"), QStringLiteral("--mqtt")},
        {QStringLiteral("fleet"), QStringLiteral("--mqtt"), QStringLiteral("host:0")},
        {QStringLiteral("fleet"), QStringLiteral("--mqtt"), QStringLiteral("host"), QStringLiteral("--extra")},
        {QStringLiteral("fleet"), QStringLiteral("--mqtt"), QStringLiteral("host"), QStringLiteral("--mqtt-password-file"),
         QStringLiteral("/nonexistent")},
        {QStringLiteral("fleet"), QStringLiteral("--mqtt"), QStringLiteral("host"), QStringLiteral("--mqtt-user"),
         QStringLiteral("bob"), QStringLiteral("--mqtt-password-file"), QStringLiteral("/nonexistent")},
        {QStringLiteral("fleet"), QStringLiteral("--mqtt-user"), QStringLiteral("bob")},
        {QStringLiteral("fleet"), QStringLiteral("--mqtt"), QStringLiteral("host"), QStringLiteral("--mqtt-commands")},
    };
    for (const QStringList& arguments : cases) {
        QString output;
        QTextStream out(&output);
        // Both streams write into one string that is never checked; only the exit code counts.
        QTextStream err(&output);
        EXPECT_EQ(RunCliCommand(arguments, out, err), ceBadArguments) << arguments.join(' ').toStdString();
    }
}

} // namespace
