/*
 * Runs the application core on a headless backend and checks permissions, command dispatch, event
 * delivery, calls from other threads, a failing setup and window closing. A test that needs hooks
 * sets them on the fixture's builder before start(), which builds the application and hands it to
 * a runner. The runner and the test share one backend, so the test can simulate a close request or
 * read what a window received. Where events or close requests are pending, drain() comes before
 * the checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"

using namespace framework;
using framework::headless::HeadlessBackend;
using framework::headless::HeadlessRunner;

namespace {

// The grants differ on purpose: "overlay" may listen but not emit, which the permission test
// relies on. Only "main" is configured as a window, so a test that needs an overlay window creates
// it.
AppConfig config_with_main() {
    AppConfig config;
    config.product_name = "Test";
    config.identifier = "com.example.test";
    WindowConfig main;
    main.label = "main";
    config.windows.push_back(main);
    config.permissions.grant("plugin:event|listen", {"main", "overlay"});
    config.permissions.grant("plugin:event|emit", {"main"});
    return config;
}

// The backend has to be declared before the builder, because members are initialised in order of
// declaration and the builder is given the backend.
struct Fixture {
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    Builder builder{backend};

    std::unique_ptr<HeadlessRunner> start(AppConfig config = config_with_main()) {
        auto built = builder.build(std::move(config));
        EXPECT_TRUE(built.ok());
        return std::make_unique<HeadlessRunner>(backend, std::move(**built));
    }
};

}  // namespace

TEST(FrameworkCore, ServiceCommandsNeedAGrantForTheCallingWindow) {
    Fixture f;
    auto runner = f.start();
    // The grant goes by the caller's label alone; this test creates no window called "overlay".
    auto allowed = runner->invoke_and_wait("overlay", "plugin:event|listen", Json{{"event", "x"}});
    EXPECT_TRUE(allowed.ok);
    auto refused = runner->invoke_and_wait("overlay", "plugin:event|emit", Json{{"event", "x"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "Command plugin:event|emit not allowed by ACL");
    // An unknown service command gets the same refusal as one without a grant, even when "main"
    // calls it.
    auto unknown = runner->invoke_and_wait("main", "plugin:nothing|here", Json::object());
    EXPECT_EQ(unknown.value, "Command plugin:nothing|here not allowed by ACL");
}

TEST(FrameworkCore, UnknownApplicationCommandIsNotFound) {
    Fixture f;
    // Returning false tells the core that the command is not the handler's, which leads to the
    // "not found" answer; a handled command is answered through the responder and returns true.
    f.builder.invoke_handler([](Invocation& call) {
        if (call.command != "known") return false;
        call.responder.resolve(42);
        return true;
    });
    auto runner = f.start();
    EXPECT_EQ(runner->invoke_and_wait("main", "known", Json::object()).value, 42);
    // Command names are case-sensitive, so "Known" does not reach the branch for "known".
    auto missing = runner->invoke_and_wait("main", "Known", Json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "Command Known not found");
}

TEST(FrameworkCore, EventsReachOnlyListeningWindowsAndTargets) {
    Fixture f;
    auto runner = f.start();
    ASSERT_TRUE(runner->handle().create_window(WindowConfig{.label = "overlay"}).ok());
    auto id = runner->invoke_and_wait("overlay", "plugin:event|listen", Json{{"event", "ping"}});
    ASSERT_TRUE(id.ok);
    // Only the first of these three events may reach the overlay: the second is addressed to
    // "main", which has not registered a listener, and the third has a name nobody listens for.
    runner->handle().emit("ping", Json{{"n", 1}});
    runner->handle().emit_to("main", "ping", Json{{"n", 2}});
    runner->handle().emit("other", nullptr);
    runner->drain();
    auto overlay = f.backend->window("overlay");
    ASSERT_EQ(overlay->delivered.size(), 1u);
    EXPECT_EQ(overlay->delivered[0].second, (Json{{"n", 1}}));
    EXPECT_TRUE(f.backend->window("main")->delivered.empty());
    // The backend's record counts all three emits, whether or not a window received them.
    EXPECT_EQ(f.backend->emitted().size(), 3u);
}

TEST(FrameworkCore, WindowOperationsFromOtherThreadsRunOnTheLoop) {
    Fixture f;
    auto runner = f.start();
    auto app = runner->handle();
    // Atomic because the loop's thread writes it and the test's thread reads it.
    std::atomic<bool> on_loop{false};
    std::thread worker([&] {
        ASSERT_FALSE(app.is_main_thread());
        ASSERT_TRUE(app.run_on_main_thread([&] { on_loop = app.is_main_thread(); }).ok());
        ASSERT_TRUE(app.get_window("main")->hide().ok());
    });
    // No drain follows, so both operations must have taken effect by the time the worker has
    // ended.
    worker.join();
    EXPECT_TRUE(on_loop);
    EXPECT_FALSE(f.backend->window("main")->visible);
}

TEST(FrameworkCore, FailedSetupStepEndsTheLoopWithItsText) {
    Fixture f;
    // The build itself still succeeds; the error surfaces only from wait(), with a prefix naming
    // the setup hook.
    f.builder.setup([](const ApplicationHandle&) -> Result<void> { return make_error("no tray"); });
    auto runner = f.start();
    auto outcome = runner->wait();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error_text(), "error encountered during setup hook: no tray");
}

TEST(FrameworkCore, ClosePreventedByTheListenerKeepsTheWindow) {
    Fixture f;
    f.builder.on_window_event([](const Window& window, WindowEvent& event) {
        // Only "main" is vetoed, so "other" shows that a close request goes through when the
        // listener does not prevent it.
        if (event.kind == WindowEvent::Kind::CloseRequested && window.label() == "main") event.prevent_close();
    });
    auto runner = f.start();
    ASSERT_TRUE(runner->handle().create_window(WindowConfig{.label = "other"}).ok());
    f.backend->simulate_close_request("main");
    f.backend->simulate_close_request("other");
    runner->drain();
    EXPECT_TRUE(runner->handle().get_window("main").has_value());
    EXPECT_FALSE(runner->handle().get_window("other").has_value());
}

TEST(FrameworkCore, ResponderAnswersOnce) {
    int answers = 0;
    Responder responder([&](Answer) { ++answers; });
    responder.resolve(1);
    // The responder is already used up by resolve(), so this second answer must not reach the
    // callback.
    responder.reject("late");
    EXPECT_EQ(answers, 1);
}
