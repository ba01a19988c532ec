/*
 * Finds out which website the browser in front is showing. The foreground process is checked
 * against a fixed list of executable names first, and the accessibility text of its first entry is
 * read just when that matches. That text is then cut down step by step to a bare host. An empty
 * string is the answer wherever this stops, so callers cannot tell an unknown program from an
 * unreadable or unusable address.
 */
#include "browser_url.hpp"

#include <algorithm>
#include <array>

#include "framework/unicode.hpp"
#include "surrounding_text.hpp"

namespace app_lib::browser_url {
namespace {

// The same browsers under their Windows and their Linux executable names (/proc/<pid>/exe
// names the real binary, not the launcher script).
constexpr std::array<std::string_view, 18> browser_executables = {
    "arc.exe",     "brave.exe", "opera.exe",   "chrome.exe",      "msedge.exe",       "vivaldi.exe",
    "firefox.exe", "browser.exe", "brave",     "opera",           "chrome",           "chromium",
    "chromium-browser", "msedge", "vivaldi-bin", "firefox",       "firefox-esr",      "yandex_browser",
};

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

}  // namespace

bool is_known_browser_executable(std::string_view file_name) {
    const std::string lowered = ascii_lower(file_name);
    return std::find(browser_executables.begin(), browser_executables.end(), lowered) != browser_executables.end();
}

std::string read_browser_website_domain(clipboard::DesktopAccess& desktop) {
    const auto process = surrounding_text::foreground_process(*desktop.windows);
    if (!process || !is_known_browser_executable(process->file_name)) return "";
    const auto address = desktop.accessibility->first_entry_text(process->process_id);
    if (!address) return "";
    return normalize_website_domain(*address);
}

std::string normalize_website_domain(std::string_view address) {
    const std::u32string decoded = framework::unicode::decode_utf8_lossy(address);
    std::u32string_view text = framework::unicode::trim_white_space(std::u32string_view(decoded));
    if (text.empty()) return "";

    if (const auto scheme_end = text.find(U"://"); scheme_end != std::u32string_view::npos) {
        text.remove_prefix(scheme_end + 3);
    }
    // The scheme must be gone by now, or its own slashes would end the text here. The path must go
    // before the search for '@', since "example.com/@name" would otherwise yield "name".
    if (const auto path_start = text.find_first_of(U"#/?"); path_start != std::u32string_view::npos) {
        text = text.substr(0, path_start);
    }
    text = framework::unicode::trim_white_space(text);
    if (const auto at = text.rfind(U'@'); at != std::u32string_view::npos) text.remove_prefix(at + 1);
    while (!text.empty() && text.front() == U'.') text.remove_prefix(1);
    while (!text.empty() && text.back() == U'.') text.remove_suffix(1);
    // Comes after the '@' step, because the colon between a user name and a password would
    // otherwise be taken for the port's.
    if (const auto colon = text.find(U':'); colon != std::u32string_view::npos) text = text.substr(0, colon);
    text = framework::unicode::trim_white_space(text);

    std::u32string host(text);
    for (char32_t& c : host) {
        if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    }
    // Typed words are turned away here and on the next line: "localhost" has no dot, and "what is
    // node.js" has one but also has spaces.
    if (host.empty() || host.find(U'.') == std::u32string::npos) return "";
    if (std::any_of(host.begin(), host.end(), framework::unicode::is_white_space)) return "";
    return framework::unicode::encode_utf8(host);
}

}  // namespace app_lib::browser_url
