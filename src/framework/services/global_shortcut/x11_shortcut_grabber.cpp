/*
 * Turns shortcuts into key grabs on the X server, and the key events these bring into Pressed and
 * Released calls on a sink. start comes first: until it has loaded the keyboard map, grab finds no
 * keys and fails. After that, grab and ungrab work on the caller's thread and record their keys in
 * grabs_, where the event thread looks up each new key press. mutex_ guards what the two sides
 * share, and a keyboard change makes the event thread rebuild the map and move the grabs.
 */
#include "x11_shortcut_grabber.hpp"

#include <X11/keysym.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
// xcb's XKB header names a field `explicit`, a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/log.hpp"
#include "x11_event_loop.hpp"
#include "x11_keyboard_map.hpp"

namespace framework::global_shortcut {

namespace {

constexpr const char* kLogTarget = "framework::global_shortcut";
constexpr uint8_t kBadAccess = 10;

// The three ranges rely on Key and the X keysyms both numbering letters, digits and function keys
// without gaps: Key::C is 2 past Key::A, so it becomes XK_a + 2, XK_c. Letters map to the
// lower-case keysym because KeyboardMap::keycodes_for compares the unshifted one.
xcb_keysym_t keysym_of(Key key) {
    auto index = static_cast<int>(key);
    if (key >= Key::A && key <= Key::Z) return XK_a + static_cast<xcb_keysym_t>(index - static_cast<int>(Key::A));
    if (key >= Key::Digit0 && key <= Key::Digit9) return XK_0 + static_cast<xcb_keysym_t>(index - static_cast<int>(Key::Digit0));
    if (key >= Key::F1 && key <= Key::F24) return XK_F1 + static_cast<xcb_keysym_t>(index - static_cast<int>(Key::F1));
    switch (key) {
        case Key::Space: return XK_space;
        case Key::Enter: return XK_Return;
        case Key::Escape: return XK_Escape;
        case Key::Tab: return XK_Tab;
        case Key::Backspace: return XK_BackSpace;
        case Key::Delete: return XK_Delete;
        case Key::Insert: return XK_Insert;
        case Key::Home: return XK_Home;
        case Key::End: return XK_End;
        case Key::PageUp: return XK_Prior;
        case Key::PageDown: return XK_Next;
        case Key::ArrowUp: return XK_Up;
        case Key::ArrowDown: return XK_Down;
        case Key::ArrowLeft: return XK_Left;
        case Key::ArrowRight: return XK_Right;
        case Key::Backquote: return XK_grave;
        case Key::Backslash: return XK_backslash;
        case Key::BracketLeft: return XK_bracketleft;
        case Key::BracketRight: return XK_bracketright;
        case Key::Comma: return XK_comma;
        case Key::Equal: return XK_equal;
        case Key::Minus: return XK_minus;
        case Key::Period: return XK_period;
        case Key::Quote: return XK_apostrophe;
        case Key::Semicolon: return XK_semicolon;
        case Key::Slash: return XK_slash;
        default: return 0;
    }
}

// The modifier bits of the current keyboard. Alt and Super have no fixed bit in X; Mod1 and Mod4
// are the fallbacks when the map names no modifier for them.
struct Masks {
    uint16_t alt = XCB_MOD_MASK_1;
    uint16_t super = XCB_MOD_MASK_4;
    std::array<uint16_t, 4> locks{};

    static Masks from(const x11::KeyboardMap& map) {
        Masks masks;
        // A mask of 0 means that no modifier has these keysyms, and the default then stays.
        if (uint16_t alt = map.modifier_mask_of({XK_Alt_L, XK_Alt_R, XK_Meta_L})) masks.alt = alt;
        if (uint16_t super = map.modifier_mask_of({XK_Super_L, XK_Super_R})) masks.super = super;
        masks.locks = map.lock_modifier_states();
        return masks;
    }
    // Control with Alt on Mod1 gives 4 | 8 = 12. Lock bits are left out, since grab_checked and
    // ungrab_key add them.
    uint16_t of(uint8_t modifiers) const {
        uint16_t mask = 0;
        if (modifiers & kShift) mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & kControl) mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & kAlt) mask |= alt;
        if (modifiers & kSuper) mask |= super;
        return mask;
    }
    uint16_t relevant() const { return XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | alt | super; }
};

// One keycode that triggers a shortcut. It stands for a server grab in each of the lock states in
// Masks::locks.
struct GrabbedKey {
    xcb_keycode_t keycode;
    uint16_t modifiers;  // without the lock modifiers
};

// Owns the connection, the eventfd and the event thread. A start that fails part-way leaves what
// it had opened in the members, and the destructor tests each one before releasing it.
class X11ShortcutGrabber : public ShortcutGrabber {
public:
    ~X11ShortcutGrabber() override {
        // The thread uses both the eventfd and the connection, so it must have ended before either
        // is closed. It is not joinable if start never got as far as creating it.
        if (thread_.joinable()) {
            // An eventfd takes an eight-byte integer, and a nonzero count makes it readable, which
            // ends serve_events.
            uint64_t one = 1;
            (void)!write(stop_fd_, &one, sizeof one);
            thread_.join();
        }
        if (stop_fd_ >= 0) close(stop_fd_);
        if (connection_) xcb_disconnect(connection_);
    }

