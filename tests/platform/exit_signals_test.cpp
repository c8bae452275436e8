#include "platform/exit_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>

namespace tarnis {
namespace {

constexpr int kExitSignals[] = {SIGTERM, SIGHUP, SIGINT};

bool readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

class ExitSignals : public ::testing::Test {
protected:
    // The handlers belong to the whole process: the cases that need a process whose
    // handlers are not installed yet, or that end it, run in a fresh one.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitSignals, EachSignalWaitsOnThePipeInTheOrderItCame) {
    const int fd = catchExitSignals();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(catchExitSignals(), fd);
    EXPECT_FALSE(readable(fd));
    for (const int signal : kExitSignals)
        ASSERT_EQ(raise(signal), 0);
    EXPECT_TRUE(readable(fd));
    for (const int signal : kExitSignals) {
        SCOPED_TRACE(exitSignalName(signal));
        EXPECT_EQ(takeExitSignal(), signal);
    }
    EXPECT_EQ(takeExitSignal(), 0);
    EXPECT_FALSE(readable(fd));
}

TEST_F(ExitSignals, SignalsBeyondWhatThePipeHoldsNeitherBlockNorEndTheProcess) {
    ASSERT_GE(catchExitSignals(), 0);
    // A pipe holds 64 KiB: more signals than that, with nobody reading.
    for (int i = 0; i < 70000; ++i)
        ASSERT_EQ(raise(SIGTERM), 0);
    int waiting = 0;
    while (takeExitSignal() == SIGTERM)
        ++waiting;
    EXPECT_GT(waiting, 0);
    EXPECT_LT(waiting, 70000);
}

TEST_F(ExitSignals, ASignalIgnoredAtTheStartStaysIgnored) {
    for (const int signal : kExitSignals) {
        SCOPED_TRACE(exitSignalName(signal));
        EXPECT_EXIT(
            {
                std::signal(signal, SIG_IGN);
                catchExitSignals();
                raise(signal);
                raise(SIGTERM == signal ? SIGHUP : SIGTERM);
                // Only the other signal is on the pipe.
                std::exit(takeExitSignal() != signal && takeExitSignal() == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ExitSignals, EndingBySignalEndsTheProcessAsTheSignalWould) {
    for (const int signal : kExitSignals) {
        SCOPED_TRACE(exitSignalName(signal));
        EXPECT_EXIT(
            {
                catchExitSignals();
                endBySignal(signal);
            },
            ::testing::KilledBySignal(signal), "");
    }
}

} // namespace
} // namespace tarnis
