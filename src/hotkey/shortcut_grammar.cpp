/*
 * Reads shortcut text into tokens and reduces the modifier tokens to one requirement per modifier
 * group. parse_shortcut cuts the text at the plus signs and looks up the last piece as the key and
 * those before it as modifiers. fold_modifier_requirements then turns the modifier list into
 * requirements, which requirements_compatible compares one group at a time, while matcher_key_code
 * gives the key a number to compare. No function keeps anything between calls and the tables are
 * constant, so calls on different threads cannot disturb each other.
 */
#include "shortcut_grammar.hpp"

#include <array>
#include <utility>

#include "framework/unicode.hpp"

namespace app_lib::hotkey {

namespace {

struct ModifierSpelling {
    std::string_view text;
    ShortcutModifier modifier;
};

// Pieces are compared whole and with their case, so "ctrl" and "LeftCtrl" are both refused.
// "CmdOrCtrl" lands in the command group here, not in the control group. Fn has no row because
// parse_modifier tests its two spellings first.
constexpr std::array<ModifierSpelling, 23> kModifierSpellings = {{
    {"Cmd", ShortcutModifier::Cmd},
    {"Command", ShortcutModifier::Cmd},
    {"CmdOrCtrl", ShortcutModifier::Cmd},
    {"CommandOrControl", ShortcutModifier::Cmd},
    {"Left Cmd", ShortcutModifier::LeftCmd},
    {"Left Command", ShortcutModifier::LeftCmd},
    {"Right Cmd", ShortcutModifier::RightCmd},
    {"Right Command", ShortcutModifier::RightCmd},
    {"Ctrl", ShortcutModifier::Ctrl},
    {"Control", ShortcutModifier::Ctrl},
    {"Left Ctrl", ShortcutModifier::LeftCtrl},
    {"Left Control", ShortcutModifier::LeftCtrl},
    {"Right Ctrl", ShortcutModifier::RightCtrl},
    {"Right Control", ShortcutModifier::RightCtrl},
    {"Alt", ShortcutModifier::Alt},
    {"Option", ShortcutModifier::Alt},
    {"Left Alt", ShortcutModifier::LeftAlt},
    {"Left Option", ShortcutModifier::LeftAlt},
    {"Right Alt", ShortcutModifier::RightAlt},
    {"Right Option", ShortcutModifier::RightAlt},
    {"Shift", ShortcutModifier::Shift},
    {"Left Shift", ShortcutModifier::LeftShift},
    {"Right Shift", ShortcutModifier::RightShift},
}};

struct KeySpelling {
    std::string_view text;
    ShortcutKey::Kind kind;
};

using K = ShortcutKey::Kind;
// Also compared whole and with case. The plus key has no row: '+' separates the pieces, so no
// piece can hold one.
constexpr std::array<KeySpelling, 35> kKeySpellings = {{
    {"Space", K::Space},
    {"ArrowUp", K::ArrowUp},
    {"Up Arrow", K::ArrowUp},
    {"ArrowDown", K::ArrowDown},
    {"Down Arrow", K::ArrowDown},
    {"ArrowLeft", K::ArrowLeft},
    {"Left Arrow", K::ArrowLeft},
    {"ArrowRight", K::ArrowRight},
    {"Right Arrow", K::ArrowRight},
    {"Enter", K::Enter},
    {"Escape", K::Escape},
    {"Tab", K::Tab},
    {"Backspace", K::Backspace},
    {"Backquote", K::Backquote},
    {"`", K::Backquote},
    {"Backslash", K::Backslash},
    {"\\", K::Backslash},
    {"BracketLeft", K::BracketLeft},
    {"[", K::BracketLeft},
    {"BracketRight", K::BracketRight},
    {"]", K::BracketRight},
    {"Comma", K::Comma},
    {",", K::Comma},
    {"Equal", K::Equal},
    {"=", K::Equal},
    {"Minus", K::Minus},
    {"-", K::Minus},
    {"Period", K::Period},
    {".", K::Period},
    {"Quote", K::Quote},
    {"'", K::Quote},
    {"Semicolon", K::Semicolon},
    {";", K::Semicolon},
    {"Slash", K::Slash},
    {"/", K::Slash},
}};

bool parse_modifier(std::string_view piece, ShortcutModifier& modifier) {
    if (piece == "Fn" || piece == "Function") {
        modifier = ShortcutModifier::Fn;
        return true;
    }
    for (const auto& spelling : kModifierSpellings) {
        if (spelling.text == piece) {
            modifier = spelling.modifier;
            return true;
        }
    }
    return false;
}

// Tries a single letter or digit, then an F-number, then the table, and writes the key only when
// it succeeds. A lone "F" is the letter, since the F-number branch needs at least two characters.
bool parse_key(std::string_view piece, ShortcutKey& key) {
    if (piece.size() == 1) {
        char c = piece[0];
        // Folds case so that "k" and "K" give the same key, and so that the value stays within
        // 'A'..'Z', which matcher_key_code relies on for its table index.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') {
            key = {K::Letter, static_cast<uint8_t>(c)};
            return true;
        }
        if (c >= '0' && c <= '9') {
            key = {K::Digit, static_cast<uint8_t>(c - '0')};
            return true;
        }
    }
    if (piece.size() >= 2 && piece[0] == 'F') {
        std::string_view digits = piece.substr(1);
        bool all_digits = true;
        for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
        // Leading zeros are dropped but one digit is kept: "F05" becomes 5, while "F0" stays 0 and
        // fails the range test below. Text such as "F1x" skips this block and finds no row in the
        // table either.
        if (all_digits) {
            while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
            unsigned number = 0;
            // Three or more remaining digits leave the number at 0, which the range test refuses.
            // "F100" fails this way, and a very long run of digits cannot overflow the sum.
            if (digits.size() <= 2) {
                for (char c : digits) number = number * 10 + static_cast<unsigned>(c - '0');
            }
            if (number < 1 || number > 12) return false;
            key = {K::Function, static_cast<uint8_t>(number)};
            return true;
        }
    }
    for (const auto& spelling : kKeySpellings) {
        if (spelling.text == piece) {
            key = {spelling.kind, 0};
            return true;
        }
    }
    return false;
}

// Adds the left side to what the group already asks for: None becomes Left and Right becomes Both.
// Either, Left and Both stay as they are, so a repeated token changes nothing. with_right mirrors
// this.
ModifierRequirement with_left(ModifierRequirement current) {
    if (current == ModifierRequirement::None) return ModifierRequirement::Left;
    if (current == ModifierRequirement::Right) return ModifierRequirement::Both;
    return current;
}

ModifierRequirement with_right(ModifierRequirement current) {
    if (current == ModifierRequirement::None) return ModifierRequirement::Right;
    if (current == ModifierRequirement::Left) return ModifierRequirement::Both;
    return current;
}

}  // namespace

