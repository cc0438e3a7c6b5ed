#include "platform/services/child_process.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace iplug {

namespace {

// Children given up on (an opener that runs the browser in the foreground):
// reaped without blocking whenever another child starts.
std::mutex leftoversMutex;
std::vector<pid_t> leftovers;

void reapLeftovers()
{
    std::lock_guard<std::mutex> lock(leftoversMutex);
    std::erase_if(leftovers, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
}

void leaveBehind(pid_t p)
{
    std::lock_guard<std::mutex> lock(leftoversMutex);
    leftovers.push_back(p);
}

constexpr int kPollMs = 20;

} // namespace

ChildProcess::~ChildProcess()
{
    closeOutput();
    if (pid > 0 && !reap())
        leaveBehind(pid);
}

bool ChildProcess::start(const std::vector<std::string>& argv, bool captureOutput)
{
    reapLeftovers();
    if (argv.empty() || pid > 0)
        return false;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (captureOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // The host's own descriptors (its audio device, sockets, files) stay
    // out of the helper and of the browser it may start.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The host's UI thread may block signals or ignore some (SIGPIPE): the
    // helper starts with none blocked and the usual dispositions, so that
    // it can be ended and behaves as it does from a terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&reset, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    int err = posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (captureOutput) {
        close(pipeFds[1]);
        if (err != 0)
            close(pipeFds[0]);
    }
    if (err != 0)
        return false;
    pid = child;
    status = -1;
    collected.clear();
    if (captureOutput) {
        outFd = pipeFds[0];
        fcntl(outFd, F_SETFL, fcntl(outFd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

bool ChildProcess::wait(const Pump& pump, int limitMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (pid > 0) {
        if (outFd >= 0) {
            pollfd p{outFd, POLLIN, 0};
            poll(&p, 1, kPollMs);
            readOutput();
        } else {
            usleep(kPollMs * 1000);
        }
        if (reap())
            break;
        if (limitMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        if (pump && !pump())
            return false;
    }
    readOutput();
    closeOutput();
    return true;
}

void ChildProcess::terminate()
{
    if (pid > 0)
        kill(pid, SIGTERM);
}

bool ChildProcess::reap()
{
    int raw = 0;
    pid_t r = waitpid(pid, &raw, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR))
        return false;
    if (r < 0)
        status = 0; // reaped elsewhere (SIGCHLD ignored by the host): its outcome is unknown
    else
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    pid = -1;
    return true;
}

void ChildProcess::readOutput()
{
    if (outFd < 0)
        return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(outFd, buffer, sizeof buffer);
        if (n > 0)
            collected.append(buffer, size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n == 0)
            return closeOutput(); // the child closed its end: no busy polling on a hung-up pipe
        else
            return;
    }
}

void ChildProcess::closeOutput()
{
    if (outFd >= 0)
        close(outFd);
    outFd = -1;
}

} // namespace iplug
