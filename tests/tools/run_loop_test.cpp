// The headless host's run loop: timers fire as often as they fall due, in
// order of time, and may unregister themselves or others while they run;
// descriptor handlers are called when their descriptor is readable.
#include "host/run_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace vst3;

// The handlers live on the tests' stacks, so the counts are constants and release() deletes
// nothing. Each test declares its handlers before the loop, which is therefore destroyed first.
template <typename Interface>
class Counted : public Interface {
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

class Timer final : public Counted<ITimerHandler> {
public:
    Timer(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    // The name is logged before the hook runs, so a call that unregisters its own timer still
    // leaves its entry.
    void onTimer() override
    {
        log.push_back(name);
        if (then)
            then();
    }
    std::function<void()> then;

private:
    std::string name;
    // Shared by a test's timers, so that one list shows how their calls interleave.
    std::vector<std::string>& log;
};

class Reader final : public Counted<IEventHandler> {
public:
    void onFDIsSet(int fd) override
    {
        char byte = 0;
        // Takes one byte a call. On an empty pipe with its write end open this read would block,
        // so it relies on being called when there is data.
        if (read(fd, &byte, 1) == 1)
            got.push_back(byte);
    }
    std::string got;
};

TEST(RunLoop, TimersFireAsOftenAsTheyFallDueInOrderOfTime)
{
    std::vector<std::string> log;
    Timer fast("20", log), slow("50", log);
    host::RunLoop loop;
    ASSERT_EQ(loop.registerTimer(&fast, 20), kResultOk);
    ASSERT_EQ(loop.registerTimer(&slow, 50), kResultOk);
    EXPECT_NE(loop.registerTimer(&fast, 10), kResultOk) << "one registration per handler";
    EXPECT_NE(loop.registerTimer(nullptr, 10), kResultOk);
    loop.advance(19);
    EXPECT_TRUE(log.empty());
    // Time goes from 19 to 100: the fast timer falls due at 20, 40, 60, 80 and 100, the slow one
    // at 50 and 100, seven calls in all. The refused interval of 10 has left no trace.
    loop.advance(81);
    EXPECT_EQ(log, (std::vector<std::string>{"20", "20", "50", "20", "20", "20", "50"})) << "at a tie, in order of registration";
    EXPECT_EQ(loop.timerCalls(), 7);
    EXPECT_EQ(loop.unregisterTimer(&fast), kResultOk);
    EXPECT_NE(loop.unregisterTimer(&fast), kResultOk);
    loop.advance(50);
    EXPECT_EQ(log.back(), "50");
    EXPECT_EQ(loop.timerCount(), 1u);
}

TEST(RunLoop, ATimerMayUnregisterItselfAndOthersWhileItRuns)
{
    std::vector<std::string> log;
    Timer first("a", log), second("b", log);
    host::RunLoop loop;
    loop.registerTimer(&first, 10);
    loop.registerTimer(&second, 10);
    // Both timers fall due at 10 and the first registered goes first. It removes the second before
    // its turn at that same moment, so "b" is never logged.
    first.then = [&] {
        loop.unregisterTimer(&first);
        loop.unregisterTimer(&second);
    };
    loop.advance(100);
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(RunLoop, AHandlerIsCalledWhenItsDescriptorIsReadable)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Reader reader;
    host::RunLoop loop;
    ASSERT_EQ(loop.registerEventHandler(&reader, fds[0]), kResultOk);
    EXPECT_NE(loop.registerEventHandler(&reader, -1), kResultOk);
    // Advancing by 0 moves no timer on but still looks at the descriptors.
    loop.advance(0);
    EXPECT_EQ(reader.got, "") << "nothing to read";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.advance(0);
    EXPECT_EQ(reader.got, "x");
    ASSERT_EQ(loop.unregisterEventHandler(&reader), kResultOk);
    // This byte stays in the pipe, so the descriptor is readable during the run below and a
    // handler still registered would pick it up.
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    loop.run(1);
    EXPECT_EQ(reader.got, "x") << "no longer watched";
    EXPECT_EQ(loop.handlerCount(), 0u);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
