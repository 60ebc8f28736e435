#include "base/ProcessLock.h"

#include <QFileInfo>
#include <QLockFile>

TProcessLock::TProcessLock() = default;

TProcessLock::~TProcessLock() = default; // the lock file's destructor unlocks
TProcessLock::TProcessLock(TProcessLock&&) noexcept = default;
TProcessLock& TProcessLock::operator=(TProcessLock&&) noexcept = default;

bool TProcessLock::Acquire(const QString& lockFilePath, qint64& holder)
{
    Release();
    auto candidate = std::make_unique<QLockFile>(lockFilePath);
    // Only a holder that has gone counts as stale, however old its lock.
    candidate->setStaleLockTime(0);
    if (candidate->tryLock(0)) {
        file = std::move(candidate);
        return true;
    }
    QString host;
    QString application;
    if (!candidate->getLockInfo(&holder, &host, &application))
        holder = 0;
    return false;
}

void TProcessLock::Release()
{
    file.reset();
}

bool TProcessLock::IsHeld() const
{
    return file && file->isLocked();
}

qint64 ProcessLockHolder(const QString& lockFilePath)
{
    if (!QFileInfo::exists(lockFilePath))
        return 0;
    // Taken and let go at once when its holder has gone.
    TProcessLock probe;
    qint64 holder = 0;
    return probe.Acquire(lockFilePath, holder) ? 0 : holder;
}

QString WriterLockFilePath(const QString& fileName)
{
    return fileName + QStringLiteral(".lock");
}
