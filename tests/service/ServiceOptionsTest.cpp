/*
 * Checks that ParseServiceArguments fills each option from one argument list, names the rig after
 * the host when no name is given, and resets earlier values when the same options object is parsed
 * again.
 */
#include "service/ServiceOptions.h"

#include <QSysInfo>

#include <gtest/gtest.h>

namespace {

TEST(ServiceOptions, EveryOptionIsTakenAndTheRigIsNamedAfterTheHostByDefault)
{
    TServiceOptions options;
    QString error;
    // The flags --search and --resume sit between options that take values, yet each value must
    // still land in its own field.
    ASSERT_TRUE(ParseServiceArguments({QStringLiteral("--state"), QStringLiteral("rig.json"), QStringLiteral("--search"),
                                       QStringLiteral("--data-dir"), QStringLiteral("/var/lib/tarvo"),
                                       QStringLiteral("--log"), QStringLiteral("night"), QStringLiteral("--resume")},
                                      options, error))
        << error.toStdString();
    EXPECT_EQ(options.StateFile, QStringLiteral("rig.json"));
    EXPECT_TRUE(options.Search);
    EXPECT_EQ(options.DataDir, QStringLiteral("/var/lib/tarvo"));
    EXPECT_EQ(options.LogName, QStringLiteral("night"));
    EXPECT_TRUE(options.Resume);
    EXPECT_FALSE(options.Help);
    // No --rig-name was passed, so the machine's host name is expected.
    EXPECT_EQ(options.RigName, QSysInfo::machineHostName());

    // The same options object is reused, so this parse shows whether values from the first parse
    // survive.
    ASSERT_TRUE(ParseServiceArguments({QStringLiteral("--rig-name"), QStringLiteral("bench-2")}, options, error));
    EXPECT_EQ(options.RigName, QStringLiteral("bench-2"));
    EXPECT_EQ(options.LogName, QStringLiteral("log")) << "the name the window proposes";
    EXPECT_TRUE(options.StateFile.isEmpty()) << "nothing carried over from the parse before";
}

} // namespace
