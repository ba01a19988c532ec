#include "external_url.hpp"

#include <cstdint>

namespace app_lib::external_url {

namespace {

// Decodes one UTF-8 sequence at `at`; nothing for a malformed one.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
    auto byte = static_cast<unsigned char>(text[at]);
    int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        auto continuation = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((continuation >> 6) != 0x2) return std::nullopt;
        code = (code << 6) | (continuation & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    return code;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_forbidden_punctuation(char32_t c) {
    return c == '"' || c == '%' || c == '&' || c == '<' || c == '>' || c == '^' || c == '|';
}

// The host part after "scheme://": up to the first "/", "?" or "#", without any user info.
bool has_host(std::string_view url) {
    auto rest = url.substr(url.find("://") + 3);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        return close != std::string_view::npos && close > 1;
    }
    auto host = authority.substr(0, authority.find(':'));
    return !host.empty();
}

}  // namespace

std::optional<std::string> refusal(std::string_view url) {
    std::string refused = "Refusing to open unsafe URL: " + std::string(url);
    if (!url.starts_with("https://") && !url.starts_with("http://")) return refused;
    for (std::size_t at = 0; at < url.size();) {
        auto code = next_code_point(url, at);
        if (!code || is_white_space(*code) || is_control(*code) || is_forbidden_punctuation(*code)) return refused;
    }
    if (!has_host(url)) return refused;
    return std::nullopt;
}

framework::Result<void> launch(platform::ProcessLauncher& launcher, const std::string& url) {
    auto status = launcher.run("xdg-open", {url});
    if (!status) return framework::make_error("Failed to open URL: " + status.error_text());
    if (*status != 0) return framework::make_error("Failed to open URL: " + url);
    return {};
}

}  // namespace app_lib::external_url
