#pragma once

#include "TestProcess.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Debian's mosquitto on a free loopback port, set up from the example
// configuration and access list in docs/mqtt (password file, access list,
// persistence on), with the example's users and the password "secret-<user>".
// Stop and Start again keep the port and the persisted sessions.
class TestBroker {
public:
    // Open: the example without its password file and access list, anyone
    // signs in (the fleet benchmark's rigs).
    enum class TAccess { Example, Open };
    explicit TestBroker(TAccess access = TAccess::Example);
    ~TestBroker();

    // False with the broker's output when it does not start listening.
    bool Start(QString& error);
    // A clean stop (SIGTERM): the broker saves its sessions first.
    void Stop();

    quint16 Port() const { return port; }
    QString Folder() const { return folder.path(); }
    static QString Password(const QString& user) { return QStringLiteral("secret-") + user; }
    // A file holding the user's password, as the rig reads it.
    QString PasswordFile(const QString& user) const;

private:
    TAccess access;
    QTemporaryDir folder;
    std::unique_ptr<TestProcess> process;
    quint16 port = 0;
};

// Whether mosquitto is installed (the tests skip otherwise).
bool MosquittoInstalled();
