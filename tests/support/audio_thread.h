#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own that runs one job at a time when asked and reports
// when it is done, so that a test can play the host's audio thread in
// steps while its own thread plays the editor's: everything the job did has
// happened before run returns.
class AudioThread {
public:
    AudioThread() : worker([this] { serve(); }) {}
    ~AudioThread()
    {
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        worker.join();
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Runs the job there and waits for it.
    void run(std::function<void()> job)
    {
        start(std::move(job));
        wait();
    }
    // Starts the job there without waiting; wait() waits for it.
    void start(std::function<void()> job)
    {
        {
            const std::lock_guard lock(mutex);
            pending = std::move(job);
        }
        wake.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return !pending && !busy; });
    }

private:
    void serve()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || bool(pending); });
            if (quit)
                return;
            std::function<void()> job = std::move(pending);
            pending = nullptr;
            busy = true;
            lock.unlock();
            job();
            lock.lock();
            busy = false;
            wake.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> pending;
    bool busy = false;
    bool quit = false;
    std::thread worker;
};

// A gate one thread waits at until another opens it.
class Gate {
public:
    void open()
    {
        {
            const std::lock_guard lock(mutex);
            isOpen = true;
        }
        changed.notify_all();
    }
    void waitOpen()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return isOpen; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false;
};
