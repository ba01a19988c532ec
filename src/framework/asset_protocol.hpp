#pragma once
// How the app protocol turns a request URL into an embedded asset: the path is cut from the
// URL, decoded, and looked up with fallbacks so that every unknown path gives the page and the
// page's own router decides what to show.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asset_source.hpp"
#include "result.hpp"

namespace framework {

struct AssetResponse {
    std::string key;  // the entry that was served, such as "/index.html"
    std::string mime_type;
    std::vector<uint8_t> body;
};

// The request path: the URL cut at the first "?" or "#", without its scheme and host, with one
// trailing "/" removed and percent escapes decoded (invalid UTF-8 becomes U+FFFD).
std::string asset_path_from_url(std::string_view url);

// Answers the asset for a request URL, or "asset not found: <path>" when even the page is missing.
Result<AssetResponse> serve_asset(const AssetSource& assets, std::string_view url);

// The media type of an entry, from its file extension.
std::string asset_mime_type(std::string_view key);

// Decodes %XX escapes (a "%" without two hex digits stays as it is) and repairs the bytes into
// valid UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace framework
