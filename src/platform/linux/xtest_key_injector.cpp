/*
 * Types Control+V through the XTEST extension and tells whether another modifier is held that
 * would turn it into a different chord. Both methods use the connection in x_ and read the
 * keyboard mapping from the server on every call, so a changed layout is picked up. Neither calls
 * the other: checking the modifiers before sending is up to the caller.
 */
#include "xtest_key_injector.hpp"

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <array>
#include <optional>

namespace platform::linux_backend {
namespace {

constexpr xcb_keysym_t keysym_control_l = 0xffe3;
constexpr xcb_keysym_t keysym_v = 0x0076;

// The first key code whose mapping holds the key symbol in any group and level.
std::optional<xcb_keycode_t> keycode_for(xcb_connection_t* connection, xcb_keysym_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const uint8_t first = setup->min_keycode;
    // Key codes 8 to 255 give 248, which still fits in eight bits.
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    auto mapping = xcb_owned(
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, count), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0) return std::nullopt;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int i = 0; i < total; ++i) {
        // The table holds one row of symbols per key code. With first 8 and 7 symbols per row,
        // index 203 lies in row 29, which is key code 37.
        if (symbols[i] == symbol) return static_cast<xcb_keycode_t>(first + i / mapping->keysyms_per_keycode);
    }
    return std::nullopt;
}

// Modifier keys that change the chord Control+V into another (Control is not among them).
bool changes_the_paste_chord(xcb_keysym_t symbol) {
    switch (symbol) {
        case XK_Shift_L:
        case XK_Shift_R:
        case XK_Meta_L:
        case XK_Meta_R:
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Super_L:
        case XK_Super_R:
        case XK_Hyper_L:
        case XK_Hyper_R:
        case XK_ISO_Level3_Shift:  // AltGr
        case XK_Mode_switch:
            return true;
        // Lock keys such as Caps Lock end up here too, so holding one does not count.
        default:
            return false;
    }
}

}  // namespace

// Answers false also when the server cannot be asked, so false does not prove that no modifier is
// down.
bool XTestKeyInjector::other_modifier_down() {
    xcb_connection_t* connection = x_.get();
    if (!connection) return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    // Both asked before either answer is awaited: one round trip.
    const auto mapping_cookie = xcb_get_keyboard_mapping(connection, first, count);
    const auto keymap_cookie = xcb_query_keymap(connection);
    auto mapping = xcb_owned(xcb_get_keyboard_mapping_reply(connection, mapping_cookie, nullptr));
    auto keymap = xcb_owned(xcb_query_keymap_reply(connection, keymap_cookie, nullptr));
    if (!mapping || !keymap || mapping->keysyms_per_keycode == 0) return false;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int keycode = first; keycode <= setup->max_keycode; ++keycode) {
        // One bit per key code: code 50 is bit 2 of byte 6.
        const bool down = keymap->keys[keycode / 8] & (1u << (keycode % 8));
        if (!down) continue;
        const int at = (keycode - first) * mapping->keysyms_per_keycode;
        // Looks at the first symbol of the key only, the one it gives with no modifier.
        if (at < total && changes_the_paste_chord(symbols[at])) return true;
    }
    return false;
}

// Returns how many of the chord's events went out without an error, or 0 if a precondition fails
// before the first one.
int XTestKeyInjector::send_paste_chord() {
    xcb_connection_t* connection = x_.get();
    if (!connection) return 0;
    // A request of a missing extension would break the whole connection.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    if (!xtest || !xtest->present) return 0;
    const auto control = keycode_for(connection, keysym_control_l);
    const auto v = keycode_for(connection, keysym_v);
    if (!control || !v) return 0;

    // V is pressed and released inside Control, so the focused program sees the modifier held for
    // the whole keystroke.
    const std::array<std::pair<uint8_t, xcb_keycode_t>, paste_chord_events> events = {{
        {XCB_KEY_PRESS, *control},
        {XCB_KEY_PRESS, *v},
        {XCB_KEY_RELEASE, *v},
        {XCB_KEY_RELEASE, *control},
    }};
    // Every event is tried even after one failed, so no key is left held down.
    int sent = 0;
    for (const auto& [type, keycode] : events) {
        // The time argument is a delay here, and XCB_CURRENT_TIME is zero, so the event happens at
        // once.
        const xcb_void_cookie_t cookie =
            xcb_test_fake_input_checked(connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // Waiting for each answer keeps the events in step; a null result means no error was
        // reported.
        if (!xcb_owned(xcb_request_check(connection, cookie))) ++sent;
    }
    xcb_flush(connection);
    return sent;
}

}  // namespace platform::linux_backend
