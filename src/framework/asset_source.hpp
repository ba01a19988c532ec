#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace framework {

// The application's embedded pages; the app protocol handler is the only reader.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The plain bytes of the entry whose path equals `key` exactly.
    virtual std::optional<std::vector<uint8_t>> get(const std::string& key) const = 0;
};

}  // namespace framework
