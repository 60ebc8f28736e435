#pragma once

#include "base/ProcessLock.h"

#include <QString>

// One owner per port. Whoever uses a port for longer than one exchange (a
// device's worker thread, the device search, a maintenance tool, the
// command-line companion) holds its lock, so no other user can slip commands
// in between. The lock is a file per port device: a real serial line's in
// the machine's lock folder, where every user's programs see it (a service
// and an operator's window are two users); a pseudo-terminal's, which a
// virtual instrument of one user serves, in that user's runtime folder. It
// goes when its holder releases it or exits, and a lock whose process is gone
// is taken over.
class TPortLock {
public:
    // Takes `port` for this object. False when another user holds it, with
    // `refusal` saying who ("Port COM6 is in use by Tarvo (process 4711)."),
    // or when this user may not open the port or write its lock (the
    // permission problem).
    bool Acquire(const QString& port, QString& refusal);
    void Release();
    bool IsHeld() const;

private:
    TProcessLock lock;
};

// Why this user may not open `port` for reading and writing ("Port COM6:
// permission denied (the user must be in the group dialout)"); empty when it
// may, or when the port does not exist.
QString PortPermissionProblem(const QString& port);

// The folder of the pseudo-terminals' lock files: tarvo/locks in
// $XDG_RUNTIME_DIR, else in the system's temporary folder.
QString PortLockFolderPath();
// The folder of the real serial lines' lock files, shared by every user.
inline constexpr char SharedPortLockFolder[] = "/run/lock";
// The lock file of a port: named after the device the port name leads to, so
// two names of one device share a lock; in SharedPortLockFolder unless the
// device is a pseudo-terminal.
QString PortLockFilePath(const QString& port);
