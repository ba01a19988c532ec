/*
 * Finds web UI files by path in a sorted table and decompresses them on request. The set only
 * views the table but owns its copy of the script hash. An unknown path and a broken stream both
 * come back as no value; only the broken stream is logged.
 */
#include "context/web_asset_set.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "framework/log.hpp"

namespace app_lib::context {

WebAssetSet::WebAssetSet(std::span<const EmbeddedAsset> entries, std::string global_script_hash)
    : entries_(entries), global_script_hash_(std::move(global_script_hash)) {}

std::optional<std::vector<uint8_t>> WebAssetSet::get(const std::string& key) const {
    const auto entry = std::lower_bound(entries_.begin(), entries_.end(), key,
                                        [](const EmbeddedAsset& asset, const std::string& path) { return asset.path < path; });
    // The search stops at the first path not below the key, which may be a different, later one,
    // so equality is checked too.
    if (entry == entries_.end() || entry->path != key) return std::nullopt;

    std::vector<uint8_t> plain(entry->plain_size);
    // Passed in as the buffer's capacity, it comes back as the number of bytes written.
    size_t decoded_size = plain.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(entry->data.size(), entry->data.data(), &decoded_size, plain.data());
    // A stream that does not decode to exactly the recorded size is a broken build; serving a
    // truncated file would only hide it.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->plain_size) {
        framework::log::error("app_lib::context", "embedded asset {} does not decompress to its {} bytes", key,
                              entry->plain_size);
        return std::nullopt;
    }
    return plain;
}

std::vector<std::string> WebAssetSet::paths() const {
    std::vector<std::string> paths;
    paths.reserve(entries_.size());
    for (const EmbeddedAsset& entry : entries_) paths.emplace_back(entry.path);
    return paths;
}

WebAssetSet embedded_web_assets() {
    return WebAssetSet(embedded_asset_entries(), std::string(embedded_script_hash()));
}

}  // namespace app_lib::context
