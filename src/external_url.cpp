/*
 * Decides whether an address may be opened and runs the opener for it. The two steps are separate:
 * launch() checks nothing itself, so a caller must first get nullopt from refusal() for the same
 * address.
 */
#include "external_url.hpp"

#include "framework/unicode.hpp"

namespace app_lib::external_url {

namespace {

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
        // "[]" has its bracket at index 1 and counts as no host.
        return close != std::string_view::npos && close > 1;
    }
    auto host = authority.substr(0, authority.find(':'));
    return !host.empty();
}

}  // namespace

std::optional<std::string> refusal(std::string_view url) {
    std::string refused = "Refusing to open unsafe URL: " + std::string(url);
    if (!url.starts_with("https://") && !url.starts_with("http://")) return refused;
    auto code_points = framework::unicode::decode_utf8(url);
    if (!code_points) return refused;
    for (char32_t c : *code_points) {
        if (framework::unicode::is_white_space(c) || is_control(c) || is_forbidden_punctuation(c)) return refused;
    }
    if (!has_host(url)) return refused;
    return std::nullopt;
}

void launch(platform::ProcessLauncher& launcher, const std::string& url, LaunchDone done) {
    // The callback owns copies of the address and `done`, since it may run after launch() has
    // returned.
    launcher.start("xdg-open", {url}, [url, done = std::move(done)](framework::Result<int> status) {
        if (!status) return done(framework::make_error("Failed to open URL: " + status.error_text()));
        if (*status != 0) return done(framework::make_error("Failed to open URL: " + url));
        done({});
    });
}

}  // namespace app_lib::external_url
