/*
 * Takes a snapshot of two server tables, keysyms by keycode and keycodes by modifier, and answers
 * later lookups from that copy without asking the server again. Both tables are flat arrays cut
 * into rows of a width the server reports, so each lookup is index arithmetic on that width.
 */
#include "x11_keyboard_map.hpp"

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>

namespace framework::x11 {

Result<KeyboardMap> KeyboardMap::load(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    KeyboardMap map;
    map.min_keycode_ = setup->min_keycode;
    // Both ends of the range count: keycodes 8 to 255 give 248.
    auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);

    // Both requests go out before either reply is awaited, which saves a round trip.
    auto mapping_cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, count);
    auto modifier_cookie = xcb_get_modifier_mapping(connection);
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(connection, mapping_cookie, nullptr), &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> modifiers(
        xcb_get_modifier_mapping_reply(connection, modifier_cookie, nullptr), &std::free);
    if (!mapping || !modifiers) return make_error("the X server did not send its keyboard mapping");

    map.keysyms_per_keycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    map.keysyms_.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    map.keycodes_per_modifier_ = modifiers->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    map.modifier_keycodes_.assign(keycodes, keycodes + xcb_get_modifier_mapping_keycodes_length(modifiers.get()));
    return map;
}

xcb_keysym_t KeyboardMap::keysym_of(xcb_keycode_t keycode) const {
    if (keycode < min_keycode_ || keysyms_per_keycode_ == 0) return 0;
    // With a lowest keycode of 8 and 7 keysyms per keycode, keycode 38 starts at index (38 - 8) *
    // 7 = 210.
    std::size_t index = static_cast<std::size_t>(keycode - min_keycode_) * keysyms_per_keycode_;
    return index < keysyms_.size() ? keysyms_[index] : 0;
}

std::vector<xcb_keycode_t> KeyboardMap::keycodes_for(xcb_keysym_t keysym) const {
    std::vector<xcb_keycode_t> found;
    if (keysyms_per_keycode_ == 0) return found;
    // Stepping by a full row compares just the first, unshifted keysym of each keycode; index 210
    // with rows of 7 leads back to 8 + 30 = 38. One keysym may sit on several keycodes, so the
    // search goes on after a match.
    for (std::size_t index = 0; index < keysyms_.size(); index += keysyms_per_keycode_) {
        if (keysyms_[index] == keysym) {
            found.push_back(static_cast<xcb_keycode_t>(min_keycode_ + index / keysyms_per_keycode_));
        }
    }
    return found;
}

uint16_t KeyboardMap::modifier_mask_of(std::initializer_list<xcb_keysym_t> wanted) const {
    for (std::size_t row = 0; row < 8; ++row) {
        for (std::size_t column = 0; column < keycodes_per_modifier_; ++column) {
            std::size_t index = row * keycodes_per_modifier_ + column;
            // Zero marks an unused slot in a modifier's row.
            if (index >= modifier_keycodes_.size() || modifier_keycodes_[index] == 0) continue;
            xcb_keysym_t keysym = keysym_of(modifier_keycodes_[index]);
            for (xcb_keysym_t candidate : wanted) {
                // The row number is the modifier's bit: row 3 gives 1 << 3 = 8, which is Mod1.
                if (keysym == candidate) return static_cast<uint16_t>(1u << row);
            }
        }
    }
    return 0;
}

std::array<uint16_t, 4> KeyboardMap::lock_modifier_states() const {
    // If no modifier carries Num Lock its mask is 0, and the states repeat as 0, 2, 0, 2.
    const uint16_t num_lock = modifier_mask_of({XK_Num_Lock});
    return {0, XCB_MOD_MASK_LOCK, num_lock, static_cast<uint16_t>(num_lock | XCB_MOD_MASK_LOCK)};
}

}  // namespace framework::x11
