/*
 * Follows a system-wide shortcut from its text to the events it causes: parsing, registration by
 * the service, the count of keys held down, and the handler that matches bindings and drops
 * presses that come too close together. The grabber is simulated, so tests press and release
 * combinations directly and give them key times of their own choosing. Starting the application
 * registers the default shortcut, so grabber failures that should affect it are set up before the
 * start. Results are read from the emitted events, the grabber's calls and the captured log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "framework/log.hpp"
#include "hotkey_test_app.hpp"

using namespace hotkey_test;
using namespace app_lib::hotkey;
using framework::global_shortcut::Key;
using framework::global_shortcut::KeyTime;
using framework::global_shortcut::ShortcutState;

namespace {

// Puts the level in front of target and message, since the tests here also check how severe a line
// is.
struct CapturedLog : framework::log::Sink {
    std::mutex mutex;
    std::vector<std::string> lines;
    void write(framework::log::Level level, std::string_view target, std::string_view message) override {
        std::lock_guard lock(mutex);
        lines.push_back(std::string(framework::log::level_name(level)) + " " + std::string(target) + " " +
                        std::string(message));
    }
};

// Installs the sink for its own lifetime. Tests declare it before the application, so it catches
// lines from the start and is removed only after the application is gone.
struct LogCapture {
    std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();
    LogCapture() { framework::log::set_sink(log); }
    ~LogCapture() { framework::log::set_sink(nullptr); }
    // Returns a copy made under the lock, so a test can go through it while other threads go on
    // logging.
    std::vector<std::string> lines() {
        std::lock_guard lock(log->mutex);
        return log->lines;
    }
};

}  // namespace

TEST(ShortcutParse, ReadsItsOwnSpellingsWithoutRegardToCase) {
    struct Case {
        const char* text;
        const char* canonical;  // nullptr: refused
        const char* error;
    };
    // The canonical text puts modifiers in a fixed order, so Super+Alt becomes Alt+Super, and
    // writes keys by name, so a comma becomes Comma. A key without modifiers is accepted. The text
    // is split at "+", so "Ctrl++" ends in an empty key and is refused, as is the empty text.
    const Case cases[] = {
        {"CmdOrCtrl+Shift+Space", "Ctrl+Shift+Space", nullptr},
        {"commandorcontrol+SHIFT+space", "Ctrl+Shift+Space", nullptr},
        {"Ctrl+k", "Ctrl+K", nullptr},
        {"Super+Alt+Up Arrow", "Alt+Super+ArrowUp", nullptr},
        {"Option+F24", "Alt+F24", nullptr},
        {"Ctrl+,", "Ctrl+Comma", nullptr},
        {"F5", "F5", nullptr},
        {"Ctrl+Foo", nullptr, "Invalid shortcut \"Ctrl+Foo\": unknown key \"Foo\""},
        {"Left Ctrl+K", nullptr, "Invalid shortcut \"Left Ctrl+K\": \"Left Ctrl\" is not a modifier"},
        {"Ctrl++", nullptr, "Invalid shortcut \"Ctrl++\": no key after the last \"+\""},
        {"K+Ctrl", nullptr, "Invalid shortcut \"K+Ctrl\": \"K\" is not a modifier"},
        {"", nullptr, "Invalid shortcut \"\": no key after the last \"+\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Shortcut::parse(c.text);
        if (c.canonical) {
            ASSERT_TRUE(parsed.ok()) << parsed.error_text();
            EXPECT_EQ(parsed->text(), c.canonical);
            EXPECT_EQ(Shortcut::parse(parsed->text()).value(), *parsed);  // the text reads back
        } else {
            ASSERT_FALSE(parsed.ok());
            EXPECT_EQ(parsed.error_text(), c.error);
        }
    }
}

TEST(GlobalShortcutService, RegistersTheDefaultAtStartAndReportsItsPresses) {
    HotkeyTestApp t;
    t.start();
    EXPECT_EQ(t.grabber->calls(), std::vector<std::string>{"grab Ctrl+Shift+Space"});
    EXPECT_TRUE(t.service().is_registered("CmdOrCtrl+Shift+Space"));
    EXPECT_EQ(t.app().service<framework::Service>()->key(), "global-shortcut");

    // Each event carries its key's own time, however late it is handled.
    t.grabber->press(shortcut("Ctrl+Shift+Space"), 4'294'967'200u);
    // The time of the release is smaller than that of the press because the key clock goes round
    // at 2^32: 96 ms remain until the round and 24 follow, so the key was down for 120 ms. The
    // payload carries both numbers unchanged.
    t.grabber->release(shortcut("Ctrl+Shift+Space"), 24);
    EXPECT_EQ(t.event_names(), (std::vector<std::string>{"recording-toggle-requested", "recording-released"}));
    const auto emitted = t.backend->emitted();
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_FALSE(emitted[0].target.has_value());
    EXPECT_EQ(emitted[0].payload, (framework::Json{{"keyTimeMs", 4'294'967'200u}}));
    EXPECT_EQ(emitted[1].payload, (framework::Json{{"keyTimeMs", 24}}));
}

TEST(GlobalShortcutService, KnowsWhileAGrabbedKeyIsDown) {
    HotkeyTestApp t;
    t.start();
    const auto& keys = t.service().held_keys();
    // An empty answer has two meanings here: no key has been down yet, or a key is still down when
    // the wait ends.
    EXPECT_EQ(keys.wait_until_up(std::chrono::milliseconds(0)), std::nullopt);  // never down

    // Counted before the handler hears of it, so whatever the page asks after the event knows.
    const Shortcut combo = shortcut("Ctrl+Shift+Space");
    t.grabber->press(combo);
    EXPECT_EQ(keys.wait_until_up(std::chrono::milliseconds(20)), std::nullopt);
    // The release has to come from another thread, because the wait below blocks this one until
    // the key is up.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        t.grabber->release(combo);
    });
    const auto since_up = keys.wait_until_up(std::chrono::seconds(10));
    releaser.join();
    ASSERT_TRUE(since_up.has_value());
    // The answer is the time since the key came up, not the length of the wait. Only an upper
    // bound is checked, as the exact value depends on thread scheduling.
    EXPECT_LT(*since_up, std::chrono::seconds(10));

    // A press the debounce drops still holds the key down.
    t.grabber->press(combo);
    EXPECT_EQ(keys.wait_until_up(std::chrono::milliseconds(0)), std::nullopt);
    t.grabber->release(combo);
    // No waiting is needed: the release is counted by the time the grabber's call returns.
    EXPECT_TRUE(keys.wait_until_up(std::chrono::milliseconds(0)).has_value());
}

TEST(HeldShortcutKeys, AnswersHowLongAgoTheLastKeyCameUp) {
    // The clock is a plain variable, so the expected durations can be exact.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    framework::global_shortcut::HeldShortcutKeys keys([&now] { return now; });
    EXPECT_FALSE(keys.any_down());
    keys.pressed();
    keys.pressed();  // a second shortcut's key, while the first is down
    keys.released();
    // Two presses and one release leave a count of one, so the keys are not up yet.
    EXPECT_TRUE(keys.any_down());
    EXPECT_EQ(keys.wait_until_up(std::chrono::milliseconds(0)), std::nullopt);
    now += std::chrono::milliseconds(30);
    keys.released();
    EXPECT_FALSE(keys.any_down());
    now += std::chrono::milliseconds(120);
    // Measured from the last release, at 30 ms, and not from the first one: 120, not 150.
    EXPECT_EQ(keys.wait_until_up(std::chrono::milliseconds(0)), std::chrono::milliseconds(120));
    keys.released();  // an unbalanced release counts nothing down
    keys.pressed();
    // If the extra release had taken the count below zero, this press would only bring it back to
    // zero and the key would seem to be up.
    EXPECT_EQ(keys.wait_until_up(std::chrono::milliseconds(0)), std::nullopt);
}

TEST(GlobalShortcutService, StartsWithoutADefaultThatAnotherProgramHolds) {
    LogCapture log;
    HotkeyTestApp t;
    // Must come before the start, which is when the default is grabbed.
    t.grabber->hold_elsewhere(shortcut("Ctrl+Shift+Space"));
    t.start();
    EXPECT_FALSE(t.service().is_registered("CmdOrCtrl+Shift+Space"));
    bool warned = false;
    // The log is searched for the warning instead of compared as a whole, since starting may write
    // other lines too.
    for (const auto& line : log.lines()) {
        warned = warned || (line.starts_with("WARN framework::global_shortcut Shortcut Ctrl+Shift+Space stays unregistered") &&
                            line.find("another program already holds it") != std::string::npos);
    }
    EXPECT_TRUE(warned);
    // Changing the trigger away from the dead default still works.
    EXPECT_TRUE(t.service().unregister_shortcut("CmdOrCtrl+Shift+Space").ok());
    EXPECT_TRUE(t.service().register_shortcut("Alt+Shift+R").ok());
}

TEST(GlobalShortcutService, AnswersItsOwnErrors) {
    HotkeyTestApp t;
    t.start();
    t.grabber->clear_calls();
    // Registered as CmdOrCtrl+Shift+Space and asked for as Ctrl+Shift+Space: the service compares
    // the parsed combination, not the spelling.
    auto again = t.service().register_shortcut("Ctrl+Shift+Space");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error_text(), "Shortcut \"Ctrl+Shift+Space\" is already registered");

    auto unreadable = t.service().register_shortcut("Ctrl+Foo");
    EXPECT_EQ(unreadable.error_text(), "Invalid shortcut \"Ctrl+Foo\": unknown key \"Foo\"");
    EXPECT_TRUE(t.service().unregister_shortcut("Alt+Q").ok());  // not registered: nothing to do

    t.grabber->fail_next_ungrab(shortcut("Ctrl+Shift+Space"), "the X server went away");
    EXPECT_EQ(t.service().unregister_shortcut("Ctrl+Shift+Space").error_text(), "the X server went away");
    // A failed release keeps the shortcut registered, so the service and the grabber still agree
    // on what is held.
    EXPECT_TRUE(t.service().is_registered("Ctrl+Shift+Space"));
    // Only the failing release reached the grabber. The duplicate, the unreadable text and the
    // unknown shortcut were answered before it was asked.
    EXPECT_EQ(t.grabber->calls(), std::vector<std::string>{"ungrab Ctrl+Shift+Space"});
}

TEST(GlobalShortcutService, RunsWithoutShortcutsWhenTheSystemOffersNone) {
    HotkeyTestApp t;
    // The application still starts; the reason is kept and given in the answer to a later
    // registration.
    t.grabber->fail_start("cannot open the X display");
    t.start();
    EXPECT_EQ(t.service().register_shortcut("Alt+Shift+R").error_text(),
              "Global shortcuts are unavailable: cannot open the X display");
    // The default is not tried either once the grabber has failed to start.
    EXPECT_TRUE(t.grabber->calls().empty());
}

TEST(ShortcutDebounce, DropsPressesWhoseKeysWentDownWithin399MsOfThePreviousPress) {
    // Each case's presses reach the handler one right after another, as after a stall of a busy
    // machine: only their keys' own times (an X server's, which go round at 2^32) tell them apart.
    struct Case {
        const char* name;
        std::vector<KeyTime> key_times;
        std::size_t toggles;
    };
    // This is 296 ms short of the round, so a press 500 ms later falls 204 ms after it and must
    // still count as 500 ms away.
    const KeyTime near_round = 4'294'967'000u;
    // A dropped press also becomes the one the next is measured against. In 0/300/700 the press at
    // 300 is dropped, yet 700 passes because it is 400 ms after it; in 0/300/600 the last gap is
    // 300 ms and is dropped as well. A lone press at 120 passes because there is no earlier press
    // to measure from, and a time that goes back by 1000 is dropped.
    const Case cases[] = {
        {"0/300/600", {0, 300, 600}, 1},
        {"0/400/800", {0, 400, 800}, 3},
        {"0/399", {0, 399}, 1},
        {"0/300/700: measured against the dropped press", {0, 300, 700}, 2},
        {"a person's two taps half a second apart", {5'000, 5'500}, 2},
        {"the first press, soon after the server started", {120}, 1},
        {"across the clock's round", {near_round, near_round + 500}, 2},
        {"a double press across the clock's round", {near_round, near_round + 200}, 1},
        {"a key time before the previous one", {10'000, 9'000}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each case, so that no earlier press time is carried over.
        HotkeyTestApp t;
        t.start();
        // No releases are sent, so the events below can be compared with toggles alone.
        for (KeyTime time : c.key_times) t.grabber->press(shortcut("Ctrl+Shift+Space"), time);
        EXPECT_EQ(t.event_names(), std::vector<std::string>(c.toggles, "recording-toggle-requested"));
    }
}

TEST(ShortcutDebounce, ADroppedPressStillSendsItsReleaseAndIsLogged) {
    LogCapture log;
    HotkeyTestApp t;
    t.start();
    const Shortcut combo = shortcut("Ctrl+Shift+Space");
    t.grabber->press(combo, 1'000);
    t.grabber->release(combo, 1'090);
    // Measured from the press at 1000, not from the release at 1090, which gives the 120 ms in the
    // log line.
    t.grabber->press(combo, 1'120);
    t.grabber->release(combo, 1'200);
    // The second release has no toggle before it, so a listener must expect a release whose press
    // it was not told about.
    EXPECT_EQ(t.event_names(), (std::vector<std::string>{"recording-toggle-requested", "recording-released",
                                                         "recording-released"}));
    auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO app_lib::hotkey Debounced shortcut toggle (120ms since last)"),
              lines.end());
}

TEST(ShortcutHandler, MatchesOnlyBindingsTheServiceWatches) {
    struct Case {
        RecordingTrigger trigger;
        const char* reported;
        bool matches;
    };
    // Both sides are compared after parsing, so case and CmdOrCtrl make no difference. A text that
    // names sides is left to the hook, and an unreadable text matches nothing instead of causing
    // an error. Kinds other than a shortcut text do not match either.
    const Case cases[] = {
        {RecordingTrigger::shortcut_text("CmdOrCtrl+Shift+Space"), "Ctrl+Shift+Space", true},
        {RecordingTrigger::shortcut_text("ctrl+shift+space"), "Ctrl+Shift+Space", true},  // the service reads it
        {RecordingTrigger::shortcut_text("CmdOrCtrl+Shift+Space"), "Ctrl+Space", false},
        {RecordingTrigger::shortcut_text("Left Ctrl+Shift+K"), "Ctrl+Shift+K", false},
        {RecordingTrigger::shortcut_text("Ctrl+Foo"), "Ctrl+F", false},
        {RecordingTrigger::of(TriggerKind::RightControl), "Ctrl+Shift+Space", false},
        {RecordingTrigger::of(TriggerKind::None), "Ctrl+Shift+Space", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger.shortcut + " / " + c.reported);
        EXPECT_EQ(binding_matches_shortcut({c.trigger, HotkeyAction::Recording}, shortcut(c.reported)), c.matches);
    }
}

TEST(ShortcutHandler, AnnouncesEveryMatchingActionInListOrder) {
    HotkeyTestApp t;
    t.start();
    {
        // The list is written directly because the commands refuse two actions on one combination.
        // The inner scope ends the lock before the press, since the handler needs the same list.
        HotkeyState::Bindings::Guard guard(*t.state->bindings);
        *guard = {{RecordingTrigger::shortcut_text("Ctrl+Shift+Space"), HotkeyAction::RecordingFormatted},
                  {RecordingTrigger::shortcut_text("CmdOrCtrl+Shift+Space"), HotkeyAction::Recording}};
    }
    t.grabber->press(shortcut("Ctrl+Shift+Space"));
    t.grabber->release(shortcut("Ctrl+Shift+Space"));
    // One press gives two toggles, so the second action is not dropped as coming 0 ms after the
    // first. The formatted action leads only because it is first in the list.
    EXPECT_EQ(t.event_names(), (std::vector<std::string>{"recording-formatted-toggle-requested",
                                                         "recording-toggle-requested", "recording-formatted-released",
                                                         "recording-released"}));
}

TEST(ShortcutHandler, EmitsNothingWhenTheBindingsAreGoneOrPoisoned) {
    HotkeyTestApp t;
    t.start();
    {
        // Replacing the list behind the service's back leaves the default grabbed, so the press
        // still reaches the handler but finds no binding for it.
        HotkeyState::Bindings::Guard guard(*t.state->bindings);
        *guard = {{RecordingTrigger::of(TriggerKind::RightControl), HotkeyAction::Recording}};
    }
    t.grabber->press(shortcut("Ctrl+Shift+Space"));
    EXPECT_TRUE(t.event_names().empty());

    HotkeyTestApp poisoned;
    poisoned.start();
    poisoned.poison_bindings();
    // The handler can't read the list here, and the press passes without an event and without an
    // error reaching the caller.
    poisoned.grabber->press(shortcut("Ctrl+Shift+Space"));
    EXPECT_TRUE(poisoned.event_names().empty());
}
