#pragma once

#include <QString>

#include <memory>

class QLockFile;

// A lock that one process holds at a time, as a lock file naming the holder's
// process id. It goes when its holder releases it or exits; a lock whose
// process has gone is taken over, however old. Two objects of one process are
// two holders: the second is refused too.
class TProcessLock {
public:
    TProcessLock();
    ~TProcessLock();
    TProcessLock(const TProcessLock&) = delete;
    TProcessLock& operator=(const TProcessLock&) = delete;
    TProcessLock(TProcessLock&&) noexcept;
    // Lets go of the lock it held first.
    TProcessLock& operator=(TProcessLock&&) noexcept;

    // Takes the lock file `lockFilePath` for this object, letting go of the
    // one it held. False when another holder has it, with its process id in
    // `holder` (0 when its lock file cannot be read).
    bool Acquire(const QString& lockFilePath, qint64& holder);
    void Release();
    bool IsHeld() const;

private:
    std::unique_ptr<QLockFile> file;
};

// The process holding the lock file `lockFilePath`; 0 when nobody does.
qint64 ProcessLockHolder(const QString& lockFilePath);

// The lock of a file that only one process may write at a time (a data log
// and its companions, a message file): "<file>.lock" beside it.
QString WriterLockFilePath(const QString& fileName);
