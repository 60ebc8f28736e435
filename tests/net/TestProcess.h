#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A child program for the broker tests, started with posix_spawn rather than
// QProcess: QProcess forks in a way that leaves the thread sanitizer blind to
// the starting thread's locks from then on, and these tests share locks
// between the main thread and the MQTT client's threads. Its standard output
// (and error) can be read line by line.
class TestProcess {
public:
    TestProcess() = default;
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // False with the reason when the program cannot be started.
    bool Start(const QString& program, const QStringList& arguments, QString& error);
    bool Running();
    // A line of its output without its line end; empty after `timeoutMS`
    // or at its end.
    QByteArray ReadLine(int timeoutMS);
    // Everything it printed that has not been read, once it has ended.
    QByteArray ReadRest();
    void Signal(int signalNumber);
    // Waits for its end; its exit code, or -1 when it did not end in time
    // (it is then killed) or ended by a signal.
    int Wait(int timeoutMS);

private:
    pid_t pid = -1;
    int output = -1;
    QByteArray buffered;
    int status = 0;
    bool ended = false;
};
