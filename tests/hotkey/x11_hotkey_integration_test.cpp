// The hotkeys against a real X server (run under Xvfb): keys are typed through XTEST, the
// global shortcuts are real key grabs and the keyboard hook reads real XInput2 raw events.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "escape_cancel.hpp"
#include "framework/services/global_shortcut/x11_keyboard_map.hpp"
#include "framework/services/global_shortcut/x11_shortcut_grabber.hpp"
#include "hotkey/binding_commands.hpp"
#include "hotkey_test_app.hpp"
#include "platform/linux/xinput_keyboard_hook.hpp"

using namespace hotkey_test;
using namespace std::chrono_literals;

namespace {

// A client of its own that types through XTEST and can show a focused window.
class XClient {
public:
    // xcb_connect answers a connection object even when it fails, so the error has to be asked for
    // before the setup data is read. The null display name means the one in DISPLAY.
    XClient() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        map_ = *framework::x11::KeyboardMap::load(connection_);
    }
    ~XClient() { xcb_disconnect(connection_); }

    // Takes the first keycode that carries the keysym, and throws std::out_of_range when the
    // keyboard map has none. The tests compare received presses with this same keycode.
    xcb_keycode_t keycode(xcb_keysym_t keysym) const { return map_.keycodes_for(keysym).at(0); }
    void key(xcb_keysym_t keysym, bool down) {
        xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym), XCB_CURRENT_TIME, root_,
                            0, 0, 0);
        // Without this the request could wait in xcb's output buffer; after it the server has
        // taken the key, though the application's own threads may still have to handle it.
        sync();
    }
    void tap(xcb_keysym_t keysym) {
        key(keysym, true);
        key(keysym, false);
    }
    // The focus itself is of no interest: waiting for any reply sends what is buffered and proves
    // the server has processed the requests before it.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    // A mapped window with the keyboard focus that records the key presses it receives.
    void show_focused_window() {
        window_ = xcb_generate_id(connection_);
        // The structure events arrive in the same queue as the key presses, so
        // take_window_key_presses() has to sort them out.
        uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(connection_, window_);
        sync();
        // The server refuses the focus to a window that is not viewable, so mapping has to come
        // first.
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        sync();
    }
    std::vector<xcb_keycode_t> take_window_key_presses() {
        // Events the server sent ahead of the reply are in xcb's queue once the reply is read, so
        // the polling below finds them without blocking.
        sync();
        std::vector<xcb_keycode_t> presses;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit only marks events made by SendEvent; masking it off leaves the event
            // type.
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
                presses.push_back(reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            }
            std::free(event);
        }
        return presses;
    }
    // The presses the window receives, waiting up to 5 s for `expected` of them: a press the hook
    // held reaches the window only once the hook thread has let it go.
    std::vector<xcb_keycode_t> wait_for_window_key_presses(std::size_t expected) {
        std::vector<xcb_keycode_t> presses;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Fewer than expected come back on a timeout, and more if one read brings extra presses,
        // so a comparison with the exact list catches both. With 0 expected it returns without
        // looking at the queue.
        while (presses.size() < expected && std::chrono::steady_clock::now() < deadline) {
            for (xcb_keycode_t press : take_window_key_presses()) presses.push_back(press);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return presses;
    }
    // The checked request waits for the server's verdict: a combination that another client has
    // grabbed comes back as an error. A successful grab lasts until this client disconnects, so
    // the XClient must outlive the part of the test that relies on it.
    bool grab(uint16_t modifiers, xcb_keysym_t keysym) {
        auto error = xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode(keysym),
                                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    framework::x11::KeyboardMap map_;
};

// Tests the condition before the deadline, so it runs at least once and a condition that already
// holds costs no sleep. Gives up after about 5 s.
bool wait_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::size_t count(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// The test application with the real X11 backends in place of the simulated ones.
struct X11App : HotkeyTestApp {
    // With `count_xtest_as_physical` false the hook treats keys typed by XClient as injected and
    // reports nothing for them, which leaves the real grabs as the only route to an event. Tests
    // that need the hook to react to typed keys pass true.
    explicit X11App(bool count_xtest_as_physical) {
        hook_backend.reset();
        auto backend = platform::linux_backend::make_xinput_keyboard_hook({count_xtest_as_physical});
        real_hook_backend = backend;
        // The hook comes before the state, because the state is built around the hook it is given;
        // a state made earlier would still refer to the simulated one.
        hook = std::make_shared<app_lib::keyboard_hook::KeyboardHook>(backend);
        state = app_lib::hotkey::default_hotkey_state(hook);
        debounce = std::make_shared<app_lib::hotkey::ShortcutDebounce>();
    }
    // A destructor's body runs before its members and base are destroyed, so the backend stops
    // while the hook, state and runner it may still reach exist.
    ~X11App() { real_hook_backend->stop(); }

    // Replaces the usual start(): builds the application around the same state and debounce but
    // with a grabber that makes real X11 key grabs. Any client meant to hold a key first must have
    // grabbed it before this call.
    void start_with_x11_shortcuts() {
        framework::Builder builder(backend);
        builder.manage(state);
        builder.plugin(app_lib::hotkey::build_global_shortcut_plugin(framework::global_shortcut::make_x11_shortcut_grabber(),
                                                                      debounce));
        framework::AppConfig config;
        config.identifier = "com.example.hotkey";
        auto built = builder.build(std::move(config));
        // Both layers are checked, since the build can fail or succeed without an application, and
        // the double dereference below needs one. A failure leaves only this helper, with `runner`
        // not set here.
        ASSERT_TRUE(built.ok() && built->has_value());
        runner = std::make_unique<framework::headless::HeadlessRunner>(backend, std::move(**built));
    }

    // Kept beside the hook so that the backend can be stopped directly.
    std::shared_ptr<platform::KeyboardHookBackend> real_hook_backend;
};

}  // namespace

TEST(X11Hotkeys, TheDefaultShortcutTogglesOnceAndReleasesOnce) {
    // The typed keys count as injected, so the hook stays silent and the events seen here come
    // from the key grab alone.
    X11App app(false);
    app.start_with_x11_shortcuts();
    ASSERT_TRUE(app.service().is_registered("CmdOrCtrl+Shift+Space"));
    XClient keyboard;
    // Taken before the first key goes down, so the span up to `released_seen` is sure to enclose
    // the two server times compared at the end.
    const auto pressed_at = std::chrono::steady_clock::now();
    keyboard.key(XK_Control_L, true);
    keyboard.key(XK_Shift_L, true);
    keyboard.key(XK_space, true);
    ASSERT_TRUE(wait_until([&] { return count(app.event_names(), "recording-toggle-requested") == 1; }));
    // The grab has the keyboard while the key is down.
    EXPECT_EQ(app.service().held_keys().wait_until_up(0ms), std::nullopt);
    std::this_thread::sleep_for(700ms);  // long enough for the server's auto-repeat to start
    keyboard.key(XK_space, false);
    keyboard.key(XK_Shift_L, false);
    keyboard.key(XK_Control_L, false);
    ASSERT_TRUE(wait_until([&] { return count(app.event_names(), "recording-released") == 1; }));
    const auto released_seen = std::chrono::steady_clock::now();
    EXPECT_TRUE(app.service().held_keys().wait_until_up(0ms).has_value());
    // Time for a surplus event to show up: X11 auto-repeat sends further releases and presses of a
    // held key, and none of them may become another toggle or release.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(app.event_names(), (std::vector<std::string>{"recording-toggle-requested", "recording-released"}));

    // The events carry the server's times of the two keys: the span between them lies within
    // the time from sending the press until the release was seen.
    const auto emitted = app.backend->emitted();
    const auto press_time = emitted[0].payload.at("keyTimeMs").get<uint32_t>();
    const auto release_time = emitted[1].payload.at("keyTimeMs").get<uint32_t>();
    // Unsigned subtraction stays right when the server's 32-bit millisecond clock wraps between
    // the two keys: a press at 4294967290 and a release at 5 give 11.
    const uint32_t held = release_time - press_time;
    EXPECT_GT(held, 0u);
    // The extra 1 covers rounding to whole milliseconds: a true span of 900.2 ms is cut to 900
    // here, while server times cut from 10.9 and 911.1 differ by 901.
    EXPECT_LE(held, std::chrono::duration_cast<std::chrono::milliseconds>(released_seen - pressed_at).count() + 1);
}

TEST(X11Hotkeys, ADefaultShortcutHeldByAnotherProgramDoesNotStopTheStart) {
    XClient other;
    // Grabbed before the application starts, so that its own attempt at the same combination is
    // the one refused.
    ASSERT_TRUE(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, XK_space));
    X11App app(false);
    app.start_with_x11_shortcuts();
    EXPECT_FALSE(app.service().is_registered("CmdOrCtrl+Shift+Space"));
    // Asking again directly brings out the reason that the start passed over.
    EXPECT_EQ(app.service().register_shortcut("Ctrl+Shift+Space").error_text(),
              "Failed to register shortcut \"Ctrl+Shift+Space\": another program already holds it");
    // The trigger can still be moved elsewhere.
    EXPECT_TRUE(app_lib::hotkey::set_recording_trigger(app.app(), *app.state, "shortcut", "Alt+Shift+R").ok());
    EXPECT_TRUE(app.service().is_registered("Alt+Shift+R"));
}

