#include "sim/VirtualPump.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs as a user who may not open the serial devices: one outside the group
// that owns them. The tests run as root, which may open anything, so the
// command runs as "nobody" (setpriv); the pump's line is made a device of the
// group dialout, as serial ports are.
TEST(PortPermission, AUserOutsideTheDeviceGroupIsToldSoNotThatThePortIsInUse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run the command as another user";
    const struct group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);

    TempFolder folder;
    VirtualPump pump;
    ASSERT_TRUE(pump.Start() && pump.Register(QStringLiteral("COM6")));
    const QByteArray device = QFile::encodeName(pump.DevicePath());
    ASSERT_EQ(::chown(device.constData(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(device.constData(), 0660), 0);

    // The other user reaches the port folder and writes its own locks.
    const QString runtime = folder.FilePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/tarvo/locks")));
    for (const QString& path : {folder.Path(), folder.FilePath(QStringLiteral("ports")), runtime,
                                runtime + QStringLiteral("/tarvo"), runtime + QStringLiteral("/tarvo/locks")})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0) << path.toStdString();

    QProcess cli;
    StartAsNobody(cli, QStringLiteral(TARVO_CLI), {QStringLiteral("status"), QStringLiteral("COM6")}, runtime);
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QString said = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_EQ(said.trimmed(), QStringLiteral("Port COM6: permission denied (the user must be in the group dialout)"));
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(pump.ReceivedLines().isEmpty());
}

} // namespace
