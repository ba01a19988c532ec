// SIGTERM and SIGINT reach the running loop as a request the application answers, instead of
// ending the process; a second one of the same kind ends it as before.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/qt/qt_backend.hpp"

namespace {

TEST(QtBackendExitSignals, ASignalIsHandedToTheLoopAndTheNextOneEndsTheProcess) {
    int argc = 1;
    char name[] = "framework_qt_exit_signal_test";
    char* argv[] = {name, nullptr};
    auto backend = framework::qt::QtBackend::create(argc, argv);
    ASSERT_TRUE(backend) << backend.error_text();

    std::vector<std::string> received;
    (*backend)->on_exit_signal([&](const std::string& signal) {
        received.push_back(signal + ((*backend)->is_loop_thread() ? " on the loop thread" : " elsewhere"));
        if (received.size() == 2) (*backend)->exit_loop(3);
    });
    const int code = (*backend)->run_loop([&] {
        // Queued behind the installation of the handlers, which follows this start work.
        (*backend)->post([] { ::kill(::getpid(), SIGTERM); });
        (*backend)->post([] { ::kill(::getpid(), SIGINT); });
    });

    EXPECT_EQ(code, 3);
    EXPECT_EQ(received, (std::vector<std::string>{"SIGTERM on the loop thread", "SIGINT on the loop thread"}));
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

}  // namespace