TEST(X11Hotkeys, ARightControlTapTogglesOnce) {
    // The hook must take the typed keys as physical, since a lone modifier is recognised by the
    // hook and not by a grab.
    X11App app(true);
    app.start_with_x11_shortcuts();
    ASSERT_TRUE(app_lib::hotkey::set_recording_trigger(app.app(), *app.state, "right_control", "").ok());
    XClient keyboard;
    keyboard.tap(XK_Control_R);
    // The left key is not bound: it is reported like the right one but must not toggle.
    keyboard.tap(XK_Control_L);
    // Two keys with a press and a release each make 4 captures. Waiting for the last of them means
    // the right key's tap has been dealt with before the toggles are counted.
    ASSERT_TRUE(wait_until([&] { return count(app.event_names(), "recording-modifier-capture") == 4; }));
    EXPECT_EQ(count(app.event_names(), "recording-toggle-requested"), 1u);
    std::vector<framework::Json> captures;
    for (const auto& emitted : app.backend->emitted()) {
        if (emitted.event == "recording-modifier-capture") captures.push_back(emitted.payload);
    }
    // `withKey` comes with the release only, and is false because no other key went down during
    // the tap.
    EXPECT_EQ(captures, (std::vector<framework::Json>{{{"code", "ControlRight"}, {"active", true}},
                                                      {{"code", "ControlRight"}, {"active", false}, {"withKey", false}},
                                                      {{"code", "ControlLeft"}, {"active", true}},
                                                      {{"code", "ControlLeft"}, {"active", false}, {"withKey", false}}}));
}

