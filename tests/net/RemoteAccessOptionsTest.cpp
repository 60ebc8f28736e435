/*
 * Checks how remote-access settings are built from two sources: TakeRemoteAccessOptions removes
 * the options it knows from a command line and fills a TRemoteAccessSettings, and
 * RemoteAccessSettingsFrom turns preferences read from an ini file into the same settings. The
 * first test passes a full command line. The second passes a table of lines that must be refused
 * with an exact message. The third makes a round trip through WriteRemotePreferences and
 * ReadRemotePreferences. Each test starts from fresh settings and, where a file is needed, a
 * TempFolder.
 */
#include "net/RemoteAccess.h"
#include "net/RemotePreferences.h"
#include "support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(RemoteAccessOptionsTest, TakesItsOptionsAndLeavesTheRest)
{
    // The broker password is given as a file path, so the test writes a real file; the line break
    // written after it must not end up in Mqtt.Password.
    TempFolder folder;
    const QString password = folder.FilePath(QStringLiteral("password"));
    QFile file(password);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret\n");
    file.close();

    // The API and broker options are mixed with --sim before them and --verbose after them; the
    // parser does not own those two, so only they may be left, in their order.
    QStringList arguments{QStringLiteral("--sim"), QStringLiteral("--api"), QStringLiteral("0.0.0.0:8080"),
                          QStringLiteral("--api-commands"), QStringLiteral("--api-token-file"), QStringLiteral("tok"),
                          QStringLiteral("--mqtt"), QStringLiteral("broker:1884"), QStringLiteral("--mqtt-user"),
                          QStringLiteral("lab-rig-1"), QStringLiteral("--mqtt-password-file"), password,
                          QStringLiteral("--rig-name"), QStringLiteral("lab-rig-1"), QStringLiteral("--verbose")};
    TRemoteAccessSettings settings;
    QString error;
    // The list is edited in place; error is printed only if the call fails.
    ASSERT_TRUE(TakeRemoteAccessOptions(arguments, settings, error)) << error.toStdString();
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("--sim"), QStringLiteral("--verbose")}));
    EXPECT_TRUE(settings.ApiOn);
    EXPECT_EQ(settings.Api.Address, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(settings.Api.Port, 8080);
    EXPECT_TRUE(settings.Api.CommandsAllowed);
    EXPECT_EQ(settings.Api.TokenFile, QStringLiteral("tok"));
    // "broker:1884" is split the same way for the broker.
    EXPECT_EQ(settings.Mqtt.Host, QStringLiteral("broker"));
    EXPECT_EQ(settings.Mqtt.Port, 1884);
    EXPECT_EQ(settings.Mqtt.Password, QStringLiteral("secret"));
    // --api-commands turns on commands for the API only; the broker's stay off without
    // --mqtt-commands.
    EXPECT_FALSE(settings.Mqtt.CommandsAllowed);
    EXPECT_EQ(settings.Mqtt.RigName, QStringLiteral("lab-rig-1"));
}

TEST(RemoteAccessOptionsTest, RefusesWhatCannotBeMeant)
{
    // Each case pairs a command line with the exact error text: a missing value, a port that is
    // not a number, an API or broker option without --api or --mqtt, and a TLS key without its
    // certificate.
    const struct {
        QStringList Arguments;
        QString Error;
    } cases[] = {
        {{QStringLiteral("--api")}, QStringLiteral("--api needs a value")},
        {{QStringLiteral("--api"), QStringLiteral("http")}, QStringLiteral("\"http\" is not a port from 1 to 65535")},
        {{QStringLiteral("--api-commands")}, QStringLiteral("the API options need --api [ADDRESS:]PORT")},
        {{QStringLiteral("--api"), QStringLiteral("8080"), QStringLiteral("--tls-key"), QStringLiteral("key.pem")},
         QStringLiteral("--tls-cert and --tls-key go together")},
        {{QStringLiteral("--mqtt-commands")}, QStringLiteral("the broker options need --mqtt HOST[:PORT]")},
    };
    for (const auto& each : cases) {
        QStringList arguments = each.Arguments;
        TRemoteAccessSettings settings;
        QString error;
        // The joined arguments are printed on failure so the failing case can be told apart.
        EXPECT_FALSE(TakeRemoteAccessOptions(arguments, settings, error)) << each.Arguments.join(' ').toStdString();
        EXPECT_EQ(error, each.Error);
    }
    // Nothing asked: nothing on.
    QStringList none;
    TRemoteAccessSettings settings;
    QString error;
    // An empty list is accepted and leaves both the API and the broker off.
    EXPECT_TRUE(TakeRemoteAccessOptions(none, settings, error));
    EXPECT_FALSE(settings.ApiOn);
    EXPECT_TRUE(settings.Mqtt.Host.isEmpty());
}

TEST(RemoteAccessOptionsTest, PreferencesAreOffUntilSetAndReadBackAsTheyWereWritten)
{
    TempFolder folder;
    // Nothing has been written to this file yet, so the first read is of preferences never set,
    // and these must turn into settings with everything off.
    const QString file = folder.FilePath(QStringLiteral("tarvo/remote-access.ini"));
    TRemoteAccessSettings settings;
    QString error;
    ASSERT_TRUE(RemoteAccessSettingsFrom(ReadRemotePreferences(file), settings, error));
    EXPECT_FALSE(settings.ApiOn);
    EXPECT_TRUE(settings.Mqtt.Host.isEmpty());

    TRemotePreferences preferences;
    preferences.ApiOn = true;
    preferences.ApiListen = QStringLiteral("9090");
    preferences.ApiCommands = true;
    preferences.MqttBroker = QStringLiteral("broker");
    preferences.MqttUser = QStringLiteral("lab-rig-1");
    preferences.MqttCommands = true;
    ASSERT_TRUE(WriteRemotePreferences(preferences, file, error)) << error.toStdString();
    ASSERT_TRUE(RemoteAccessSettingsFrom(ReadRemotePreferences(file), settings, error)) << error.toStdString();
    EXPECT_TRUE(settings.ApiOn);
    EXPECT_EQ(settings.Api.Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.Api.Port, 9090);
    EXPECT_TRUE(settings.Api.CommandsAllowed);
    EXPECT_EQ(settings.Mqtt.Host, QStringLiteral("broker"));
    EXPECT_EQ(settings.Mqtt.User, QStringLiteral("lab-rig-1"));
    EXPECT_TRUE(settings.Mqtt.CommandsAllowed);
}
