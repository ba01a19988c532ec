/*
 * Runs paste_text against a simulated clipboard, desktop and sleeper, and checks the order of its
 * steps, its answer and what is left on the clipboard. The clipboard, windows, keys and sleeper
 * write to one shared journal, so a single list shows the order across them: save the clipboard,
 * offer the text, pause, send the keys, wait for the fetch, restore. A typical test changes one
 * condition on a fresh Paste, runs it and compares the journal with full_sequence or an edited
 * copy. Those edits go by index, so a step added to the sequence shifts them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "clipboard/paste.hpp"
#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "framework/services/clipboard/clipboard_service.hpp"
#include "support/log_capture.hpp"
#include "platform/sim/sim_clipboard.hpp"
#include "platform/sim/sim_desktop.hpp"

using namespace app_lib::clipboard;
using framework::ClipboardStatus;
using platform::sim::CallJournal;
using Entries = std::vector<std::string>;

namespace {

// The values are arbitrary but must differ: a foreground window carrying own_pid counts as our
// own, one carrying other_pid as another program's.
constexpr uint32_t own_pid = 1000;
constexpr uint32_t other_pid = 2000;

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Member order matters here. The initializers run from top to bottom, so the journal must exist
// before the simulated parts that write to it, and those before the desktop that takes them.
struct Paste {
    std::shared_ptr<CallJournal> journal = std::make_shared<CallJournal>();
    std::shared_ptr<platform::sim::SimClipboard> clipboard = std::make_shared<platform::sim::SimClipboard>(journal);
    std::shared_ptr<platform::sim::SimWindowFocus> windows = std::make_shared<platform::sim::SimWindowFocus>(journal);
    std::shared_ptr<platform::sim::SimKeyInjector> keys = std::make_shared<platform::sim::SimKeyInjector>(journal);
    std::shared_ptr<platform::sim::SimSleeper> sleeper = std::make_shared<platform::sim::SimSleeper>(journal);
    // The desktop holds its own pointers to these objects. Changing an object through windows or
    // keys reaches the paste, but pointing the sleeper member at a new object would not; that has
    // to be done on desktop.sleeper.
    DesktopAccess desktop{windows, keys, std::make_shared<platform::sim::SimAccessibilityReader>(), sleeper};
    ForegroundWindowSlot slot;

    // The starting scene is another program's window 77 in front, nothing remembered in the slot,
    // and one text entry on the clipboard that a good paste must bring back.
    Paste() {
        windows->set_current_process_id(own_pid);
        windows->set_foreground(platform::FocusedWindow{77, other_pid});
        clipboard->set_contents({{"text/plain", bytes("before")}});
    }

    // The clipboard is looked up at the time of the call, so a test may swap the pointer before
    // running. No held shortcut keys are passed; tests that need them call paste_text directly.
    framework::Result<PasteOutcome> run(const std::string& text) { return paste_text(*clipboard, desktop, slot, text); }
};

// The undisturbed paste of "héllo" into window 77. By index: 1 is the offer, 4 the target, 5 the
// keys, 7 the bounded wait for the fetch and 8 the restore. Tests that edit a copy rely on these
// positions.
const Entries full_sequence = {"snapshot", "offer héllo", "sleep 250",       "sleep 50", "target 77",
                               "keys",     "sleep 250",   "wait_fetch 2150", "restore 1"};

}  // namespace

// The diagnostics take no argument and describe the latest paste in the process, so each paste
// here is followed at once by its own check.
TEST(PasteDiagnostics, AnswersTheStrategyAndTheWaitOfTheLastPaste) {
    const auto expected = [](unsigned wait_ms) {
        auto json = framework::Json::parse(R"({"pasteStrategy":"clipboard-ctrl-v","currentInputSourceId":null,
                  "currentInputSourceIsIme":false,"clipboardRestoreDelayMs":250,"willSwitchToQwerty":false})");
        // The 250 in the literal is a placeholder that this line overwrites with the wait under
        // test.
        json["clipboardRestoreDelayMs"] = wait_ms;
        return json;
    };
    // A paste whose keys failed restores at once: no wait at all.
    Paste failed;
    // A complete paste chord is four key events, so three sent counts as a failed keystroke.
    failed.keys->set_events_sent(3);
    EXPECT_FALSE(failed.run("x").ok());
    EXPECT_EQ(framework::Json(get_paste_diagnostics()), expected(0));
    // The simulated target fetches at once: the least wait.
    Paste fetched;
    EXPECT_TRUE(fetched.run("x").ok());
    EXPECT_EQ(framework::Json(get_paste_diagnostics()), expected(250));
}

TEST(PasteText, AnotherProgramInFrontGetsTheKeysWithoutAWindowChange) {
    Paste p;
    // Window 55 is remembered but must be ignored, because the window in front already belongs to
    // another program. An "activate 55" entry would break the comparison below.
    p.slot.store(55);
    ASSERT_TRUE(p.run("héllo").ok());
    EXPECT_EQ(p.journal->entries(), full_sequence);
    EXPECT_EQ(p.clipboard->contents(), (framework::ClipboardContents{{"text/plain", bytes("before")}}));
}

// When our own window has the focus, the keys would land in it, so the remembered window is
// activated before the pauses that give the desktop time to settle.
TEST(PasteText, OwnWindowInFrontBringsBackTheRememberedWindowFirst) {
    Paste p;
    p.windows->set_foreground(platform::FocusedWindow{5, own_pid});
    p.slot.store(55);
    ASSERT_TRUE(p.run("héllo").ok());
    Entries expected = full_sequence;
    // Inserted after the snapshot and the offer. This pushes the target entry from index 4 to 5,
    // which is why the next edit uses 5.
    expected.insert(expected.begin() + 2, "activate 55");
    expected[5] = "target 5";  // the simulated desktop leaves our window in front
    EXPECT_EQ(p.journal->entries(), expected);
}

// An empty slot gives nothing to activate. The paste still goes ahead with the usual steps instead
// of failing.
TEST(PasteText, OwnWindowInFrontWithNothingRememberedChangesNoWindow) {
    Paste p;
    p.windows->set_foreground(platform::FocusedWindow{5, own_pid});
    ASSERT_TRUE(p.run("héllo").ok());
    Entries expected = full_sequence;
    expected[4] = "target 5";  // the keys go to our own window
    EXPECT_EQ(p.journal->entries(), expected);
}

// Activation is best effort: its failure is not reported as a paste error, and the chord is still
// sent once.
TEST(PasteText, AFailedActivationStillPastes) {
    Paste p;
    p.windows->set_foreground(platform::FocusedWindow{5, own_pid});
    p.windows->fail_activation(true);
    p.slot.store(55);
    EXPECT_TRUE(p.run("héllo").ok());
    EXPECT_EQ(p.keys->chords_sent(), 1);
}

// Empty text succeeds before the first step. Even the snapshot is missing from the journal, so the
// clipboard is not opened at all.
TEST(PasteText, EmptyTextTouchesNothing) {
    Paste p;
    EXPECT_TRUE(p.run("").ok());
    EXPECT_TRUE(p.journal->entries().empty());
}

// The keystroke and the restore can fail independently, and the answer must tell the four
// combinations apart. A failed restore alone is still an error, but its text says that the paste
// itself worked, so the caller does not paste twice.
TEST(PasteText, OutcomeOfKeystrokeAndRestore) {
    struct Case {
        int events_sent;
        ClipboardStatus restore;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {4, ClipboardStatus::Written, std::nullopt},
        {4, ClipboardStatus::Unreachable, "Text pasted, but clipboard restore failed: Failed to open clipboard for restore"},
        {2, ClipboardStatus::Written, "SendInput sent 2/4 events"},
        {0, ClipboardStatus::Refused,
         "SendInput sent 0/4 events; clipboard restore also failed: Failed to open clipboard for restore"},
    };
    for (const auto& c : cases) {
        Paste p;
        p.keys->set_events_sent(c.events_sent);
        // This status applies to writing the saved contents back; the offer of the new text has
        // its own setting and succeeds here.
        p.clipboard->set_write_all_status(c.restore);
        const auto result = p.run("x");
        if (c.error) {
            ASSERT_FALSE(result.ok()) << *c.error;
            EXPECT_EQ(result.error_text(), *c.error);
        } else {
            EXPECT_TRUE(result.ok());
        }
    }
}

// With 3 of 4 events sent no complete chord reached the target, so waiting for a fetch would be
// pointless. The expected list is full_sequence without its second "sleep 250" and its
// "wait_fetch".
TEST(PasteText, FewerKeysRestoreAtOnceWithoutWaiting) {
    Paste p;
    p.keys->set_events_sent(3);
    EXPECT_FALSE(p.run("héllo").ok());
    EXPECT_EQ(p.journal->entries(),
              (Entries{"snapshot", "offer héllo", "sleep 250", "sleep 50", "target 77", "keys", "restore 1"}));
    EXPECT_EQ(p.clipboard->contents(), (framework::ClipboardContents{{"text/plain", bytes("before")}}));
}

// A program that has not fetched the text by the bound may still have the keys waiting (it is
// stopped or busy): the text stays on the clipboard, so that those keys paste what the user said.
TEST(PasteText, LeavesTheTextOnTheClipboardWhenTheTargetNeverFetchedIt) {
    Paste p;
    p.clipboard->set_paste_fetched(false);
    test_support::LogCapture log;
    const auto result = p.run("héllo");
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->target_did_not_fetch);
    Entries expected = full_sequence;
    // The last entry is "restore 1"; the steps before it, including the full wait, stay the same.
    expected.pop_back();  // no restore
    EXPECT_EQ(p.journal->entries(), expected);
    EXPECT_EQ(p.clipboard->contents(), (framework::ClipboardContents{{"text/plain", bytes("héllo")}}));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, framework::log::Level::Warn);
    EXPECT_TRUE(log.records()[0].message.ends_with("the text stays on the clipboard for a late paste"))
        << log.records()[0].message;
    // The next paste saves and restores what is on the clipboard now: the text the user said.
    Paste next;
    // The constructor of next has already put "before" on its own clipboard, so swapping here
    // keeps "héllo" on the shared one. The second paste must treat that text as the user's
    // contents and put it back after "again".
    next.clipboard = p.clipboard;
    next.clipboard->set_paste_fetched(true);
    ASSERT_TRUE(next.run("again").ok());
    EXPECT_EQ(p.clipboard->contents(), (framework::ClipboardContents{{"text/plain", bytes("héllo")}}));
}

// With no window in front nobody can tell whether the keys paste later: the clipboard comes back.
TEST(PasteText, RestoresAfterTheBoundWhenNoTargetIsKnown) {
    Paste p;
    p.clipboard->set_paste_fetched(false);
    // Without a foreground window there is no target to blame for the missing fetch, so the flag
    // stays false and the normal restore runs.
    p.windows->set_foreground(std::nullopt);
    const auto result = p.run("héllo");
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->target_did_not_fetch);
    EXPECT_EQ(p.journal->entries().back(), "restore 1");
    EXPECT_EQ(p.clipboard->contents(), (framework::ClipboardContents{{"text/plain", bytes("before")}}));
}

// Only a known target that never fetched the text makes the caller hand it over another way;
// without a window in front, or with the text replaced on the clipboard, nobody can tell.
TEST(PasteText, TellsTheCallerOnlyWhenAKnownTargetNeverFetchedTheText) {
    struct Case {
        const char* what;
        bool fetched;
        bool window_in_front;
        bool copied_meanwhile;
        bool did_not_fetch;
    };
    const std::vector<Case> cases = {
        {"fetched", true, true, false, false},
        {"not fetched", false, true, false, true},
        {"no window in front", false, false, false, false},
        {"replaced on the clipboard", false, true, true, false},
    };
    for (const auto& c : cases) {
        Paste p;
        p.clipboard->set_paste_fetched(c.fetched);
        if (!c.window_in_front) p.windows->set_foreground(std::nullopt);
        // The chord callback runs while the keys are being sent, which is after the offer and
        // before the restore. A write at that moment stands for the user copying something during
        // the paste.
        if (c.copied_meanwhile) p.keys->on_chord([&] { (void)p.clipboard->write_text("copied"); });
        const auto result = p.run("héllo");
        ASSERT_TRUE(result.ok()) << c.what;
        EXPECT_EQ(result->target_did_not_fetch, c.did_not_fetch) << c.what;
        // The outcome serializes to null in the ordinary case, so a page sees an object just when
        // it has to act on the missing fetch.
        const framework::Json answer =
            c.did_not_fetch ? framework::Json{{"targetFetched", false}} : framework::Json(nullptr);
        EXPECT_EQ(framework::Json(*result), answer) << c.what;
    }
}

// The target is looked up after the pauses, right before the keys, so index 4 shows what was in
// front then. The bounded wait is still in the journal with target 0.
TEST(PasteText, TheKeysGoToTheForegroundWindowOfTheMomentTheyAreSent) {
    Paste p;
    p.windows->set_foreground(std::nullopt);
    ASSERT_TRUE(p.run("héllo").ok());
    Entries expected = full_sequence;
    expected[4] = "target 0";  // nothing in front: no program's fetch can end the wait
    EXPECT_EQ(p.journal->entries(), expected);
}

// The keys wait for a modifier other than Control that the user still holds (it would make them
// another chord), at most paste_user_keys_bound, and that wait comes off the wait for the target
// so that the paste still answers within the page's step. Nothing down: nothing waits.
TEST(PasteText, TheKeysWaitForTheUsersModifiersToComeUp) {
    struct Case {
        const char* what;
        int queries_down;
        int pauses;
        const char* fetch_wait;
        std::optional<std::string> log;
    };
    const std::vector<Case> cases = {
        {"nothing down", 0, 0, "wait_fetch 2150", std::nullopt},
        {"let go after three asks", 3, 3, "wait_fetch 2120", "The paste waited 30 ms for the user's keys to come up"},
        {"held past the bound", 1000, 100, "wait_fetch 1150",
         "The user's keys were still down after 1000 ms; pasting anyway"},
    };
    for (const auto& c : cases) {
        Paste p;
        // The simulated keyboard answers "still down" for this many queries. With 3, the paste
        // pauses three times for 10 ms, and the fetch wait shrinks from 2150 to 2120.
        p.keys->hold_other_modifier_for(c.queries_down);
        test_support::LogCapture log;
        ASSERT_TRUE(p.run("héllo").ok()) << c.what;
        Entries expected = full_sequence;
        // The pauses belong between "sleep 50" and the target entry, so that the target is read
        // after the user has let go. At the bound, 100 pauses of 10 ms use up 1000 ms and leave
        // 1150.
        expected.insert(expected.begin() + 4, c.pauses, "sleep 10");
        expected[expected.size() - 2] = c.fetch_wait;
        EXPECT_EQ(p.journal->entries(), expected) << c.what;
        if (c.log) {
            ASSERT_EQ(log.records().size(), 1u) << c.what;
            EXPECT_EQ(log.records()[0].message, *c.log) << c.what;
        } else {
            EXPECT_TRUE(log.records().empty()) << c.what;
        }
    }
}

// A grabbed shortcut key down lends the keyboard to us: the keys go out once it is up.
TEST(PasteText, TheKeysWaitForTheShortcutKeyToComeUp) {
    Paste p;
    framework::global_shortcut::HeldShortcutKeys held;
    held.pressed();
    // Starts as true so that the test also fails if the chord callback never runs.
    std::atomic<bool> down_at_the_keys{true};
    p.keys->on_chord([&] { down_at_the_keys = held.any_down(); });
    // The key is released from another thread in real time, because the paste blocks this one
    // until it comes up.
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.released();
    });
    const auto result = paste_text(*p.clipboard, p.desktop, p.slot, "héllo", &held);
    // Join before the fatal assertion: leaving the test with a joinable thread would end the whole
    // process.
    user.join();
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(down_at_the_keys.load());
    EXPECT_EQ(p.keys->chords_sent(), 1);
}

// A key held on (the next dictation held to talk) is not waited out: the keys go out at the bound.
TEST(PasteText, AShortcutKeyHeldPastTheBoundIsNotWaitedOut) {
    Paste p;
    framework::global_shortcut::HeldShortcutKeys held;
    held.pressed();
    test_support::LogCapture log;
    ASSERT_TRUE(paste_text(*p.clipboard, p.desktop, p.slot, "héllo", &held).ok());
    Entries expected = full_sequence;
    expected[expected.size() - 2] = "wait_fetch 1150";
    EXPECT_EQ(p.journal->entries(), expected);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "The user's keys were still down after 1000 ms; pasting anyway");
}

// The restore must not destroy something newer than the paste. Although the text was never
// fetched, the log has one record, about the changed clipboard, and none about a late paste.
TEST(PasteText, ACopyDuringThePasteIsNotOverwrittenByTheRestore) {
    Paste p;
    p.clipboard->set_paste_fetched(false);
    // The copy lands while the paste waits for its target.
    p.keys->on_chord([&] { EXPECT_EQ(p.clipboard->write_text("copied"), ClipboardStatus::Written); });
    test_support::LogCapture log;
    ASSERT_TRUE(p.run("héllo").ok());
    EXPECT_EQ(p.clipboard->contents(), (framework::ClipboardContents{{"text/plain", bytes("copied")}}));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "The clipboard changed during the paste; leaving it as it is");
}

// If the old contents cannot be saved they could not be brought back either, so the paste gives up
// before offering its text.
TEST(PasteText, SnapshotFailureStopsBeforeTheClipboardChanges) {
    Paste p;
    p.clipboard->fail_read(true);
    const auto result = p.run("héllo");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error_text(), "Failed to open clipboard for snapshot");
    EXPECT_EQ(p.journal->entries(), (Entries{"snapshot"}));
}

// A clipboard that could not be opened was not changed, so there is nothing to restore. Sending
// keys now would paste the old contents.
TEST(PasteText, UnreachableClipboardOnWriteSendsNoKeysAndRestoresNothing) {
    Paste p;
    p.clipboard->set_offer_status(ClipboardStatus::Unreachable);
    const auto result = p.run("héllo");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error_text(), "Failed to open clipboard for write");
    EXPECT_EQ(p.journal->entries(), (Entries{"snapshot", "offer héllo"}));
}

// Unlike an unreachable clipboard, a refused write may already have disturbed the contents. The
// saved ones are put back, and no keys are sent.
TEST(PasteText, RefusedWritePutsTheSavedClipboardBackBeforeAnswering) {
    Paste p;
    p.clipboard->set_offer_status(ClipboardStatus::Refused);
    const auto result = p.run("héllo");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error_text(), "SetClipboardData failed");
    EXPECT_EQ(p.journal->entries(), (Entries{"snapshot", "offer héllo", "restore 1"}));
    EXPECT_EQ(p.clipboard->contents(), (framework::ClipboardContents{{"text/plain", bytes("before")}}));
}

// An empty snapshot is a valid state to restore. Skipping the restore because nothing was saved
// would leave "héllo" behind.
TEST(PasteText, EmptyClipboardIsEmptyAgainAfterThePaste) {
    Paste p;
    p.clipboard->set_contents({});
    EXPECT_TRUE(p.run("héllo").ok());
    EXPECT_TRUE(p.clipboard->contents().empty());
}

// Both threads share one clipboard. If the second paste took its snapshot while the first one's
// text was there, it would later restore "one" or "two" instead of "before".
TEST(PasteText, TwoPastesNeverInterleave) {
    Paste p;
    // Pauses that really take a little time give a missing lock every chance to show.
    p.desktop.sleeper = std::make_shared<platform::sim::SimSleeper>(p.journal, 0.02);
    std::thread first([&] { EXPECT_TRUE(p.run("one").ok()); });
    std::thread second([&] { EXPECT_TRUE(p.run("two").ok()); });
    first.join();
    second.join();
    const Entries entries = p.journal->entries();
    ASSERT_EQ(entries.size(), 2 * full_sequence.size());
    // Which thread goes first is open, so either text is accepted. With nine entries per paste the
    // blocks start at 0 and 9, and each must open with a snapshot and end with a restore.
    for (std::size_t start : {std::size_t{0}, full_sequence.size()}) {
        EXPECT_EQ(entries[start], "snapshot");
        EXPECT_TRUE(entries[start + 1] == "offer one" || entries[start + 1] == "offer two");
        EXPECT_EQ(entries[start + full_sequence.size() - 1], "restore 1");
    }
    EXPECT_EQ(p.clipboard->contents(), (framework::ClipboardContents{{"text/plain", bytes("before")}}));
}

// This overload takes the application handle and finds the clipboard through the registered
// service. The desktop still comes from the fixture, whose own clipboard plays no part.
TEST(PasteText, CommandBodyUsesTheApplicationClipboardService) {
    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    framework::Builder builder(backend);
    auto clipboard = std::make_shared<platform::sim::SimClipboard>();
    clipboard->set_contents({{"text/plain", bytes("kept")}});
    // The factory hands out the very object the test keeps, so its contents can be checked after
    // the paste.
    builder.plugin(std::make_unique<framework::ClipboardService>([clipboard](const auto&) { return clipboard; }));
    auto built = builder.build(framework::AppConfig{});
    ASSERT_TRUE(built.ok());
    framework::headless::HeadlessRunner runner(backend, std::move(**built));

    Paste p;
    EXPECT_TRUE(paste_text(runner.handle(), p.desktop, "héllo", nullptr).ok());
    EXPECT_EQ(p.keys->chords_sent(), 1);
    EXPECT_EQ(clipboard->contents(), (framework::ClipboardContents{{"text/plain", bytes("kept")}}));
}
