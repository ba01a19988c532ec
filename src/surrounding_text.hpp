#pragma once
// The context of a dictation: the text around the caret of the focused element, the program
// in front and the website of a browser in front. Every query is best effort: what cannot be
// read is "" or false, and nothing fails or is logged.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "clipboard/desktop_access.hpp"
#include "framework/json.hpp"
#include "framework/services/global_shortcut/held_shortcut_keys.hpp"

namespace app_lib::surrounding_text {

// Reads stop after this many of the program's text units; the context keeps at most
// context_window characters (Unicode scalar values) on each side of the caret.
inline constexpr std::size_t text_read_limit = 10000;
inline constexpr std::size_t context_window = 500;

struct SurroundingText {
    std::string context_before;
    std::string context_after;
    std::string app_name;
    std::string bundle_id;
    std::string website_domain;

    bool operator==(const SurroundingText&) const = default;
};

void to_json(framework::Json& json, const SurroundingText& text);

struct ForegroundProcess {
    uint32_t process_id = 0;
    std::string file_name;  // the executable's file name, letter case kept
};

// The process behind the foreground window, unless it is this process or unknown.
std::optional<ForegroundProcess> foreground_process(platform::WindowFocus& windows);
std::optional<std::string> foreground_process_file_name(platform::WindowFocus& windows);

SurroundingText make_surrounding_text(std::string app_name, std::string bundle_id, std::string website_domain);
// `shortcut_keys`: the grabbed shortcut keys, whose grab may hide the focused element for a
// moment (focused_element_read.hpp); null where there are none.
SurroundingText read_surrounding_text(clipboard::DesktopAccess& desktop,
                                      const framework::global_shortcut::HeldShortcutKeys* shortcut_keys = nullptr);
bool focused_element_accepts_text(clipboard::DesktopAccess& desktop,
                                  const framework::global_shortcut::HeldShortcutKeys* shortcut_keys = nullptr);

// The frontmost-browser queries have nothing to look at on this platform.
bool is_frontmost_app_chromium_browser();
bool is_frontmost_app_chromium_based();

std::string leading_chars(std::string_view text);
std::string trailing_chars(std::string_view text);
std::pair<std::string, std::string> split_at_char_count(std::string_view text, std::size_t count);

}  // namespace app_lib::surrounding_text