    Result<void> start(Sink sink) override {
        std::lock_guard lock(mutex_);
        connection_ = xcb_connect(nullptr, nullptr);
        // xcb_connect returns a connection object even when it fails, so the error has to be asked
        // for, and the destructor still disconnects it.
        if (xcb_connection_has_error(connection_)) return make_error("cannot open the X display");
        // The iterator starts at the first screen, and grabs are made on that screen's root
        // window.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Without this mode a held key sends a release and a press for every repeat, and handle
        // would report each pair to the sink.
        if (auto enabled = enable_detectable_auto_repeat(); !enabled) return enabled;
        auto map = x11::KeyboardMap::load(connection_);
        if (!map) return map.error();
        map_ = std::move(*map);
        masks_ = Masks::from(map_);
        stop_fd_ = eventfd(0, EFD_CLOEXEC);
        if (stop_fd_ < 0) return make_error("cannot create the grabber's wake-up handle");
        sink_ = std::move(sink);
        // Created last, because the thread reads connection_, stop_fd_ and sink_ without taking
        // the mutex; they must be set before it exists.
        thread_ = std::thread([this] { serve(); });
        return {};
    }

    // All or nothing: the shortcut enters grabs_ once every keycode that produces its key has been
    // grabbed, and a refusal part-way releases the ones already taken.
    Result<void> grab(const Shortcut& shortcut) override {
        std::lock_guard lock(mutex_);
        std::vector<GrabbedKey> keys = keys_for(shortcut);
        if (keys.empty()) {
            return make_error("Failed to register shortcut \"" + shortcut.text() + "\": no key of this keyboard is " +
                              key_name(shortcut.key));
        }
        std::vector<GrabbedKey> done;
        for (const GrabbedKey& key : keys) {
            if (auto refused = grab_checked(key)) {
                // The refused key needs no undo here, since grab_checked has already released its
                // own lock states.
                for (const GrabbedKey& undo : done) ungrab_key(undo);
                xcb_flush(connection_);
                if (*refused == kBadAccess) {
                    return make_error("Failed to register shortcut \"" + shortcut.text() +
                                      "\": another program already holds it");
                }
                return make_error("Failed to register shortcut \"" + shortcut.text() + "\": the X server refused the grab");
            }
            done.push_back(key);
        }
        grabs_[shortcut] = std::move(done);
        return {};
    }

