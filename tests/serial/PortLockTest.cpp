/*
 * Checks the per-port lock that keeps two users off one serial device. A second holder is refused,
 * with the first holder's process id, until the first releases it. Two names registered for one
 * device share a lock, and a lock file left by a finished process is taken over. Where the lock
 * file lives depends on whether the device is a real line or a pseudo-terminal.
 */
#include "serial/PortLock.h"

#include "serial/PortFolder.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

namespace {

// Ports named after a file of the test's own folder, so parallel tests never
// share a lock.
class PortLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates the file COM6 is registered to, so the port names a device that exists.
        QFile device(folder.FilePath(QStringLiteral("device")));
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        ASSERT_TRUE(RegisterVirtualPort(QStringLiteral("COM6"), device.fileName()));
    }

    TempFolder folder;
    // A refusal is this prefix, then the holder's process id, then ")."
    const QString refusalStart = QStringLiteral("Port COM6 is in use by Tarvo (process ");
};

TEST_F(PortLockTest, ASecondUserIsRefusedUntilTheFirstLetsGo)
{
    TPortLock first;
    TPortLock second;
    QString refusal;
    ASSERT_TRUE(first.Acquire(QStringLiteral("COM6"), refusal));
    EXPECT_FALSE(second.Acquire(QStringLiteral("COM6"), refusal));
    // Both locks belong to this process, so the id in the refusal is the test's own.
    EXPECT_EQ(refusal, refusalStart + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(")."));

    first.Release();
    EXPECT_TRUE(second.Acquire(QStringLiteral("COM6"), refusal));
    EXPECT_TRUE(second.IsHeld());
}

TEST_F(PortLockTest, TwoNamesOfOneDeviceShareTheLock)
{
    // COM16 is a second name for the file COM6 already points to, and the lock follows the device,
    // not the name.
    ASSERT_TRUE(RegisterVirtualPort(QStringLiteral("COM16"), folder.FilePath(QStringLiteral("device"))));
    TPortLock first;
    TPortLock second;
    QString refusal;
    ASSERT_TRUE(first.Acquire(QStringLiteral("COM6"), refusal));
    EXPECT_FALSE(second.Acquire(QStringLiteral("COM16"), refusal));
}

TEST_F(PortLockTest, TheLockOfAProcessThatHasGoneIsTakenOver)
{
    QProcess gone;
    // Runs a process to its end to get a process id that is no longer alive.
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(10000));
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(10000));
    QFile stale(PortLockFilePath(QStringLiteral("COM6")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // A lock file written as its holder would leave it, with process id, program name and host,
    // one per line.
    stale.write(QByteArray::number(pid) + "\ntarvo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();

    TPortLock lock;
    QString refusal;
    EXPECT_TRUE(lock.Acquire(QStringLiteral("COM6"), refusal)) << refusal.toStdString();
}

// A real serial line is the machine's: every user's programs must see its
// lock. A pseudo-terminal serves one user's virtual instrument.
TEST_F(PortLockTest, ARealLinesLockIsSharedByAllUsersAPseudoTerminalsIsTheUsers)
{
    int controller = -1;
    int terminal = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&controller, &terminal, name, nullptr, nullptr), 0);
    // COM7 points at the pseudo-terminal's device name, which openpty filled in.
    ASSERT_TRUE(RegisterVirtualPort(QStringLiteral("COM7"), QString::fromLocal8Bit(name)));

    EXPECT_EQ(QFileInfo(PortLockFilePath(QStringLiteral("COM6"))).path(), QLatin1String(SharedPortLockFolder))
        << "COM6 is a file of the test's folder, not a pseudo-terminal";
    EXPECT_EQ(QFileInfo(PortLockFilePath(QStringLiteral("COM7"))).path(), PortLockFolderPath());
    TPortLock real;
    QString refusal;
    EXPECT_TRUE(real.Acquire(QStringLiteral("COM6"), refusal)) << refusal.toStdString();
    EXPECT_TRUE(QFileInfo::exists(PortLockFilePath(QStringLiteral("COM6"))));
    ::close(terminal);
    ::close(controller);
}

} // namespace
