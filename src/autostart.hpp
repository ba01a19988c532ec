#pragma once
// Whether the application starts when the user signs in, read and set through the autostart
// service.
#include "framework/app_handle.hpp"
#include "framework/result.hpp"

namespace app_lib::autostart {

framework::Result<bool> get_auto_start_enabled(const framework::ApplicationHandle& app);
framework::Result<void> set_auto_start_enabled(const framework::ApplicationHandle& app, bool enabled);

}  // namespace app_lib::autostart
