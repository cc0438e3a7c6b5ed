/*
 * Starts real programs such as head, sh and sleep through ChildProcess and checks what it reports
 * of them. Output and exit status are read after wait(), since until then the child may still be
 * writing or running.
 */
#include "platform/services/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <pthread.h>

namespace {

using iplug::ChildProcess;

TEST(ChildProcess, CollectsAllItsOutputPastThePipesBuffer)
{
    ChildProcess child;
    // A Linux pipe holds 65536 bytes by default, so head blocks part way unless its output is read
    // while it runs.
    ASSERT_TRUE(child.start({"head", "-c", "300000", "/dev/zero"}, true));
    EXPECT_TRUE(child.wait());
    EXPECT_EQ(child.exitStatus(), 0);
    EXPECT_EQ(child.output(), std::string(300000, '\0'));
}

TEST(ChildProcess, ReportsItsExitStatus)
{
    for (int code : {0, 1, 3, 255}) {
        ChildProcess child;
        ASSERT_TRUE(child.start({"sh", "-c", "exit " + std::to_string(code)}));
        EXPECT_TRUE(child.wait());
        EXPECT_EQ(child.exitStatus(), code);
    }
    ChildProcess missing;
    EXPECT_FALSE(missing.start({"morvax-no-such-program"}));
    EXPECT_FALSE(missing.start({}));
}

TEST(ChildProcess, CanBeEndedWhenTheCallerBlocksSignals)
{
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A child takes over the signal mask of the thread that starts it, so the block is in place
    // before start() and is undone straight after.
    pthread_sigmask(SIG_BLOCK, &term, &previous);
    ChildProcess child;
    ASSERT_TRUE(child.start({"sleep", "30"}));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_FALSE(child.wait({}, 0));
    child.terminate();
    EXPECT_TRUE(child.wait({}, 10000)) << "the helper inherited the blocked signal";
    EXPECT_EQ(child.exitStatus(), -1) << "ended by the signal";
}

TEST(ChildProcess, InheritsOnlyItsStandardDescriptors)
{
    // Not close-on-exec, as hosts leave them; high, above what ls opens itself.
    int opened = open("/dev/null", O_RDONLY);
    int hostFile = dup2(opened, 57);
    close(opened);
    ASSERT_EQ(hostFile, 57);
    ChildProcess child;
    ASSERT_TRUE(child.start({"sh", "-c", "ls /proc/self/fd"}, true));
    EXPECT_TRUE(child.wait());
    close(hostFile);
    // ls writes one name per line into a pipe, so an inherited descriptor would show as "57" and a
    // newline.
    EXPECT_EQ(child.output().find(std::to_string(hostFile) + "\n"), std::string::npos) << child.output();
}

} // namespace
