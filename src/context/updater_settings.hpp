#pragma once
#include "framework/app_config.hpp"

namespace app_lib::context {

// The update feed: endpoint templates tried in order and the minisign public key that every
// downloaded update must be signed against. A deployment setting: it comes from the
// configuration file the build was made with (config/updater.json unless
// ZARN_UPDATER_CONFIG names another), never from code.
framework::UpdaterConfig updater_settings();

}  // namespace app_lib::context
