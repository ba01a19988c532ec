/*
 * Maps a request URL to an asset and its media type. serve_asset drives the rest:
 * asset_path_from_url cuts and decodes the path, the source is tried with a series of keys, and
 * the key that matched decides the type. Nothing is kept between requests.
 */
#include "asset_protocol.hpp"

#include "unicode.hpp"

#include <array>
#include <optional>

namespace framework {

namespace {

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::string_view extension_of(std::string_view key) {
    auto slash = key.rfind('/');
    // Only the last path segment counts, so "/v1.2/page" has no extension.
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text: "%41" decodes to "A", while a trailing "%4" is
        // copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            auto high = hex_value(text[i + 1]);
            auto low = hex_value(text[i + 2]);
            if (high && low) {
                bytes.push_back(static_cast<char>(*high * 16 + *low));
                // Steps over the digits, so decoded output is not decoded again: "%2541" becomes
                // "%41".
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    // Repair waits until all bytes are joined, because one character may span several escapes, as
    // "%C3%A9" does.
    return unicode::repair_utf8(bytes);
}

std::string asset_path_from_url(std::string_view url) {
    // The cut comes before decoding, so an escaped "%3F" stays part of the path instead of
    // starting a query.
    url = url.substr(0, url.find_first_of("?#"));
    if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        auto path_start = url.find('/', scheme_end + 3);
        url = path_start == std::string_view::npos ? std::string_view() : url.substr(path_start);
    }
    if (url.ends_with('/')) url.remove_suffix(1);
    return percent_decode_lossy(url);
}

std::string asset_mime_type(std::string_view key) {
    static const std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"svg", "image/svg+xml"},
        {"ico", "image/vnd.microsoft.icon"},
        {"webp", "image/webp"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain"},
    }};
    std::string extension = lower(extension_of(key));
    for (const auto& [ending, type] : kTypes) {
        if (extension == ending) return std::string(type);
    }
    return "application/octet-stream";
}

Result<AssetResponse> serve_asset(const AssetSource& assets, std::string_view url) {
    std::string path = asset_path_from_url(url);
    if (path.empty()) {
        path = "index.html";
    } else if (path.starts_with('/')) {
        path.erase(0, 1);
    }
    const std::string key = "/" + path;
    // The order runs from the exact entry to the general page: "/help" tries "/help",
    // "/help.html", "/help/index.html" and then "/index.html".
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (auto body = assets.get(candidate)) {
            // The type comes from the matched key, not the request, so "/help" answered by the
            // page is sent as text/html.
            return AssetResponse{candidate, asset_mime_type(candidate), std::move(*body)};
        }
    }
    return make_error("asset not found: " + path);
}

}  // namespace framework
