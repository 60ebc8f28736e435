#pragma once

#include "TestBroker.h"
#include "net/MqttTopics.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// A test with the broker running (skipped where mosquitto is not installed)
// and a throwaway folder for the rigs' queues.
class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MosquittoInstalled())
            GTEST_SKIP() << "mosquitto is not installed";
        QString error;
        ASSERT_TRUE(broker.Start(error)) << error.toStdString();
    }

    // A rig signing in with its name as user name, as the access list wants.
    TMqttSettings RigSettings(const QString& rig) const
    {
        TMqttSettings settings;
        settings.Host = QStringLiteral("127.0.0.1");
        settings.Port = broker.Port();
        settings.User = rig;
        settings.Password = TestBroker::Password(rig);
        settings.RigName = rig;
        return settings;
    }

    TestBroker broker;
    TempFolder folder;
};