// The enumerator's value is its bit position in the mask. LeftCtrl is 4, and 0x1DB6 shifted right
// by 4 is 0x1DB, whose lowest bit is set; Ctrl is 3, which gives 0x3B6 with that bit clear.
// Renumbering ShortcutModifier therefore means changing the mask as well.
bool is_hook_token(ShortcutModifier modifier) {
    return (kHookTokenMask >> static_cast<unsigned>(modifier)) & 1u;
}

framework::Result<ParsedShortcut> parse_shortcut(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // After a trailing plus, start equals the text's size. substr still accepts that position and
    // returns an empty piece, which is dropped below.
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        std::size_t end = plus == std::string_view::npos ? text.size() : plus;
        std::string_view piece = framework::unicode::trim_white_space(text.substr(start, end - start));
        // Empty pieces are skipped rather than refused, so "Ctrl++K" and "+Ctrl+K" both read as
        // Ctrl and K.
        if (!piece.empty()) pieces.push_back(piece);
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (pieces.size() < 2) {
        return framework::make_error("Shortcut must include at least one modifier and one primary key");
    }
    ParsedShortcut parsed;
    // Position alone decides a piece's role. In "Ctrl+Shift" the last piece, "Shift", is looked up
    // as a key and refused, so modifiers by themselves never parse.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        ShortcutModifier modifier{};
        if (!parse_modifier(pieces[i], modifier)) {
            return framework::make_error("Unsupported shortcut modifier: " + std::string(pieces[i]));
        }
        parsed.modifiers.push_back(modifier);
    }
    if (!parse_key(pieces.back(), parsed.key)) {
        return framework::make_error("Unsupported shortcut key: " + std::string(pieces.back()));
    }
    return parsed;
}

