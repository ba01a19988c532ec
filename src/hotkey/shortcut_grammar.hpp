#pragma once
// The shortcut text grammar of the recording triggers ("Left Ctrl+Shift+K"): modifier tokens,
// the primary key, and how a token list folds into what each modifier group must show.
// Pure functions: they run on the keyboard-hook thread for every key as well as in commands.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace app_lib::hotkey {

enum class ShortcutModifier : uint8_t {
    Cmd = 0,
    LeftCmd = 1,
    RightCmd = 2,
    Ctrl = 3,
    LeftCtrl = 4,
    RightCtrl = 5,
    Alt = 6,
    LeftAlt = 7,
    RightAlt = 8,
    Shift = 9,
    LeftShift = 10,
    RightShift = 11,
    Fn = 12,
};

// The side-specific tokens and Fn: a shortcut holding one of them is watched by the keyboard hook.
inline constexpr uint32_t kHookTokenMask = 0x1DB6;
bool is_hook_token(ShortcutModifier modifier);

struct ShortcutKey {
    enum class Kind : uint8_t {
        Letter, Digit, Function, Space, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Enter, Escape,
        Tab, Backspace, Backquote, Backslash, BracketLeft, BracketRight, Comma, Equal, Minus,
        Period, Quote, Semicolon, Slash,
    };
    Kind kind = Kind::Space;
    // Letter: 'A'..'Z' (upper case); Digit: 0..9; Function: 1..12; otherwise 0.
    uint8_t value = 0;

    bool operator==(const ShortcutKey&) const = default;
};

struct ParsedShortcut {
    std::vector<ShortcutModifier> modifiers;  // in text order, duplicates kept
    ShortcutKey key;
};

enum class ModifierRequirement : uint8_t { None = 0, Either = 1, Left = 2, Right = 3, Both = 4 };

struct ModifierRequirements {
    bool fn = false;
    ModifierRequirement command = ModifierRequirement::None;
    ModifierRequirement control = ModifierRequirement::None;
    ModifierRequirement option = ModifierRequirement::None;
    ModifierRequirement shift = ModifierRequirement::None;

    bool operator==(const ModifierRequirements&) const = default;
};

framework::Result<ParsedShortcut> parse_shortcut(std::string_view text);
ModifierRequirements fold_modifier_requirements(const std::vector<ShortcutModifier>& modifiers);
bool requirements_compatible(ModifierRequirement a, ModifierRequirement b);
// True when the parsed shortcut holds a side-specific or Fn token.
bool has_hook_token(const ParsedShortcut& shortcut);

// The key code a trigger matcher compares (one distinct code per key; never a virtual-key code).
uint16_t matcher_key_code(const ShortcutKey& key);

}  // namespace app_lib::hotkey
