// Pasting into a real text field of another program on a real X server, with the user's
// clipboard read back by yet another program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QWindow>

#include <thread>

#include "child_process.hpp"
#include "clipboard/clipboard_snapshot.hpp"
#include "clipboard/paste.hpp"
#include "framework/services/clipboard/x11_clipboard_targets.hpp"
#include "gui_test_main.hpp"
#include "platform/linux/x11_window_focus.hpp"
#include "platform/linux/xcb_connection.hpp"
#include "platform/linux/xtest_key_injector.hpp"
#include "support/log_capture.hpp"

using namespace app_lib::clipboard;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

const std::string pasted = "h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93";  // "héllo wörld ✓"

struct UserClipboard {
    std::string text = "the user's own text \xc3\xbc";
    std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20) + "\xff\x00\x7f";
    std::string custom = std::string("\x00\x01\x02zarn\xff", 8);
};

std::string clipboard_target(const std::string& target) {
    return output_of({"xclip", "-selection", "clipboard", "-o", "-t", target});
}

bool clipboard_holds(const UserClipboard& user) {
    return clipboard_target("text/plain") == user.text && clipboard_target("image/png") == user.png &&
           clipboard_target("application/x-zarn-test") == user.custom;
}

struct X11Paste : ::testing::Test {
    TemporaryDirectory directory;
    std::shared_ptr<platform::linux_backend::X11WindowFocus> windows =
        std::make_shared<platform::linux_backend::X11WindowFocus>();
    DesktopAccess desktop{windows, std::make_shared<platform::linux_backend::XTestKeyInjector>(), nullptr,
                          std::make_shared<platform::SystemSleeper>()};
    std::shared_ptr<framework::Clipboard> clipboard = framework::make_x11_clipboard(gui_thread_runner());
    UserClipboard user;
    std::unique_ptr<ChildProcess> owner;
    platform::linux_backend::XcbConnection x_connection;

    // Puts three formats on the clipboard from another program, as a user's copy would.
    void copy_as_the_user() {
        owner = std::make_unique<ChildProcess>(
            std::vector<std::string>{ZARN_CLIPBOARD_OWNER_PROGRAM, "text/plain", directory.write("text", user.text),
                                     "image/png", directory.write("png", user.png), "application/x-zarn-test",
                                     directory.write("custom", user.custom)},
            std::vector<std::string>{}, true);
        ASSERT_EQ(owner->read_line(), "ready");
    }

    std::unique_ptr<ChildProcess> start_field(std::vector<std::string> options = {}) {
        std::vector<std::string> arguments{ZARN_TEXT_FIELD_PROGRAM, "--report", (directory.path() / "field").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto field = std::make_unique<ChildProcess>(std::move(arguments));
        EXPECT_TRUE(eventually([&] { return has_the_keyboard(*field); }, 10s));
        return field;
    }

    // The window manager names the field's window active and the X server sends the keys to
    // it: a window manager may name a new window active a moment before it hands it the focus.
    bool has_the_keyboard(const ChildProcess& field) {
        const auto foreground = windows->foreground_window();
        if (!foreground || foreground->process_id != static_cast<uint32_t>(field.pid())) return false;
        auto focus = platform::linux_backend::xcb_owned(
            xcb_get_input_focus_reply(x_connection.get(), xcb_get_input_focus(x_connection.get()), nullptr));
        return focus && focus->focus == foreground->window;
    }

    uint32_t foreground_pid() {
        const auto foreground = windows->foreground_window();
        return foreground ? foreground->process_id : 0;
    }

    std::string field_text() { return read_file(directory.path() / "field"); }
};

}  // namespace

TEST_F(X11Paste, PastesIntoTheFocusedFieldAndPutsEveryFormatBack) {
    copy_as_the_user();
    auto field = start_field();
    ForegroundWindowSlot slot;

    const auto result = paste_text(*clipboard, desktop, slot, pasted);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->target_did_not_fetch);

    EXPECT_TRUE(eventually([&] { return field_text() == pasted; }, 6s)) << field_text();
    EXPECT_TRUE(eventually([&] { return clipboard_holds(user); }, 6s))
        << clipboard_target("text/plain") << " | " << clipboard_target("TARGETS");
}

