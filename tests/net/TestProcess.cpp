/*
 * Starts a child program through posix_spawnp with its standard output and error joined into one
 * pipe, and reads that pipe from the parent. Running, Signal and Wait share pid, status and the
 * ended flag, so once one of them has reaped the child none of them acts on that pid again.
 * ReadLine and ReadRest share the buffered bytes, so a partial line left by one is returned by the
 * next.
 */
#include "TestProcess.h"

#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

TestProcess::~TestProcess()
{
    // A child still running at destruction is killed and reaped, so no test leaves a process
    // behind.
    if (pid > 0 && Running()) {
        Signal(SIGKILL);
        Wait(5000);
    }
    if (output >= 0)
        close(output);
}

bool TestProcess::Start(const QString& program, const QStringList& arguments, QString& error)
{
    int pipe[2];
    // Both ends are close-on-exec; the dup2 copies the child makes onto standard output and error
    // do not carry that flag, so only those two survive exec.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    std::vector<QByteArray> texts{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The write end is closed here, or read would never see end of file after the child exits.
    close(pipe[1]);
    output = pipe[0];
    // On failure the read end is still kept in output, so the destructor closes it.
    if (rc != 0) {
        error = QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(strerror(rc)));
        pid = -1;
        return false;
    }
    return true;
}

bool TestProcess::Running()
{
    if (pid <= 0 || ended)
        return false;
    // ended latches, so the pid is never waited on or signalled again after reaping.
    if (waitpid(pid, &status, WNOHANG) == pid)
        ended = true;
    return !ended;
}

QByteArray TestProcess::ReadLine(int timeoutMS)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const qsizetype end = buffered.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = buffered.left(end);
            buffered.remove(0, end + 1);
            return line;
        }
        // The time left is recomputed each round; a timeout and the end of output both give an
        // empty line, and a partial line stays buffered.
        const int left = timeoutMS - int(timer.elapsed());
        pollfd wait{output, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, left) <= 0)
            return {};
        char chunk[4096];
        const ssize_t got = read(output, chunk, sizeof chunk);
        if (got <= 0)
            return {};
        buffered.append(chunk, got);
    }
}

QByteArray TestProcess::ReadRest()
{
    char chunk[4096];
    pollfd wait{output, POLLIN, 0};
    while (output >= 0 && poll(&wait, 1, 0) > 0) {
        const ssize_t got = read(output, chunk, sizeof chunk);
        if (got <= 0)
            break;
        buffered.append(chunk, got);
    }
    return std::exchange(buffered, QByteArray());
}

void TestProcess::Signal(int signalNumber)
{
    if (pid > 0 && !ended)
        kill(pid, signalNumber);
}

int TestProcess::Wait(int timeoutMS)
{
    QElapsedTimer timer;
    timer.start();
    while (Running()) {
        // Past the limit the child is killed and reaped with a blocking waitpid.
        if (timer.elapsed() > timeoutMS) {
            Signal(SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
            return -1;
        }
        usleep(10000);
    }
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
