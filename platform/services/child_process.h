#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace iplug {

// A helper program run from an argument vector (found on PATH, never
// through a shell), with stdin and stderr on /dev/null and, on request, its
// stdout collected. The UI thread waits for it by polling, pumping its own
// events in between, so the editor keeps repainting. A child still running
// when its object dies is reaped at a later start, never waited for.
class ChildProcess {
public:
    // Called while waiting; false stops the wait (the editor is closing).
    using Pump = std::function<bool()>;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be started (not found, not runnable).
    bool start(const std::vector<std::string>& argv, bool captureOutput = false);
    // Waits until the child ends, calling pump about every 20 ms. With a
    // limit (in ms, >= 0), or when pump says so, it gives up and returns
    // false; the child runs on.
    bool wait(const Pump& pump = {}, int limitMs = -1);
    bool running() const { return pid > 0; }
    // Asks a running child to end (SIGTERM); it is reaped later.
    void terminate();
    // The exit code once ended; -1 when a signal ended it.
    int exitStatus() const { return status; }
    const std::string& output() const { return collected; }

private:
    bool reap();
    void readOutput();
    void closeOutput();

    pid_t pid = -1;
    int outFd = -1;
    int status = -1;
    std::string collected;
};

} // namespace iplug
