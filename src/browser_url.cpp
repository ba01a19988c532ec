#include "browser_url.hpp"

#include <algorithm>
#include <array>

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

// --- UTF-8 as code points, so that white space beyond ASCII is recognised ---

// The length of the UTF-8 sequence that starts with `lead`, 0 for a byte that starts none.
int sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 0;
}

// Malformed bytes become U+FFFD, one for each byte.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = sequence_length(lead);
        bool valid = length > 0 && i + length <= text.size();
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        out.push_back(valid ? code : U'\uFFFD');
        i += valid ? length : 1;
    }
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string_view trim(std::u32string_view text) {
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    return text;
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
    const std::u32string decoded = decode_utf8(address);
    std::u32string_view text = trim(decoded);
    if (text.empty()) return "";

    if (const auto scheme_end = text.find(U"://"); scheme_end != std::u32string_view::npos) {
        text.remove_prefix(scheme_end + 3);
    }
    if (const auto path_start = text.find_first_of(U"#/?"); path_start != std::u32string_view::npos) {
        text = text.substr(0, path_start);
    }
    text = trim(text);
    if (const auto at = text.rfind(U'@'); at != std::u32string_view::npos) text.remove_prefix(at + 1);
    while (!text.empty() && text.front() == U'.') text.remove_prefix(1);
    while (!text.empty() && text.back() == U'.') text.remove_suffix(1);
    if (const auto colon = text.find(U':'); colon != std::u32string_view::npos) text = text.substr(0, colon);
    text = trim(text);

    std::u32string host(text);
    for (char32_t& c : host) {
        if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    }
    if (host.empty() || host.find(U'.') == std::u32string::npos) return "";
    if (std::any_of(host.begin(), host.end(), is_white_space)) return "";
    return encode_utf8(host);
}

}  // namespace app_lib::browser_url
