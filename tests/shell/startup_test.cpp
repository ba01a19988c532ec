/*
 * Checks how the application starts, handles its windows and ends, against the headless backend.
 * Tests with a running application call start() and then handle(), which blocks until the setup
 * step is done and can be called once per RunningApp. They drive the backend, call drain() where
 * work on the loop has to finish before a check, and take the exit code at the end. Tests where
 * start-up must fail call run() on their own thread instead, because handle() would wait for a
 * setup that never completes. The thread helper and the run-once guard are tested without an
 * application.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "hotkey/trigger_suspension.hpp"
#include "running_app.hpp"
#include "lib.hpp"
#include "run_once.hpp"
#include "stack_thread.hpp"

using namespace framework;
using namespace app_lib;
using framework::headless::HeadlessBackend;

using namespace shell_test;

TEST(Startup, ClosingTheMainWindowHidesItAndTheAppKeepsRunning) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    ASSERT_TRUE(app.backend->window("main")->visible);

    // The request is turned into a hide for this window: it is still known to both the backend and
    // the handle afterwards, just not visible.
    app.backend->simulate_close_request("main");
    app.drain();
    ASSERT_TRUE(app.backend->window("main").has_value());
    EXPECT_FALSE(app.backend->window("main")->visible);
    EXPECT_TRUE(handle.get_window("main").has_value());
    // A wait of zero that times out shows that run() has not returned, so hiding the main window
    // did not end the application.
    EXPECT_EQ(app.exit_code.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // Other windows close as usual.
    ASSERT_TRUE(handle.create_window(WindowConfig{.label = "other"}).ok());
    app.backend->simulate_close_request("other");
    app.drain();
    EXPECT_FALSE(handle.get_window("other").has_value());

    // A second launch brings the hidden window back.
    on_second_instance(handle, {"/usr/bin/zarn-voice"}, "/home");
    // There is no drain() before this check: the window is expected to be visible as soon as
    // on_second_instance() returns.
    EXPECT_TRUE(app.backend->window("main")->visible);

    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
    // The error stream belongs to the application's thread while it runs, so it is read after
    // exit_code.get() has returned.
    EXPECT_EQ(app.errors.str(), "");
}

TEST(Startup, AnExitSignalQuitsAsTheTraysQuitDoes) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    auto started = start_sim_recording(app, handle);
    ASSERT_TRUE(started.ok()) << started.error_text();
    // Shows that the recording has put files in the folder. Without this the empty list at the end
    // would prove nothing, because recording_files() also gives an empty list when the folder does
    // not exist.
    ASSERT_EQ(recording_files(handle).size(), 2u);

    // The signal alone has to end the loop, so this test makes no call to handle.exit().
    app.backend->simulate_exit_signal("SIGTERM");
    EXPECT_EQ(app.exit_code.get(), 0);
    // No half-written recording stays behind.
    EXPECT_EQ(recording_files(handle), std::vector<std::string>{});
}

// A hotkey capture holds the triggers off from the main page; when that page is replaced (reloaded,
// navigated away) or gone (its renderer ended) no capture runs any more, so the triggers come
// back. A small window's page going away changes nothing.
TEST(Startup, TheTriggersComeBackWhenTheMainPageIsGone) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    auto hotkeys = handle.state<hotkey::HotkeyState>();
    ASSERT_TRUE(hotkey::set_triggers_suspended(handle, *hotkeys, true).ok());

    // Both kinds of event are first sent for a small window and must leave the flag set. That
    // shows the later release depends on the window's label and not just on the event.
    app.backend->simulate_page_replaced("recording-overlay");
    app.backend->simulate_page_gone("recording-overlay", "crashed, exit code 11");
    app.drain();
    EXPECT_TRUE(hotkeys->triggers_suspended->load());

    app.backend->simulate_page_replaced("main");
    app.drain();
    EXPECT_FALSE(hotkeys->triggers_suspended->load());

    // The replaced page has just cleared the flag, so it is set again. Otherwise the check after
    // the second event would pass without that event doing anything.
    ASSERT_TRUE(hotkey::set_triggers_suspended(handle, *hotkeys, true).ok());
    app.backend->simulate_page_gone("main", "was killed, exit code 9");
    app.drain();
    EXPECT_FALSE(hotkeys->triggers_suspended->load());
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

TEST(Startup, SetupCreatesTheSmallWindowsHiddenThenTheIdleTray) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    std::vector<std::string> created;
    // Windows and trays go into one list, so their order relative to each other is checked too.
    // "main" appears twice in the expected list: first as the window, last as the tray of the same
    // name.
    for (const auto& op : app.backend->operations()) {
        if (op.name == "create_window" || op.name == "create_tray") created.push_back(op.target);
    }
    EXPECT_EQ(created, (std::vector<std::string>{"main", "recording-overlay", "escape-cancel-notification",
                                                 "permission-restart-notification", "transcription-notification",
                                                 "main"}));
    for (const char* label : {"recording-overlay", "escape-cancel-notification", "permission-restart-notification",
                              "transcription-notification"}) {
        ASSERT_TRUE(app.backend->window(label).has_value()) << label;
        EXPECT_FALSE(app.backend->window(label)->visible) << label;
    }
    EXPECT_EQ(app.backend->tray_tooltip("main"), "ZARN Voice is idle");
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

TEST(Startup, EscapeNotificationNeverWaitsForTheEventLoop) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    // The loop is busy (as when it waits for the keyboard hook's registry); showing the
    // notification from another thread must return without it.
    std::promise<void> release_loop;
    // A shared_future can be copied into the posted function, which a plain future does not allow.
    std::shared_future<void> released = release_loop.get_future().share();
    ASSERT_TRUE(handle.post_to_main_thread([released] { released.wait(); }));
    auto shown = std::async(std::launch::async, [&] {
        auto window = escape_cancel_notification_window();
        window.show(handle, 7);
        window.hide(handle);
    });
    // Ten seconds is only an upper limit. A show() or hide() that waited for the blocked loop
    // would give a timeout here, and so a failed check instead of a test that hangs.
    EXPECT_EQ(shown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Must come before shown.wait(): if the other thread did wait for the loop, it could not
    // finish until the loop is released.
    release_loop.set_value();
    shown.wait();
    app.drain();
    // Shown, then hidden, in that order, once the loop ran them.
    std::vector<std::string> order;
    // Other events may have been recorded as well, so the list is narrowed to this notification's
    // prefix before the order is compared.
    for (const auto& event : app.backend->emitted()) {
        if (event.event.starts_with("escape-cancel-notification-")) order.push_back(event.event);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"escape-cancel-notification-show", "escape-cancel-notification-hide"}));
    EXPECT_FALSE(app.backend->window("escape-cancel-notification")->visible);
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

TEST(Startup, AFailingSetupStepEndsStartUpWith101AndStopsLaterSteps) {
    // Serves here as the holder of the backend and the error stream. start() is not called, so
    // exit_code stays invalid and the destructor returns without stopping a loop.
    RunningApp app;
    std::vector<std::string> ran;
    RunOptions options = program_options(app.backend, test_support::sim_platform(), test_context);
    options.errors = &app.errors;
    options.setup = [&ran](const ApplicationHandle& handle) {
        // Builds a step that notes its name and then succeeds or fails as told. The name and the
        // result are captured by value because the step runs after this call has returned; ran is
        // captured by reference and outlives run().
        auto step = [&ran](std::string name, bool ok) -> SetupStep {
            return [&ran, name, ok](const ApplicationHandle&) -> Result<void> {
                ran.push_back(name);
                if (!ok) return make_error(name + " could not be created");
                return {};
            };
        };
        return run_setup_steps(handle, {step("watcher", true), step("overlay", true), step("escape", false), step("tray", true)});
    };
    EXPECT_EQ(run(std::move(options)), 101);
    // "tray" is missing because run_setup_steps() stops at the first step that fails. The failing
    // step itself is in the list, since it notes its name before it returns the error.
    EXPECT_EQ(ran, (std::vector<std::string>{"watcher", "overlay", "escape"}));
    EXPECT_EQ(app.errors.str(), "Failed to setup app: error encountered during setup hook: escape could not be created\n");
    // Started from a menu, the user sees why nothing came up.
    EXPECT_EQ(app.backend->startup_failures(),
              (std::vector<std::vector<std::string>>{
                  {"ZARN Voice", "ZARN Voice could not start.",
                   "Failed to setup app: error encountered during setup hook: escape could not be created"}}));
}

TEST(Startup, MainWindowFailureEndsStartUpBeforeTheSetupStep) {
    RunningApp app;
    // Has to be set before run(), which creates the main window during start-up.
    app.backend->fail("create_window", "cannot create the web view", 1, "main");
    bool setup_ran = false;
    RunOptions options = program_options(app.backend, test_support::sim_platform(), test_context);
    options.errors = &app.errors;
    options.setup = [&setup_ran](const ApplicationHandle&) -> Result<void> {
        setup_ran = true;
        return {};
    };
    EXPECT_EQ(run(std::move(options)), 101);
    EXPECT_FALSE(setup_ran);
    // Unlike the message for a failing step, this one has no "error encountered during setup
    // hook", because the window failed before the hook was reached.
    EXPECT_EQ(app.errors.str(), "Failed to setup app: cannot create the web view\n");
}

TEST(Startup, ContextFailureIsOneLineAndExit101) {
    RunningApp app;
    // The builder throws instead of returning an error. run() has to turn the exception into its
    // one line and exit code 101 and not let it out.
    RunOptions options = program_options(app.backend, test_support::sim_platform(), []() -> AppConfig { throw std::runtime_error("invalid version"); });
    options.errors = &app.errors;
    EXPECT_EQ(run(std::move(options)), 101);
    EXPECT_EQ(app.errors.str(), "the generated application context failed during creation: invalid version\n");
    // The failure comes before the backend has recorded any operation, so no window or tray was
    // begun.
    EXPECT_TRUE(app.backend->operations().empty());
}

TEST(Startup, ContextIsBuiltOnAThreadWithAn8MiBStack) {
    RunningApp app;
    std::size_t stack = 0;
    std::thread::id builder_thread;
    app.start({}, [&] {
        pthread_attr_t attributes;
        // Reads the attributes of the running thread itself, so the size is the one the builder
        // really got. The attributes filled in here must be destroyed afterwards.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        builder_thread = std::this_thread::get_id();
        return test_context();
    });
    ApplicationHandle handle = app.handle();
    // The lower limit is the promise of 8388608 bytes. The upper one, a MiB above it, leaves room
    // for rounding but would catch a much larger default stack.
    EXPECT_GE(stack, 8u * 1024 * 1024);
    EXPECT_LT(stack, 9u * 1024 * 1024);
    EXPECT_NE(builder_thread, std::this_thread::get_id());
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

TEST(Startup, ThreadCreationFailureCarriesTheSystemError) {
    // No machine maps a stack of a petabyte.
    auto failed = app_lib::run_on_thread_with_stack(std::size_t(1) << 50, [] {});
    // The thread's failure comes back as a result and not as an exception. Its wording is the
    // system's, so the check only asks that there is some text.
    ASSERT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error_text().empty());
    // A plain int is enough because run_on_thread_with_stack() is expected to return after the
    // function has finished on its thread.
    int runs = 0;
    EXPECT_TRUE(app_lib::run_on_thread_with_stack(kContextThreadStackBytes, [&runs] { ++runs; }).ok());
    EXPECT_EQ(runs, 1);
}

TEST(MainWindow, ShowSendsUnminimizeShowFocusAndIgnoresFailures) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    // Hidden first, so that the visible window at the end is the work of show_main_window(). The
    // records are cleared after it, or the hide would be in the list of operations.
    ASSERT_TRUE(hide_main_window(handle).ok());
    app.backend->clear_records();
    app.backend->fail("unminimize", "not mapped");
    show_main_window(handle);
    std::vector<std::string> names;
    for (const auto& op : app.backend->operations_of("main")) names.push_back(op.name);
    // The refused unminimize is in the list too, and show and set_focus follow it: one failed
    // operation does not stop the others.
    EXPECT_EQ(names, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    EXPECT_TRUE(app.backend->window("main")->visible);

    // A failing hide, by contrast, reaches the caller with the backend's own text.
    app.backend->fail("hide", "hide refused");
    auto hidden = hide_main_window(handle);
    ASSERT_FALSE(hidden.ok());
    EXPECT_EQ(hidden.error_text(), "hide refused");
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

TEST(MainWindow, WithoutMainShowDoesNothingAndHideSucceeds) {
    RunningApp app;
    app.start({}, [] {
        AppConfig config = test_context();
        // test_context() sets up one window, so renaming it leaves the application without a
        // window called "main".
        config.windows.front().label = "other";
        return config;
    });
    ApplicationHandle handle = app.handle();
    // Drops what start-up recorded. The tray is also called "main", so its creation could
    // otherwise turn up among the operations checked below.
    app.backend->clear_records();
    show_main_window(handle);
    EXPECT_TRUE(hide_main_window(handle).ok());
    EXPECT_TRUE(app.backend->operations_of("main").empty());
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

TEST(RunOnceGuard, RunsOnceAndOnlyTheFirstCallerSeesTheError) {
    RunOnceGuard guard;
    std::atomic<int> starts{0};
    auto start = [&starts]() -> Result<void> {
        ++starts;
        // Keeps the first call busy for 20 ms so that the other callers are likely to arrive while
        // it is still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return make_error("failed to spawn thread");
    };
    std::vector<std::future<Result<void>>> callers;
    for (int i = 0; i < 4; ++i) callers.push_back(std::async(std::launch::async, [&] { return guard.run(start); }));
    int failures = 0;
    for (auto& caller : callers) {
        // One caller gets the error; the other three get success although the start failed, so a
        // success from the guard does not say that the start worked.
        Result<void> outcome = caller.get();
        if (!outcome) {
            ++failures;
            EXPECT_EQ(outcome.error_text(), "failed to spawn thread");
        }
    }
    EXPECT_EQ(starts.load(), 1);
    EXPECT_EQ(failures, 1);
    // A failed start is not tried again: a later call succeeds without running the function, and
    // the count stays at 1.
    EXPECT_TRUE(guard.run(start).ok());
    EXPECT_EQ(starts.load(), 1);
}