// Busy targets that take the keys, and so read the clipboard, well after the 250 ms: the
// paste waits for them while a clipboard manager reads every new clipboard at once.
struct X11PasteIntoABusyTarget : X11Paste, ::testing::WithParamInterface<int> {};

TEST_P(X11PasteIntoABusyTarget, TheTargetGetsTheTextAndTheUserHisClipboardAfterIt) {
    copy_as_the_user();
    const auto seen = directory.path() / "manager";
    ChildProcess manager({"sh", "-c",
                          "while :; do xclip -selection clipboard -o -t UTF8_STRING >>'" + seen.string() +
                              "' 2>/dev/null; sleep 0.05; done"},
                         {}, false, true);
    auto field = start_field({"--busy-ms", std::to_string(GetParam())});
    ForegroundWindowSlot slot;

    const auto started = std::chrono::steady_clock::now();
    const auto result = paste_text(*clipboard, desktop, slot, pasted);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->target_did_not_fetch);

    EXPECT_TRUE(eventually([&] { return field_text() == pasted; }, 6s)) << field_text();
    EXPECT_NE(read_file(seen).find(pasted), std::string::npos) << "the manager never read the pasted text";
    // Restored as soon as the target read, not at the end of the bound.
    EXPECT_TRUE(clipboard_holds(user));
    EXPECT_GE(took, paste_keystroke_delay + std::chrono::milliseconds(GetParam()));
    EXPECT_LT(std::chrono::milliseconds(get_paste_diagnostics().clipboard_restore_delay_ms), paste_fetch_bound);
}

INSTANTIATE_TEST_SUITE_P(ReadingLate, X11PasteIntoABusyTarget, ::testing::Values(800, 1500, 2000));

TEST_F(X11Paste, APasteNothingFetchesAnswersWithinTheWebUiStepAndLeavesItsText) {
    copy_as_the_user();
    auto field = start_field({"--read-only"});
    ForegroundWindowSlot slot;

    const auto started = std::chrono::steady_clock::now();
    const auto result = paste_text(*clipboard, desktop, slot, pasted);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result.ok());

    // The web UI is told, so that it copies the text itself and says so. The wait ends at the
    // bound that keeps the answer inside the web UI's own limit for the paste (how long the
    // whole call took depends on the machine's load, so it is not what is checked here).
    EXPECT_TRUE(result->target_did_not_fetch);
    // The text stays, served by us, as the web UI's copy would leave it.
    EXPECT_EQ(clipboard_target("UTF8_STRING"), pasted);
    // The diagnostics tell the wait that really happened: the whole bound.
    const auto waited = std::chrono::milliseconds(get_paste_diagnostics().clipboard_restore_delay_ms);
    EXPECT_GE(waited, paste_fetch_bound);
    EXPECT_LT(waited, took);
}

// A program stopped before the keys reach it reads them when it wakes, after the paste's bound:
// the keys then paste the text, not the clipboard the user had before.
TEST_F(X11Paste, AProgramThatWakesAfterTheBoundPastesTheText) {
    copy_as_the_user();
    auto field = start_field();
    ForegroundWindowSlot slot;
    ASSERT_EQ(kill(field->pid(), SIGSTOP), 0);
    const auto result = paste_text(*clipboard, desktop, slot, pasted);
    ASSERT_EQ(kill(field->pid(), SIGCONT), 0);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->target_did_not_fetch);
    EXPECT_TRUE(eventually([&] { return field_text() == pasted; }, 6s)) << field_text();
    EXPECT_EQ(clipboard_target("UTF8_STRING"), pasted);
}

// A modifier the user still holds would make the keys Control+Shift+V, which is no paste: the
// keys wait until it is up.
TEST_F(X11Paste, TheKeysWaitForAModifierTheUserStillHolds) {
    copy_as_the_user();
    auto field = start_field();
    ForegroundWindowSlot slot;
    output_of({"xdotool", "keydown", "Shift_L"});
    std::thread letting_go([] {
        std::this_thread::sleep_for(600ms);
        output_of({"xdotool", "keyup", "Shift_L"});
    });
    const auto result = paste_text(*clipboard, desktop, slot, pasted);
    letting_go.join();
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->target_did_not_fetch);
    EXPECT_TRUE(eventually([&] { return field_text() == pasted; }, 6s)) << field_text();
    EXPECT_TRUE(eventually([&] { return clipboard_holds(user); }, 6s));
}

