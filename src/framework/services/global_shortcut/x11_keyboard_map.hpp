#pragma once
// The X server's keyboard mapping as one connection sees it: which keycodes produce a keysym
// (without modifiers), the keysym of a keycode, and which modifier bit a modifier keysym sets.
// Shared by the shortcut grabs and the keyboard hook; reload it on MappingNotify.
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "framework/result.hpp"

namespace framework::x11 {

class KeyboardMap {
public:
    static Result<KeyboardMap> load(xcb_connection_t* connection);

    std::vector<xcb_keycode_t> keycodes_for(xcb_keysym_t keysym) const;
    xcb_keysym_t keysym_of(xcb_keycode_t keycode) const;  // 0 when none
    // The modifier mask (ShiftMask ... Mod5Mask) whose keys include any of `keysyms`; 0 when none.
    uint16_t modifier_mask_of(std::initializer_list<xcb_keysym_t> keysyms) const;
    // The four states of the lock modifiers (none, CapsLock, NumLock, both): a key grab holds
    // only the exact modifier state it names, so a grab meant to work whatever the locks are
    // is made once for each of these.
    std::array<uint16_t, 4> lock_modifier_states() const;

private:
    xcb_keycode_t min_keycode_ = 0;
    uint8_t keysyms_per_keycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
    uint8_t keycodes_per_modifier_ = 0;
    std::vector<xcb_keycode_t> modifier_keycodes_;  // 8 rows
};

}  // namespace framework::x11
