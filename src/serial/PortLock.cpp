/*
 * Decides where a port's lock file lives and why a port cannot be taken, and TPortLock wraps a
 * TProcessLock on that file. Acquire first asks PortPermissionProblem, then makes the lock folder,
 * then tries the lock. When the lock fails, it tells an unwritable lock folder apart from a port
 * held by another process. PortLockFilePath names the file after the device the port name resolves
 * to.
 */
#include "serial/PortLock.h"

#include "serial/PortFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#endif

namespace {

#ifdef Q_OS_UNIX
// The name of the group that owns `device`; serial ports belong to dialout.
QString DeviceGroup(const QByteArray& device)
{
    // The group falls back to dialout when the device cannot be stat'ed or its group id has no
    // entry.
    struct stat info {};
    if (::stat(device.constData(), &info) != 0)
        return QStringLiteral("dialout");
    // getgrgid_r writes the entry's strings into this buffer. An entry too large for 4096 bytes
    // makes the call fail, which also falls back to dialout.
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QStringLiteral("dialout");
    return QString::fromLocal8Bit(found->gr_name);
}
#endif

} // namespace

QString PortPermissionProblem(const QString& port)
{
#ifdef Q_OS_UNIX
    const QByteArray device = QFile::encodeName(ResolvePortName(port));
    // Only a lack of permission gives an answer. Success, a missing device or any other error
    // gives an empty string and leaves the failure to the port's opening. errno is read only when
    // access has failed.
    if (::access(device.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return QString();
    return QStringLiteral("Port %1: permission denied (the user must be in the group %2)").arg(port, DeviceGroup(device));
#else
    Q_UNUSED(port);
    return QString();
#endif
}

QString PortLockFolderPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = runtime.isEmpty() ? QDir::tempPath() : runtime;
    return QDir(base).filePath(QStringLiteral("tarvo/locks"));
}

QString PortLockFilePath(const QString& port)
{
    QString device = ResolvePortName(port);
    const QFileInfo info(device);
    // A name that leads through a link becomes the device it points at, so two names of one device
    // share a lock. A device that does not exist keeps its resolved name.
    if (info.exists())
        device = info.canonicalFilePath();
    // This test comes before the replacement below, which turns the slashes into underscores.
    const bool pseudoTerminal = device.startsWith(QLatin1String("/dev/pts/"));
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    // Every character outside letters, digits, underscore, dot and dash becomes '_', so /dev/pts/3
    // becomes _dev_pts_3 and the file sits directly in the folder.
    device.replace(unsafe, QStringLiteral("_"));
    if (pseudoTerminal)
        return QDir(PortLockFolderPath()).filePath(device + QStringLiteral(".lock"));
    // Named as ours among the other programs' locks there.
    return QDir(QString::fromLatin1(SharedPortLockFolder)).filePath(QStringLiteral("tarvo") + device + QStringLiteral(".lock"));
}

bool TPortLock::Acquire(const QString& port, QString& refusal)
{
    // Told apart from a port in use: only the system's administrator can help.
    refusal = PortPermissionProblem(port);
    if (!refusal.isEmpty())
        return false;
    const QString lockFile = PortLockFilePath(port);
    const QString folder = QFileInfo(lockFile).path();
    // mkpath's result is not checked; a folder that could not be made shows up as a lock that
    // fails below.
    QDir().mkpath(folder);
    qint64 holder = 0;
    if (lock.Acquire(lockFile, holder))
        return true;
    // When no holder was reported and the folder cannot be written, the refusal names the folder
    // instead of a process.
    if (holder == 0 && !QFileInfo(folder).isWritable()) {
        refusal = QStringLiteral("Port %1: permission denied for its lock file in %2").arg(port, folder);
        return false;
    }
    refusal = QStringLiteral("Port %1 is in use by Tarvo (process %2).")
                  .arg(port, holder != 0 ? QString::number(holder) : QStringLiteral("unknown"));
    return false;
}

void TPortLock::Release()
{
    lock.Release();
}

bool TPortLock::IsHeld() const
{
    return lock.IsHeld();
}
