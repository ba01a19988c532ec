#pragma once
// The compiled-in web UI as the build tool writes it (tools/embed_web_assets.cpp): one
// brotli stream per file of the built UI, sorted by path.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace app_lib::context {

struct EmbeddedAsset {
    std::string_view path;                // "/index.html", "/assets/index-<hash>.js", ...
    std::span<const unsigned char> data;  // the file as one brotli stream
    std::size_t plain_size;               // bytes after decompression
};

// Defined in the generated source of the zarn_web_assets library.
std::span<const EmbeddedAsset> embedded_asset_entries();
// "'sha256-<Base64>'" of the page's script module.
std::string_view embedded_script_hash();

}  // namespace app_lib::context
