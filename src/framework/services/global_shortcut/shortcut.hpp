#pragma once
// The global-shortcut service's own reading of a shortcut text: a set of modifiers and one
// key. "CmdOrCtrl" reads as Control on this platform. Tokens are matched without regard to
// letter case; every piece but the last must be a modifier.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace framework::global_shortcut {

enum Modifier : uint8_t {
    kShift = 1,
    kControl = 2,
    kAlt = 4,
    kSuper = 8,
};

enum class Key : uint8_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
    F21, F22, F23, F24,
    Space, Enter, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Backquote, Backslash, BracketLeft, BracketRight, Comma, Equal, Minus, Period, Quote,
    Semicolon, Slash,
};

struct Shortcut {
    uint8_t modifiers = 0;  // Modifier bits
    Key key = Key::Space;

    // "Ctrl+Shift+Space": modifiers in the order Ctrl, Alt, Shift, Super, then the key.
    std::string text() const;
    static framework::Result<Shortcut> parse(std::string_view text);

    auto operator<=>(const Shortcut&) const = default;
};

const char* key_name(Key key);

}  // namespace framework::global_shortcut