    Result<void> ungrab(const Shortcut& shortcut) override {
        std::lock_guard lock(mutex_);
        auto found = grabs_.find(shortcut);
        // Ungrabbing a shortcut that is not held counts as success, so a repeated call does no
        // harm.
        if (found == grabs_.end()) return {};
        for (const GrabbedKey& key : found->second) ungrab_key(key);
        grabs_.erase(found);
        xcb_flush(connection_);
        return {};
    }

private:
    Result<void> enable_detectable_auto_repeat() {
        // A client has to announce the XKB version it uses, here 1.0, before its other XKB
        // requests. No reply at all is treated like an unsupported version.
        auto use = xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr);
        bool supported = use && use->supported;
        std::free(use);
        if (!supported) return make_error("the X server has no XKB extension");
        // The first flag argument selects the bit to change and the second gives its new value;
        // the zeros leave the auto-reset controls alone.
        auto flags = xcb_xkb_per_client_flags_reply(
            connection_,
            xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr);
        // The reply carries the flags now in force, so this confirms that the server applied the
        // change.
        bool on = flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
        std::free(flags);
        if (!on) return make_error("the X server refused detectable auto-repeat");
        return {};
    }

    // Reads map_ and masks_, so the caller must hold mutex_. The list is empty when the keyboard
    // map has no keycode for the key.
    std::vector<GrabbedKey> keys_for(const Shortcut& shortcut) const {
        std::vector<GrabbedKey> keys;
        uint16_t modifiers = masks_.of(shortcut.modifiers);
        for (xcb_keycode_t keycode : map_.keycodes_for(keysym_of(shortcut.key))) keys.push_back({keycode, modifiers});
        return keys;
    }

    // Grabs every lock state of one key; answers the X error code when the server refused.
    std::optional<uint8_t> grab_checked(const GrabbedKey& key) {
        // All requests are sent before the first one is checked, so the server is not waited on
        // between them.
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t locks : masks_.locks) {
            // Asynchronous modes keep keyboard and pointer events flowing while the grab is
            // active; a synchronous grab would freeze them until released.
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, key.modifiers | locks, key.keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        std::optional<uint8_t> failure;
        // The loop goes on after a failure so that every error is collected and freed; the first
        // code is the one returned.
        for (auto cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                if (!failure) failure = error->error_code;
                std::free(error);
            }
        }
        // Some lock states may have been granted before or after the refused one. Releasing them
        // all keeps the shortcut from working only under certain locks, and ungrabbing a state
        // this client does not hold has no effect.
        if (failure) ungrab_key(key);
        return failure;
    }

    // Checked, so that an unregistered shortcut is free for other programs when this returns.
    void ungrab_key(const GrabbedKey& key) {
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t locks : masks_.locks) {
            cookies.push_back(xcb_ungrab_key_checked(connection_, key.keycode, root_, key.modifiers | locks));
        }
        // The check returns null on success, which free accepts. An error is dropped, as the
        // callers have nothing to undo.
        for (xcb_void_cookie_t cookie : cookies) std::free(xcb_request_check(connection_, cookie));
    }

    // A new keyboard layout moves keys to other keycodes: grab them where they are now.
    void remap() {
        std::lock_guard lock(mutex_);
        auto map = x11::KeyboardMap::load(connection_);
        // If the new mapping cannot be read, the old map and its grabs stay as they are.
        if (!map) return;
        // The old grabs must go while masks_ still holds the old lock bits. Had Num Lock moved
        // from Mod2 to Mod3, ungrabbing with the new masks would leave the Mod2 grabs in place.
        for (auto& [shortcut, keys] : grabs_) {
            for (const GrabbedKey& key : keys) ungrab_key(key);
        }
        map_ = std::move(*map);
        masks_ = Masks::from(map_);
        for (auto& [shortcut, keys] : grabs_) {
            keys = keys_for(shortcut);
            for (const GrabbedKey& key : keys) {
                // A refused key only brings a warning: the shortcut stays in grabs_, so the next
                // keyboard change tries it again.
                if (grab_checked(key)) {
                    log::warn(kLogTarget, "Shortcut {} could not be grabbed again after a keyboard change", shortcut.text());
                }
            }
        }
        xcb_flush(connection_);
    }

    // Returns a copy, so the lock is released before handle passes the shortcut to the sink.
    std::optional<Shortcut> shortcut_at(xcb_keycode_t keycode, uint16_t state) {
        std::lock_guard lock(mutex_);
        // Drops lock and mouse-button bits from the event state. With Alt on Mod1 and Num Lock on
        // Mod2, Control+Alt pressed under Num Lock arrives as 4 + 8 + 16 = 28 and is compared as
        // 12.
        uint16_t modifiers = state & masks_.relevant();
        for (const auto& [shortcut, keys] : grabs_) {
            for (const GrabbedKey& key : keys) {
                if (key.keycode == keycode && key.modifiers == modifiers) return shortcut;
            }
        }
        return std::nullopt;
    }

    void serve() {
        // Lives on the event thread's stack and is used there alone, so it needs no lock.
        std::map<xcb_keycode_t, Shortcut> held;  // shortcuts pressed and not yet released, by key
        x11::serve_events(connection_, stop_fd_, [&](xcb_generic_event_t* event) { handle(event, held); });
    }

    void handle(xcb_generic_event_t* event, std::map<xcb_keycode_t, Shortcut>& held) {
        // The top bit marks events sent by another client through SendEvent; masking it off makes
        // 0x82 count as 2, a key press.
        switch (event->response_type & 0x7F) {
            case XCB_KEY_PRESS: {
                auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                if (held.contains(press->detail)) return;  // auto-repeat of a held shortcut
                auto shortcut = shortcut_at(press->detail, press->state);
                if (!shortcut) return;
                // Noted by keycode before the sink is called; until the release removes the entry,
                // further presses of this key are ignored.
                held.emplace(press->detail, *shortcut);
                sink_(*shortcut, ShortcutState::Pressed, press->time);
                return;
            }
            case XCB_KEY_RELEASE: {
                // The release counts whatever modifiers were let go first.
                auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
                // Looking in held instead of grabs_ makes the release name the shortcut that was
                // pressed, even if grabs_ has changed since.
                auto found = held.find(release->detail);
                if (found == held.end()) return;
                // Copied first, because erase destroys the map's entry.
                Shortcut shortcut = found->second;
                held.erase(found);
                sink_(shortcut, ShortcutState::Released, release->time);
                return;
            }
            case XCB_MAPPING_NOTIFY: {
                auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
                // A new order of pointer buttons moves no keys; keyboard and modifier changes both
                // do.
                if (mapping->request != XCB_MAPPING_POINTER) remap();
                return;
            }
            default: return;
        }
    }

    std::mutex mutex_;  // grabs_, map_ and masks_; never held while the sink runs
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    x11::KeyboardMap map_;
    Masks masks_;
    std::map<Shortcut, std::vector<GrabbedKey>> grabs_;
    Sink sink_;
    // -1 means no eventfd has been created, and the destructor then closes nothing.
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace

// The new grabber is idle: it has neither a connection nor a thread until start is called.
std::shared_ptr<ShortcutGrabber> make_x11_shortcut_grabber() { return std::make_shared<X11ShortcutGrabber>(); }

}  // namespace framework::global_shortcut
