#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "context/embedded_asset_table.hpp"
#include "framework/asset_source.hpp"

namespace app_lib::context {

// The web UI served to every web view through the app protocol. Entries stay compressed in
// the executable's static data; every get decompresses anew and nothing is cached, because
// each file is requested about once per web view.
class WebAssetSet final : public framework::AssetSource {
public:
    // `entries` must be sorted by path and outlive the set (static data in practice).
    WebAssetSet(std::span<const EmbeddedAsset> entries, std::string global_script_hash);

    // The plain bytes of the entry whose path equals `key` exactly.
    std::optional<std::vector<uint8_t>> get(const std::string& key) const override;

    // The hash of the page's script module, "'sha256-<Base64>'". No page has an inline script,
    // so there are no per-page hashes; with no content security policy configured this
    // travels unused.
    const std::string& global_script_hash() const { return global_script_hash_; }

    std::vector<std::string> paths() const;

private:
    std::span<const EmbeddedAsset> entries_;
    std::string global_script_hash_;
};

// The table compiled from ui/dist.
WebAssetSet embedded_web_assets();

}  // namespace app_lib::context
