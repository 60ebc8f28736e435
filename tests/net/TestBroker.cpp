/*
 * Runs a private mosquitto broker for tests. The first Start picks a free loopback port and
 * creates a password file for the four users with mosquitto_passwd. It also writes a configuration
 * made from the example in docs/mqtt, rewritten to this port, the password file, the access list
 * and the temporary folder. Open access removes the password and access list lines and lets
 * anonymous clients in. Every Start launches mosquitto on that configuration and polls the port
 * until it accepts a connection or the process exits. Stop sends SIGTERM and waits, and the
 * destructor calls it.
 */
#include "TestBroker.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

const QString Docs = QStringLiteral(TARVO_SOURCE_DIR "/docs/mqtt/");
const QStringList Users = {QStringLiteral("lab-rig-1"), QStringLiteral("lab-rig-2"), QStringLiteral("alice"),
                           QStringLiteral("bob")};
constexpr int ListenTimeoutMS = 10000;

// Port 0 makes the system choose; the port is freed when the server goes out of scope. If listen
// fails, serverPort gives 0.
quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

QString MosquittoPath()
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    // /usr/sbin is searched only when mosquitto is not found on PATH.
    return path.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")})
                          : path;
}

bool MosquittoInstalled()
{
    return !MosquittoPath().isEmpty();
}

TestBroker::TestBroker(TAccess access)
    : access(access)
{
}

TestBroker::~TestBroker()
{
    Stop();
}

QString TestBroker::PasswordFile(const QString& user) const
{
    const QString path = folder.filePath(user + QStringLiteral(".password"));
    // Writes the file afresh on each call, the password followed by a newline, and returns its
    // path.
    WriteFile(path, Password(user).toUtf8() + "\n");
    return path;
}

bool TestBroker::Start(QString& error)
{
    // Setup runs only on the first Start; a later Start reuses the port, password file and
    // configuration.
    if (port == 0) {
        port = FreePort();
        const QString passwords = folder.filePath(QStringLiteral("passwd"));
        for (const QString& user : Users) {
            TestProcess passwd;
            QStringList arguments{QStringLiteral("-b"), passwords, user, Password(user)};
            // -c creates a new file, so only the first user gets it; the others are added to that
            // file.
            if (user == Users.first())
                arguments.prepend(QStringLiteral("-c"));
            if (!passwd.Start(QStringLiteral("mosquitto_passwd"), arguments, error))
                return false;
            if (passwd.Wait(10000) != 0) {
                error = QStringLiteral("mosquitto_passwd failed: ") + QString::fromUtf8(passwd.ReadRest());
                return false;
            }
        }
        // The example configuration, with this test's port and folders.
        QString conf = QString::fromUtf8(ReadFile(Docs + QStringLiteral("mosquitto.conf")));
        // Only a line that is exactly listener 1883 is rewritten, to the chosen port on loopback.
        conf.replace(QRegularExpression(QStringLiteral("(?m)^listener 1883$")),
                     QStringLiteral("listener %1 127.0.0.1").arg(port));
        conf.replace(QStringLiteral("/etc/mosquitto/passwd"), passwords);
        conf.replace(QStringLiteral("/etc/mosquitto/tarvo.acl"), Docs + QStringLiteral("tarvo.acl"));
        conf.replace(QStringLiteral("/var/lib/mosquitto/"), folder.path() + QLatin1Char('/'));
        if (access == TAccess::Open) {
            conf.remove(QRegularExpression(QStringLiteral("(?m)^(password_file|acl_file) .*$")));
            conf.replace(QStringLiteral("allow_anonymous false"), QStringLiteral("allow_anonymous true"));
        }
        // Started as root, mosquitto would become the user "mosquitto", who
        // cannot read this test's folder.
        if (geteuid() == 0)
            conf += QStringLiteral("user root\n");
        if (!WriteFile(folder.filePath(QStringLiteral("mosquitto.conf")), conf.toUtf8())) {
            error = QStringLiteral("cannot write the broker's configuration");
            return false;
        }
    }
    process = std::make_unique<TestProcess>();
    if (!process->Start(MosquittoPath(), {QStringLiteral("-c"), folder.filePath(QStringLiteral("mosquitto.conf"))}, error))
        return false;
    // waited counts only the 50 ms sleeps, so the 10000 limit allows 200 probes. Each probe may
    // wait up to 200 ms more, so the real wait can reach about 50 s.
    for (int waited = 0; waited < ListenTimeoutMS; waited += 50) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return true;
        // A broker that has exited ends the polling at once, and its output goes into the error.
        if (!process->Running())
            break;
        QThread::msleep(50);
    }
    error = QStringLiteral("mosquitto does not listen on port %1: %2").arg(port).arg(QString::fromUtf8(process->ReadRest()));
    return false;
}

void TestBroker::Stop()
{
    // Nothing to do when the broker was never started or has already exited.
    if (!process || !process->Running())
        return;
    process->Signal(SIGTERM);
    process->Wait(10000);
}
