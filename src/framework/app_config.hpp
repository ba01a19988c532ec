#pragma once
// The fixed configuration the application is built with (identity, configured windows,
// update feed, window permissions, assets). Nothing changes it while the application runs.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asset_source.hpp"
#include "image.hpp"
#include "permissions.hpp"
#include "window_config.hpp"

namespace framework {

// How long one update download may run. A feed that trickles its build would otherwise hold
// the download, and every later attempt behind it, for as long as it likes: the download stops
// once it has run `longest`, or once it has run `judged_after` and averaged fewer than
// `slowest_average` bytes a second since it began.
struct DownloadBounds {
    std::chrono::seconds longest{3600};
    std::chrono::seconds judged_after{60};
    uint64_t slowest_average = 4096;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // URL templates with {{target}}, {{arch}}, {{current_version}}
    std::string pubkey;                  // Base64 of a minisign public-key file
    DownloadBounds download;
};

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string description;
    std::string package_name;
    std::vector<std::string> authors;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> dev_url;  // loads pages from a development server instead of the assets
    std::vector<WindowConfig> windows;   // created by the framework at start, before the setup step
    UpdaterConfig updater;
    PackageInfo package;
    PermissionTable permissions;
    std::shared_ptr<const AssetSource> assets;
    Image default_window_icon;
};

}  // namespace framework