// A side-less token sets Either outright, and with_left and with_right leave Either alone, so it
// wins in any order: "Ctrl+Left Ctrl+K" and "Left Ctrl+Ctrl+K" both ask for Either. Left and right
// tokens of one group together ask for Both.
ModifierRequirements fold_modifier_requirements(const std::vector<ShortcutModifier>& modifiers) {
    ModifierRequirements folded;
    using M = ShortcutModifier;
    for (ShortcutModifier modifier : modifiers) {
        switch (modifier) {
            case M::Cmd: folded.command = ModifierRequirement::Either; break;
            case M::LeftCmd: folded.command = with_left(folded.command); break;
            case M::RightCmd: folded.command = with_right(folded.command); break;
            case M::Ctrl: folded.control = ModifierRequirement::Either; break;
            case M::LeftCtrl: folded.control = with_left(folded.control); break;
            case M::RightCtrl: folded.control = with_right(folded.control); break;
            case M::Alt: folded.option = ModifierRequirement::Either; break;
            case M::LeftAlt: folded.option = with_left(folded.option); break;
            case M::RightAlt: folded.option = with_right(folded.option); break;
            case M::Shift: folded.shift = ModifierRequirement::Either; break;
            case M::LeftShift: folded.shift = with_left(folded.shift); break;
            case M::RightShift: folded.shift = with_right(folded.shift); break;
            case M::Fn: folded.fn = true; break;
        }
    }
    return folded;
}

// A group that one shortcut leaves out agrees only with a group the other leaves out too. Either
// agrees with Left, Right and Both, but these three agree only with themselves, so Left against
// Both is false.
bool requirements_compatible(ModifierRequirement a, ModifierRequirement b) {
    if (a == ModifierRequirement::None || b == ModifierRequirement::None) return a == b;
    if (a == ModifierRequirement::Either || b == ModifierRequirement::Either) return true;
    return a == b;
}

bool has_hook_token(const ParsedShortcut& shortcut) {
    for (ShortcutModifier modifier : shortcut.modifiers) {
        if (is_hook_token(modifier)) return true;
    }
    return false;
}

// The value is used as an index without a check, so the key must keep the ranges stated at
// ShortcutKey, as those from parse_key do. For example, 'C' reads kLetters[2], which is 8, and
// Function 12 reads kFunctions[11], which is 111.
uint16_t matcher_key_code(const ShortcutKey& key) {
    static constexpr std::array<uint16_t, 26> kLetters = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                                          45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
    static constexpr std::array<uint16_t, 10> kDigits = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    static constexpr std::array<uint16_t, 12> kFunctions = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    switch (key.kind) {
        case K::Letter: return kLetters[key.value - 'A'];
        case K::Digit: return kDigits[key.value];
        case K::Function: return kFunctions[key.value - 1];
        case K::Space: return 49;
        case K::ArrowUp: return 126;
        case K::ArrowDown: return 125;
        case K::ArrowLeft: return 123;
        case K::ArrowRight: return 124;
        case K::Enter: return 36;
        case K::Escape: return 53;
        case K::Tab: return 48;
        case K::Backspace: return 51;
        case K::Backquote: return 50;
        case K::Backslash: return 42;
        case K::BracketLeft: return 33;
        case K::BracketRight: return 30;
        case K::Comma: return 43;
        case K::Equal: return 24;
        case K::Minus: return 27;
        case K::Period: return 47;
        case K::Quote: return 39;
        case K::Semicolon: return 41;
        case K::Slash: return 44;
    }
    // No key above has this code. A Kind added without a case would end up here, and two such keys
    // would then compare as the same key.
    return 0xFFFF;
}

}  // namespace app_lib::hotkey