TEST(X11Hotkeys, KeysTypedThroughXtestCountAsInjected) {
    X11App app(false);
    app.start_with_x11_shortcuts();
    ASSERT_TRUE(app_lib::hotkey::set_recording_trigger(app.app(), *app.state, "right_control", "").ok());
    XClient keyboard;
    keyboard.tap(XK_Control_R);
    // There is no event to wait for when none is expected, so a fixed pause gives a wrong one time
    // to appear.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(app.event_names().empty());
}

TEST(X11Hotkeys, TwoEscapesCancelAndNeverReachTheFocusedWindow) {
    X11App app(true);
    app.start_with_x11_shortcuts();
    // Declared after the application and therefore destroyed before it, while the hook it was
    // given still exists.
    app_lib::escape_cancel::EscapeCancel escape(app.hook);
    XClient keyboard;
    keyboard.show_focused_window();
    keyboard.tap(XK_Escape);  // not enabled yet: the window gets it
    EXPECT_EQ(keyboard.take_window_key_presses(), std::vector<xcb_keycode_t>{keyboard.keycode(XK_Escape)});

    escape.enable(app.app());
    ASSERT_TRUE(escape.enabled());
    keyboard.tap(XK_Escape);
    // Sets the two presses clearly apart; the second one still has to count as the confirmation of
    // the first after this pause.
    std::this_thread::sleep_for(300ms);
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(wait_until([&] { return count(app.event_names(), "recording-cancel-requested") == 1; }));
    // The exact list also shows that Escape, not being a modifier, makes no capture events.
    EXPECT_EQ(app.event_names(), (std::vector<std::string>{"escape-cancel-first-press", "recording-cancel-requested"}));
    EXPECT_TRUE(keyboard.take_window_key_presses().empty());

    escape.disable();
    keyboard.tap(XK_Escape);  // disabled again: the window gets it again
    EXPECT_EQ(keyboard.wait_for_window_key_presses(1), std::vector<xcb_keycode_t>{keyboard.keycode(XK_Escape)});
    // Stops the backend while `escape` is still alive. ~X11App() stops it once more, so stop()
    // must bear a second call.
    app.real_hook_backend->stop();
}

TEST(X11Hotkeys, EveryTapOfABoundWindowsKeyTogglesAndNoneReachesTheWindow) {
    X11App app(true);
    app.start_with_x11_shortcuts();
    // The trigger called left_command is the left Windows key, XK_Super_L to X11 and MetaLeft in
    // the capture events.
    ASSERT_TRUE(app_lib::hotkey::set_recording_trigger(app.app(), *app.state, "left_command", "").ok());
    XClient keyboard;
    keyboard.show_focused_window();
    for (int tap = 0; tap < 3; ++tap) keyboard.tap(XK_Super_L);
    // Three taps with a press and a release each give 6 captures.
    ASSERT_TRUE(wait_until([&] { return count(app.event_names(), "recording-modifier-capture") == 6; }));
    std::this_thread::sleep_for(200ms);
    // The taps follow one another without a pause, so this also shows that none is folded into the
    // one before it.
    EXPECT_EQ(count(app.event_names(), "recording-toggle-requested"), 3u);
    std::size_t releases = 0;
    for (const auto& emitted : app.backend->emitted()) {
        // Compares the whole payload: a release counts only if the key is reported as tapped on
        // its own.
        if (emitted.event == "recording-modifier-capture" &&
            emitted.payload == framework::Json{{"code", "MetaLeft"}, {"active", false}, {"withKey", false}}) {
            ++releases;
        }
    }
    EXPECT_EQ(releases, 3u);
    EXPECT_TRUE(keyboard.take_window_key_presses().empty());
}