TEST_F(X11Paste, ACopyDuringAnUnansweredPasteIsKept) {
    copy_as_the_user();
    auto field = start_field({"--read-only"});
    ForegroundWindowSlot slot;

    // The web UI's fallback copy (or the notification's Copy) while the paste still waits.
    std::thread copy([&] {
        std::this_thread::sleep_for(700ms);
        EXPECT_TRUE(copy_text_to_clipboard(*clipboard, "copied").ok());
    });
    ASSERT_TRUE(paste_text(*clipboard, desktop, slot, pasted).ok());
    copy.join();

    EXPECT_EQ(clipboard_target("UTF8_STRING"), "copied");
    std::this_thread::sleep_for(paste_fetch_bound);
    EXPECT_EQ(clipboard_target("UTF8_STRING"), "copied");
}

TEST_F(X11Paste, AnEmptyClipboardIsEmptyAgainAfterThePaste) {
    ASSERT_EQ(clipboard->write_all({}, nullptr).status, framework::ClipboardStatus::Written);
    ASSERT_EQ(framework::clipboard_targets_on_x11(2s), std::vector<std::string>{});
    auto field = start_field();
    ForegroundWindowSlot slot;

    ASSERT_TRUE(paste_text(*clipboard, desktop, slot, pasted).ok());

    EXPECT_TRUE(eventually([&] { return field_text() == pasted; }, 6s)) << field_text();
    EXPECT_EQ(framework::clipboard_targets_on_x11(2s), std::vector<std::string>{});
}

TEST_F(X11Paste, ARestoredFormatTheClipboardCannotOfferIsReported) {
    // X target names are Latin-1: a format named outside it cannot come back under its name.
    const std::string unoffered = "application/x-zarn-\xe2\x82\xac";
    test_support::LogCapture log(framework::log::Level::Warn);
    ASSERT_TRUE(restore_clipboard_snapshot(*clipboard, {{"text/plain", {'a'}}, {unoffered, {'b'}}}).ok());
    EXPECT_EQ(clipboard_target("text/plain"), "a");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message,
              "Failed to restore clipboard format " + unoffered + ": the clipboard does not offer it");
}

TEST_F(X11Paste, BringsBackTheRememberedWindowWhenOurOwnWindowIsInFront) {
    copy_as_the_user();
    auto field = start_field();
    ForegroundWindowSlot slot;
    sample_foreground_window(*windows, slot);
    ASSERT_TRUE(slot.load().has_value());

    std::unique_ptr<QWindow> own;
    platform::WindowId own_id = 0;
    gui_thread_runner()([&] {
        own = std::make_unique<QWindow>();
        own->resize(300, 200);
        own->show();
        own_id = own->winId();
    });
    // As when the user clicks one of our windows.
    ASSERT_TRUE(eventually(
        [&] {
            windows->activate(own_id);
            return foreground_pid() == static_cast<uint32_t>(getpid());
        },
        10s));

    ASSERT_TRUE(paste_text(*clipboard, desktop, slot, pasted).ok());

    EXPECT_TRUE(eventually([&] { return field_text() == pasted; }, 6s)) << field_text();
    gui_thread_runner()([&] { own.reset(); });
}

TEST_F(X11Paste, WithoutAWindowManagerTheFocusedWindowNamesItsProcess) {
    using platform::linux_backend::xcb_owned;
    platform::linux_backend::XcbConnection x;
    xcb_connection_t* connection = x.get();
    ASSERT_NE(connection, nullptr);
    auto wm_check = xcb_owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (wm_check && xcb_get_property_value_length(wm_check.get()) > 0) GTEST_SKIP() << "a window manager runs";

    // A bare window that names no process: the X-Resource extension still knows its client.
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(connection, window);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const auto foreground = windows->foreground_window();
    ASSERT_TRUE(foreground.has_value());
    EXPECT_EQ(foreground->window, window);
    EXPECT_EQ(foreground->process_id, static_cast<uint32_t>(getpid()));
    xcb_destroy_window(connection, window);
}

TEST_F(X11Paste, CopyLeavesTheTextOnTheClipboard) {
    copy_as_the_user();
    ASSERT_TRUE(copy_text_to_clipboard(*clipboard, pasted).ok());
    EXPECT_EQ(clipboard_target("UTF8_STRING"), pasted);
    EXPECT_EQ(clipboard_target("text/plain"), pasted);
}
