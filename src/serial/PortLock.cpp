#include "serial/PortLock.h"

#include "serial/PortFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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
    if (info.exists())
        device = info.canonicalFilePath();
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    device.replace(unsafe, QStringLiteral("_"));
    return QDir(PortLockFolderPath()).filePath(device + QStringLiteral(".lock"));
}

bool TPortLock::Acquire(const QString& port, QString& refusal)
{
    QDir().mkpath(PortLockFolderPath());
    qint64 holder = 0;
    if (lock.Acquire(PortLockFilePath(port), holder))
        return true;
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