// Only the held-back key itself is kept from the focused program, never what is typed with it.
TEST(X11Hotkeys, KeysTypedWhileAHeldBackKeyIsDownReachTheWindow) {
    // Each round builds its own application and window, so no key state carries over from Escape
    // to the Windows key.
    for (xcb_keysym_t held : {XK_Escape, XK_Super_L}) {
        SCOPED_TRACE(held);
        X11App app(true);
        app.start_with_x11_shortcuts();
        ASSERT_TRUE(app_lib::hotkey::set_recording_trigger(app.app(), *app.state, "left_command", "").ok());
        app_lib::escape_cancel::EscapeCancel escape(app.hook);
        // Both the trigger and the cancel are active in each round, so either key would be held
        // back whichever one is being tested.
        escape.enable(app.app());
        XClient keyboard;
        keyboard.show_focused_window();
        keyboard.key(held, true);
        keyboard.tap(XK_a);
        keyboard.key(held, false);
        // If the held key leaked through, its press would have been typed before the `a` and would
        // stand first in the list, making the comparison fail.
        EXPECT_EQ(keyboard.wait_for_window_key_presses(1), std::vector<xcb_keycode_t>{keyboard.keycode(XK_a)});
        escape.disable();
    }
}

TEST(X11Hotkeys, AnInjectedEscapePassesWhileTheCancelIsOn) {
    // False makes the typed Escapes injected ones, the opposite of the test in which two Escapes
    // cancel.
    X11App app(false);
    app.start_with_x11_shortcuts();
    app_lib::escape_cancel::EscapeCancel escape(app.hook);
    escape.enable(app.app());
    ASSERT_TRUE(escape.enabled());
    XClient keyboard;
    keyboard.show_focused_window();
    keyboard.tap(XK_Escape);
    keyboard.tap(XK_Escape);
    // Both presses must arrive: a hook that held back just the first would leave one, and the wait
    // would run out.
    EXPECT_EQ(keyboard.wait_for_window_key_presses(2),
              (std::vector<xcb_keycode_t>{keyboard.keycode(XK_Escape), keyboard.keycode(XK_Escape)}));
    EXPECT_TRUE(app.event_names().empty());
    escape.disable();
}

TEST(X11Hotkeys, AWindowsKeyAnotherProgramHoldsMakesTheTriggerCommandFail) {
    XClient other;
    // No modifiers: this is the bare key, the same grab the trigger needs.
    ASSERT_TRUE(other.grab(0, XK_Super_L));
    X11App app(true);
    app.start_with_x11_shortcuts();
    // Compared again after the refusal, because a failed command must leave the saved bindings as
    // they were.
    auto before = app.bindings();
    EXPECT_EQ(app_lib::hotkey::set_recording_trigger(app.app(), *app.state, "left_command", "").error_text(),
              "Failed to register the trigger: another program already holds the left Windows key");
    EXPECT_EQ(app.bindings(), before);
    // The previous shortcut has to stay in force, or a refused change would leave no way to
    // trigger a recording.
    EXPECT_TRUE(app.service().is_registered("CmdOrCtrl+Shift+Space"));
}

// A stock window manager binds Alt+Escape; the cancel only needs the bare key.
TEST(X11Hotkeys, TheCancelHoldsBackABareEscapeWhileAltEscapeBelongsToAnotherProgram) {
    XClient other;
    // X11 keeps grabs per key and modifier combination, so this one leaves the bare Escape free. A
    // grab for any modifier would collide with it and be refused as a whole.
    ASSERT_TRUE(other.grab(XCB_MOD_MASK_1, XK_Escape));
    X11App app(true);
    app.start_with_x11_shortcuts();
    app_lib::escape_cancel::EscapeCancel escape(app.hook);
    escape.enable(app.app());
    XClient keyboard;
    keyboard.show_focused_window();
    keyboard.tap(XK_Escape);
    // The first press is enough to show that the hook got the key; the window must then have
    // received nothing.
    ASSERT_TRUE(wait_until([&] { return count(app.event_names(), "escape-cancel-first-press") == 1; }));
    EXPECT_TRUE(keyboard.take_window_key_presses().empty());
    escape.disable();
}
