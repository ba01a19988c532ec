#include "surrounding_text.hpp"

#include "browser_url.hpp"
#include "focused_element_read.hpp"

namespace app_lib::surrounding_text {
namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text) count += is_continuation_byte(byte) ? 0 : 1;
    return count;
}

// The byte offset after the first `count` characters (the text's size when it has fewer).
std::size_t byte_offset_of_char(std::string_view text, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t seen = 0; offset < text.size(); ++offset) {
        if (!is_continuation_byte(text[offset]) && seen++ == count) break;
    }
    return offset;
}

}  // namespace

void to_json(framework::Json& json, const SurroundingText& text) {
    json = framework::Json::object();
    json["contextBefore"] = text.context_before;
    json["contextAfter"] = text.context_after;
    json["appName"] = text.app_name;
    json["bundleId"] = text.bundle_id;
    json["websiteDomain"] = text.website_domain;
}

std::string leading_chars(std::string_view text) {
    return std::string(text.substr(0, byte_offset_of_char(text, context_window)));
}

std::string trailing_chars(std::string_view text) {
    const std::size_t total = char_count(text);
    if (total <= context_window) return std::string(text);
    return std::string(text.substr(byte_offset_of_char(text, total - context_window)));
}

std::pair<std::string, std::string> split_at_char_count(std::string_view text, std::size_t count) {
    const std::size_t offset = byte_offset_of_char(text, count);
    return {std::string(text.substr(0, offset)), std::string(text.substr(offset))};
}

std::optional<ForegroundProcess> foreground_process(platform::WindowFocus& windows) {
    const auto foreground = windows.foreground_window();
    if (!foreground || foreground->process_id == 0) return std::nullopt;
    // The application never reports itself.
    if (foreground->process_id == windows.current_process_id()) return std::nullopt;
    const auto path = windows.executable_path(foreground->process_id);
    if (!path || path->empty()) return std::nullopt;
    const auto slash = path->find_last_of('/');
    std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (name.empty()) return std::nullopt;
    return ForegroundProcess{foreground->process_id, std::move(name)};
}

std::optional<std::string> foreground_process_file_name(platform::WindowFocus& windows) {
    auto process = foreground_process(windows);
    if (!process) return std::nullopt;
    return std::move(process->file_name);
}

SurroundingText make_surrounding_text(std::string app_name, std::string bundle_id, std::string website_domain) {
    return SurroundingText{{}, {}, std::move(app_name), std::move(bundle_id), std::move(website_domain)};
}

SurroundingText read_surrounding_text(clipboard::DesktopAccess& desktop,
                                      const framework::global_shortcut::HeldShortcutKeys* shortcut_keys) {
    const std::string name = foreground_process_file_name(*desktop.windows).value_or("");
    SurroundingText result = make_surrounding_text(name, name, browser_url::read_browser_website_domain(desktop));

    const auto element = read_focused_element(desktop, shortcut_keys, text_read_limit);
    // A password field's text never leaves the program it belongs to.
    if (!element || element->is_password || !element->text) return result;
    const platform::FocusedText& text = *element->text;
    if (text.document.empty()) return result;

    // The selection belongs to the after side: the split is at its start.
    const std::size_t before_count = text.before_selection ? char_count(*text.before_selection) : 0;
    const auto [head, tail] = split_at_char_count(text.document, before_count);
    result.context_before = trailing_chars(head);
    result.context_after = leading_chars(tail);
    return result;
}

bool focused_element_accepts_text(clipboard::DesktopAccess& desktop,
                                  const framework::global_shortcut::HeldShortcutKeys* shortcut_keys) {
    const auto element = read_focused_element(desktop, shortcut_keys, 0);
    return element && (element->has_text || element->has_editable_text);
}

bool is_frontmost_app_chromium_browser() { return false; }
bool is_frontmost_app_chromium_based() { return false; }

}  // namespace app_lib::surrounding_text
