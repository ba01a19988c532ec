// The Qt loop's start-up work (the windows, the set-up) runs before anything queued ahead of the
// loop, on the loop's thread, and an exit it asks for ends the loop with its code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/qt/qt_backend.hpp"

namespace {

TEST(QtBackendLoop, StartWorkRunsBeforeQueuedWorkAndMayEndTheLoop) {
    int argc = 1;
    char name[] = "framework_qt_run_loop_test";
    char* argv[] = {name, nullptr};
    auto backend = framework::qt::QtBackend::create(argc, argv);
    ASSERT_TRUE(backend) << backend.error_text();

    std::vector<std::string> order;
    ASSERT_TRUE((*backend)->post([&] { order.push_back("queued"); }));
    const int code = (*backend)->run_loop([&] {
        order.push_back((*backend)->is_loop_thread() ? "started on the loop thread" : "started elsewhere");
        (*backend)->exit_loop(7);
    });

    EXPECT_EQ(code, 7);
    EXPECT_EQ(order, (std::vector<std::string>{"started on the loop thread", "queued"}));
}

}  // namespace
