/*
 * Checks the feature that cancels a recording when Escape is pressed twice within 1.5 seconds. The
 * fixture supplies the clock, the timer starter and the notification window, and records what the
 * feature does with them; keys travel through the simulated hook to the feature, which answers
 * whether to hold them back and emits events. Timers do not fire by themselves: a test calls the
 * stored function when the delay should have passed. The feature must be enabled before presses
 * count, and a growing token tells one press's timer and notification from another's.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "escape_cancel.hpp"
#include "framework/log.hpp"
#include "hotkey_test_app.hpp"

using namespace hotkey_test;
using app_lib::escape_cancel::EscapeCancel;
using app_lib::escape_cancel::NotificationWindow;
using platform::sim::SimKeyboardHook;

namespace {

constexpr uint32_t kEscape = 27;
// Offsets given to press_at are added to this, so tests can write times as small numbers of
// milliseconds.
constexpr uint64_t kStart = 1'700'000'000'000;

struct EscapeFixture {
    HotkeyTestApp t;
    // Atomic because the test sets the time while the feature reads it on the hook thread.
    std::atomic<uint64_t> now{kStart};
    // Timer functions in the order they were started; index 0 belongs to the first press that got
    // a timer.
    std::vector<std::function<void()>> timers;
    bool timers_fail = false;
    std::vector<std::string> window_calls;  // "show 3", "hide"
    // Declared last so that it is destroyed first: its callbacks use the clock, the timers and the
    // window record above.
    std::unique_ptr<EscapeCancel> escape;

    EscapeFixture() {
        t.start();
        escape = std::make_unique<EscapeCancel>(
            t.hook, [this] { return now.load(); },
            [this](std::function<void()> fire) -> framework::Result<void> {
                if (timers_fail) return framework::make_error("Resource temporarily unavailable");
                timers.push_back(std::move(fire));
                return {};
            });
        escape->set_notification_window(NotificationWindow{
            [this](const framework::ApplicationHandle&, uint64_t token) { window_calls.push_back("show " + std::to_string(token)); },
            [this](const framework::ApplicationHandle&) { window_calls.push_back("hide"); }});
    }
    // Sends a key through the real hook thread, as the system would.
    bool key(bool down, bool injected = false) {
        // The answer tells whether the key was held back from the focused program.
        return t.hook_backend->send({kEscape, 1, down, injected}).value();
    }
    // Moves the clock before the key goes down. The release follows at the same time, and only the
    // press's answer is returned.
    bool press_at(uint64_t offset_ms) {
        now = kStart + offset_ms;
        bool swallowed = key(true);
        key(false);
        return swallowed;
    }
};

// Keeps target and message but not the level. The lock is there because lines can be logged from
// threads other than the test's.
struct CapturedWarnings : framework::log::Sink {
    std::mutex mutex;
    std::vector<std::string> lines;
    void write(framework::log::Level, std::string_view target, std::string_view message) override {
        std::lock_guard lock(mutex);
        lines.push_back(std::string(target) + " " + std::string(message));
    }
};

}  // namespace

TEST(EscapeCancel, TwoPressesWithinTheWindowCancel) {
    struct Case {
        uint64_t second_press_ms;
        std::vector<std::string> events;
        std::vector<std::string> window;
    };
    // The window includes its end: 1500 ms cancels, 1501 ms is a new first press. Enabling takes
    // token 1, so the first press shows 2 and a late second one shows 3, replacing the
    // notification without a hide in between.
    const Case cases[] = {
        {300, {"escape-cancel-first-press", "recording-cancel-requested"}, {"show 2", "hide"}},
        {1500, {"escape-cancel-first-press", "recording-cancel-requested"}, {"show 2", "hide"}},
        {1501, {"escape-cancel-first-press", "escape-cancel-first-press"}, {"show 2", "show 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second_press_ms);
        // A new fixture for each case, so that tokens, events and the pending press start over.
        EscapeFixture f;
        f.escape->enable(f.t.app());
        EXPECT_TRUE(f.press_at(0));
        EXPECT_TRUE(f.press_at(c.second_press_ms));
        EXPECT_EQ(f.t.event_names(), c.events);
        EXPECT_EQ(f.window_calls, c.window);
    }
}

TEST(EscapeCancel, TheTimerEndsAPendingPressAndANewPressStartsOver) {
    EscapeFixture f;
    f.escape->enable(f.t.app());
    f.press_at(0);
    ASSERT_EQ(f.timers.size(), 1u);
    f.timers[0]();  // 1.5 s later
    f.press_at(1600);
    EXPECT_EQ(f.t.event_names(), (std::vector<std::string>{"escape-cancel-first-press", "escape-cancel-first-press"}));
    // At 1600 ms the press would count as a first one even without the timer. The "hide" between
    // the two shows is the timer's own work.
    EXPECT_EQ(f.window_calls, (std::vector<std::string>{"show 2", "hide", "show 3"}));
}

TEST(EscapeCancel, EscapeIsHeldBackOnlyWhileEnabled) {
    EscapeFixture f;
    f.escape->enable(f.t.app());
    EXPECT_EQ(f.t.hook_backend->swallowed_keys(), std::set<uint32_t>{kEscape});
    f.escape->disable();
    EXPECT_TRUE(f.t.hook_backend->swallowed_keys().empty());
    EXPECT_FALSE(f.key(true));
    EXPECT_FALSE(f.key(false));
    EXPECT_TRUE(f.t.event_names().empty());
    // Disabling hides the notification even when no press is pending.
    EXPECT_EQ(f.window_calls, std::vector<std::string>{"hide"});
}

// The hook holds Escape presses until the handler answers, so the feature's flag must only be
// on while Escape is held: otherwise a press in between is counted but reaches the focused
// program, or is held back although the feature is off.
TEST(EscapeCancel, TheFlagIsOnOnlyWhileTheHookHoldsEscape) {
    EscapeFixture f;
    std::vector<std::pair<bool, bool>> changes;  // (Escape held, feature on) at each change of the held keys
    f.t.hook_backend->watch_swallowed_keys(
        [&](const std::set<uint32_t>& keys) { changes.emplace_back(keys.contains(kEscape), f.escape->enabled()); });
    f.escape->enable(f.t.app());
    f.escape->disable();
    // Enabling makes the hook hold Escape while the flag is still off. Disabling turns the flag
    // off before Escape is let go. So the flag reads false at both changes.
    EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
}

TEST(EscapeCancel, EscapeHeldByAnotherProgramIsLoggedAndTheFeatureStillCounts) {
    auto warnings = std::make_shared<CapturedWarnings>();
    framework::log::set_sink(warnings);
    EscapeFixture f;
    f.t.hook_backend->script_held_elsewhere({kEscape});
    f.escape->enable(f.t.app());
    // The sink is taken off before the captured lines are read, because that read does not take
    // the lock.
    framework::log::set_sink(nullptr);
    // Not being able to hold the key back does not stop the feature, unlike a hook that cannot
    // start, which leaves it off.
    EXPECT_TRUE(f.escape->enabled());
    EXPECT_EQ(warnings->lines, std::vector<std::string>{
                                   "app_lib::escape_cancel Escape cancel cannot hold Escape back: another program holds the key"});
}

// A release follows the answer its press got, not whether the feature is on at that moment.
// Otherwise the focused program would see a release without a press, or a key that seems to stay
// down.
TEST(EscapeCancel, AReleaseIsSwallowedExactlyWhenItsPressWas) {
    EscapeFixture f;
    f.escape->enable(f.t.app());
    EXPECT_FALSE(f.key(true, true));  // an injected press passes and counts for nothing
    EXPECT_FALSE(f.key(false, true));
    EXPECT_TRUE(f.t.event_names().empty());

    EXPECT_TRUE(f.key(true));
    f.escape->disable();
    EXPECT_TRUE(f.key(false));  // its press was kept back, so is its release

    EXPECT_FALSE(f.key(true));
    f.escape->enable(f.t.app());
    EXPECT_FALSE(f.key(false));  // the focused program saw this press
}

TEST(EscapeCancel, TheTokenOnlyGrowsAndAnOldTimerLeavesANewPressAlone) {
    EscapeFixture f;
    f.escape->enable(f.t.app());
    f.press_at(0);
    uint64_t first_token = f.escape->token();
    f.escape->disable();
    f.escape->enable(f.t.app());
    // Turning the feature off and on does not start the count again; a reused token would let an
    // old timer pass for a current one.
    EXPECT_GT(f.escape->token(), first_token);
    f.press_at(200);
    f.timers[0]();  // the timer of the press before the disable
    // This comes 300 ms after the press at 200. If the old timer had ended that press, this would
    // be another first press and no cancel would follow.
    f.press_at(500);
    EXPECT_EQ(f.t.event_names(), (std::vector<std::string>{"escape-cancel-first-press", "escape-cancel-first-press",
                                                           "recording-cancel-requested"}));
}

TEST(EscapeCancel, EnablingForgetsAPendingPressAndHidesItsNotification) {
    EscapeFixture f;
    f.escape->enable(f.t.app());
    f.press_at(0);
    f.escape->enable(f.t.app());
    f.press_at(300);  // a first press again, not a cancel
    EXPECT_EQ(f.t.event_names(), (std::vector<std::string>{"escape-cancel-first-press", "escape-cancel-first-press"}));
    // Enabling takes a token as well: enable 1, press 2, enable 3, press 4. The first enable adds
    // no "hide" because nothing was pending.
    EXPECT_EQ(f.window_calls, (std::vector<std::string>{"show 2", "hide", "show 4"}));
}

TEST(EscapeCancel, AClockThatWentBackCountsAsASecondPress) {
    EscapeFixture f;
    f.escape->enable(f.t.app());
    f.press_at(5000);
    // The clock goes back by 5000 ms. A plain unsigned difference would wrap to a huge number and
    // make this a late press; the expected cancel shows that it counts as within the window.
    f.press_at(0);
    EXPECT_EQ(f.t.event_names(), (std::vector<std::string>{"escape-cancel-first-press", "recording-cancel-requested"}));
}

TEST(EscapeCancel, ATimerThatCannotStartLeavesThePressPending) {
    auto warnings = std::make_shared<CapturedWarnings>();
    framework::log::set_sink(warnings);
    EscapeFixture f;
    f.timers_fail = true;
    f.escape->enable(f.t.app());
    f.press_at(0);
    // With no timer running, the second press is still judged by the clock: 800 ms is within 1500
    // ms.
    f.press_at(800);
    framework::log::set_sink(nullptr);
    EXPECT_EQ(f.t.event_names(), (std::vector<std::string>{"escape-cancel-first-press", "recording-cancel-requested"}));
    EXPECT_EQ(warnings->lines, std::vector<std::string>{
                                   "app_lib::escape_cancel Escape first-press timer could not start: Resource temporarily unavailable"});
}

TEST(EscapeCancel, AHookThatCannotStartIsLoggedOnEveryEnable) {
    auto warnings = std::make_shared<CapturedWarnings>();
    framework::log::set_sink(warnings);
    EscapeFixture f;
    f.t.hook_backend->script_install(SimKeyboardHook::Install::Fail, "cannot open the X display");
    f.escape->enable(f.t.app());
    f.escape->enable(f.t.app());
    framework::log::set_sink(nullptr);
    EXPECT_FALSE(f.escape->enabled());
    // A failed enable stops before it takes a token.
    EXPECT_EQ(f.escape->token(), 0u);
    const std::string warning =
        "app_lib::escape_cancel Escape cancel unavailable: Failed to install keyboard hook: cannot open the X display";
    EXPECT_EQ(warnings->lines, (std::vector<std::string>{warning, warning}));
    // The second enable logs the failure again but does not start the hook a second time.
    EXPECT_EQ(f.t.hook_backend->runs(), 1);
}
