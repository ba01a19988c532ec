/*
 * Converts between shortcut texts and a value made of modifier bits and one key. Parsing splits
 * the text at each plus sign, trims the pieces, looks up all but the last as modifiers and the
 * last as a key. Writing uses a fixed modifier order and the main key names, so differently
 * spelled texts of one shortcut come out the same. The lookups compare lower-case text against
 * constant tables.
 */
#include "shortcut.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace framework::global_shortcut {

namespace {

// Rests on Slash being the last enumerator; a key added after it would fall outside the name table
// and the search in read_key.
constexpr auto kKeyCount = static_cast<std::size_t>(Key::Slash) + 1;

// Indexed by the value of Key, so the order must match the enum exactly: entry 26 is "0" because
// Key::Digit0 follows the 26 letters.
constexpr std::array<const char*, kKeyCount> kKeyNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15",
    "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "Space", "Enter", "Escape", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
    "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
    "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma", "Equal", "Minus", "Period",
    "Quote", "Semicolon", "Slash",
};

struct Alias {
    std::string_view text;  // lower case
    Key key;
};

// Other spellings the recording-trigger grammar and common usage give the same keys.
constexpr std::array<Alias, 24> kKeyAliases = {{
    {"return", Key::Enter},       {"esc", Key::Escape},         {"del", Key::Delete},
    {"up", Key::ArrowUp},         {"down", Key::ArrowDown},     {"left", Key::ArrowLeft},
    {"right", Key::ArrowRight},   {"up arrow", Key::ArrowUp},   {"down arrow", Key::ArrowDown},
    {"left arrow", Key::ArrowLeft}, {"right arrow", Key::ArrowRight},
    {"`", Key::Backquote},        {"\\", Key::Backslash},       {"[", Key::BracketLeft},
    {"]", Key::BracketRight},     {",", Key::Comma},            {"=", Key::Equal},
    {"-", Key::Minus},            {".", Key::Period},           {"'", Key::Quote},
    {";", Key::Semicolon},        {"/", Key::Slash},            {"pgup", Key::PageUp},
    {"pgdn", Key::PageDown},
}};

struct ModifierName {
    std::string_view text;  // lower case
    uint8_t modifier;
};

// The combined spellings mean Control, while plain "cmd" and "command" mean Super.
constexpr std::array<ModifierName, 11> kModifierNames = {{
    {"ctrl", kControl},  {"control", kControl}, {"cmdorctrl", kControl}, {"commandorcontrol", kControl},
    {"shift", kShift},   {"alt", kAlt},         {"option", kAlt},        {"super", kSuper},
    {"cmd", kSuper},     {"command", kSuper},   {"meta", kSuper},
}};

std::string lower(std::string_view text) {
    std::string out(text);
    // Taking each character as unsigned matters: std::tolower is undefined for negative values,
    // which bytes above 127 can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Returns a view into the caller's text, which must outlive it; blank text gives an empty view.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Writes `modifier` only when a name matches.
bool read_modifier(std::string_view piece, uint8_t& modifier) {
    std::string name = lower(piece);
    for (const auto& entry : kModifierNames) {
        if (entry.text == name) {
            modifier = entry.modifier;
            return true;
        }
    }
    return false;
}

// Tries the main names first, then the browser forms, then the aliases, and leaves `key` untouched
// when none fits.
bool read_key(std::string_view piece, Key& key) {
    std::string name = lower(piece);
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (lower(kKeyNames[i]) == name) {
            key = static_cast<Key>(i);
            return true;
        }
    }
    // "KeyA" and "Digit5", as browsers name physical keys.
    if (name.size() == 4 && name.starts_with("key") && name[3] >= 'a' && name[3] <= 'z') {
        // For "KeyC" the offset is 'c' - 'a' = 2, which gives Key::C; this needs the letters to be
        // contiguous in the enum.
        key = static_cast<Key>(static_cast<int>(Key::A) + (name[3] - 'a'));
        return true;
    }
    if (name.size() == 6 && name.starts_with("digit") && name[5] >= '0' && name[5] <= '9') {
        key = static_cast<Key>(static_cast<int>(Key::Digit0) + (name[5] - '0'));
        return true;
    }
    for (const auto& alias : kKeyAliases) {
        if (alias.text == name) {
            key = alias.key;
            return true;
        }
    }
    return false;
}

framework::Error invalid(std::string_view text, const std::string& why) {
    return framework::make_error("Invalid shortcut \"" + std::string(text) + "\": " + why);
}

}  // namespace

// Expects one of the enum's own values, as the index is not checked.
const char* key_name(Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

// The result parses back to an equal Shortcut.
std::string Shortcut::text() const {
    std::string out;
    if (modifiers & kControl) out += "Ctrl+";
    if (modifiers & kAlt) out += "Alt+";
    if (modifiers & kShift) out += "Shift+";
    if (modifiers & kSuper) out += "Super+";
    return out + key_name(key);
}

// Example: " shift + ctrl+a" splits into "shift", "ctrl" and "a"; the bits 1 and 2 combine to 3,
// and text() then gives "Ctrl+Shift+A".
framework::Result<Shortcut> Shortcut::parse(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        std::size_t end = plus == std::string_view::npos ? text.size() : plus;
        // Runs at least once, so pieces.back() below exists even for empty text.
        pieces.push_back(trim(text.substr(start, end - start)));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Empty text ends here too, and so does "Ctrl++": the plus sign is always a separator and
    // cannot name a key.
    if (pieces.back().empty()) return invalid(text, "no key after the last \"+\"");
    Shortcut shortcut;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i].empty()) return invalid(text, "empty modifier");
        uint8_t modifier = 0;
        if (!read_modifier(pieces[i], modifier)) {
            return invalid(text, "\"" + std::string(pieces[i]) + "\" is not a modifier");
        }
        // Repeating a modifier changes nothing, since its bit is already set.
        shortcut.modifiers |= modifier;
    }
    if (!read_key(pieces.back(), shortcut.key)) {
        return invalid(text, "unknown key \"" + std::string(pieces.back()) + "\"");
    }
    return shortcut;
}

}  // namespace framework::global_shortcut
