#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "focused_element_read.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "surrounding_text.hpp"

using namespace app_lib::surrounding_text;
using framework::global_shortcut::HeldShortcutKeys;
using std::chrono::milliseconds;

namespace {

// A clock that moves only when the code under test pauses, by the length of the pause.
struct TestClock : platform::Sleeper {
    std::shared_ptr<platform::sim::CallJournal> journal = std::make_shared<platform::sim::CallJournal>();
    std::atomic<int64_t> elapsed_ms{0};

    std::chrono::steady_clock::time_point now() const {
        return std::chrono::steady_clock::time_point{} + std::chrono::hours(1) + milliseconds(elapsed_ms.load());
    }
    void advance(milliseconds duration) { elapsed_ms += duration.count(); }
    void sleep_for(milliseconds duration) override {
        journal->record("sleep " + std::to_string(duration.count()));
        advance(duration);
    }
};

struct Desktop {
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<platform::sim::CallJournal> journal = clock->journal;
    std::shared_ptr<platform::sim::SimWindowFocus> windows = std::make_shared<platform::sim::SimWindowFocus>();
    std::shared_ptr<platform::sim::SimAccessibilityReader> reader =
        std::make_shared<platform::sim::SimAccessibilityReader>();
    app_lib::clipboard::DesktopAccess desktop{windows, nullptr, reader, clock};
    HeldShortcutKeys keys{[clock = clock] { return clock->now(); }};

    Desktop() {
        platform::FocusedElement field;
        field.has_text = true;
        field.has_editable_text = true;
        field.text = platform::FocusedText{"Dear team, ", "Dear team, "};
        reader->set_focused_element(field);
    }
    std::size_t reads() const { return reader->read_limits().size(); }
    std::size_t pauses() const { return journal->entries().size(); }
};

}  // namespace

// The program in front shows no focused element for a moment around a shortcut key's grab.
TEST(FocusedElementRead, WaitsOutAShortcutKeysGrabOnlyWhenTheFocusIsMissing) {
    const struct {
        const char* name;
        int hidden_reads;  // how many reads find no focused element
        std::optional<milliseconds> key_came_up;  // how long ago; nothing: never pressed
        bool found;
        std::size_t reads;
    } cases[] = {
        {"found at once: no waiting", 0, milliseconds(5), true, 1},
        {"no shortcut key ever down: the answer stands", 1, std::nullopt, false, 1},
        {"the key came up long ago: the answer stands", 1, milliseconds(900), false, 1},
        {"the key just came up: read again until the focus is back", 3, milliseconds(10), true, 4},
        // (400 - 300) / 20 more reads, then the answer stands.
        {"no focus comes back within the program's moment", 1000, milliseconds(300), false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        if (c.key_came_up) {
            d.keys.pressed();
            d.keys.released();
            d.clock->advance(*c.key_came_up);
        }
        d.reader->hide_focus_for_reads(c.hidden_reads);
        const auto element = read_focused_element(d.desktop, &d.keys, 100);
        EXPECT_EQ(element.has_value(), c.found);
        EXPECT_EQ(d.reads(), c.reads);
        EXPECT_EQ(d.pauses(), c.reads - 1);
        for (const auto& pause : d.journal->entries()) EXPECT_EQ(pause, "sleep 20");
    }
}

TEST(FocusedElementRead, ReadsAgainOnceTheHeldKeyComesUp) {
    Desktop d;
    d.keys.pressed();
    d.reader->hide_focus_for_reads(2);
    std::thread key_up([&] {
        std::this_thread::sleep_for(milliseconds(60));
        d.keys.released();
    });
    // The start of a dictation while the trigger is held, and its stop a moment later.
    const SurroundingText text = read_surrounding_text(d.desktop, &d.keys);
    key_up.join();
    EXPECT_EQ(text.context_before, "Dear team, ");
    EXPECT_EQ(d.reads(), 3u);

    d.keys.pressed();
    d.reader->hide_focus_for_reads(1);
    std::thread second_up([&] {
        std::this_thread::sleep_for(milliseconds(60));
        d.keys.released();
    });
    EXPECT_TRUE(focused_element_accepts_text(d.desktop, &d.keys));
    second_up.join();
}

TEST(FocusedElementRead, GivesUpOnAKeyHeldPastItsPatience) {
    Desktop d;
    d.keys.pressed();
    d.reader->hide_focus_for_reads(1);
    KeyGrabPatience patience;
    patience.key_up = milliseconds(30);
    EXPECT_FALSE(read_focused_element(d.desktop, &d.keys, 0, patience).has_value());
    EXPECT_EQ(d.reads(), 1u);
    EXPECT_EQ(d.pauses(), 0u);
    // Without the shortcut keys to ask, a read never waits.
    d.reader->hide_focus_for_reads(1);
    EXPECT_FALSE(focused_element_accepts_text(d.desktop));
}

TEST(FocusedElementRead, StopsRetryingOnceTheProgramHadItsMomentHoweverLongEachReadTook) {
    // The key comes up during the first read; then the program stops, and every read takes the
    // reader's whole time limit.
    struct HangingReader : platform::AccessibilityReader {
        std::shared_ptr<TestClock> clock;
        HeldShortcutKeys* keys = nullptr;
        int reads = 0;
        std::optional<platform::FocusedElement> focused_element(std::size_t) override {
            if (++reads == 1) keys->released();
            else clock->advance(milliseconds(2500));
            return std::nullopt;
        }
        std::optional<std::string> first_entry_text(uint32_t) override { return std::nullopt; }
    };
    Desktop d;
    auto hanging = std::make_shared<HangingReader>();
    hanging->clock = d.clock;
    hanging->keys = &d.keys;
    d.desktop.accessibility = hanging;
    d.keys.pressed();
    EXPECT_FALSE(read_focused_element(d.desktop, &d.keys, 0).has_value());
    EXPECT_EQ(hanging->reads, 2);
}
