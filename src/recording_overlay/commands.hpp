#pragma once
// The recording overlay: the click-through window at the bottom centre of the monitor under
// the cursor that shows the input level and the overlay's mode while the web UI records or
// transcribes. The mode is the page's own; the native side only hands it over.
#include <optional>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"
#include "framework/window.hpp"

namespace app_lib::recording_overlay {

inline constexpr const char* kLogTarget = "app_lib::recording_overlay";

// The script that sets window.__ZARN_RECORDING_OVERLAY_MODE and dispatches
// "zarn-recording-overlay-mode" with the detail { mode }.
std::string overlay_mode_script(const std::string& mode);

// Emits "recording-overlay-mode" to every window, then evaluates the mode script in the
// overlay; failures of either are ignored.
void push_overlay_mode(const framework::ApplicationHandle& app, const framework::Window& overlay,
                       const std::string& mode);

// Shows the overlay at the bottom centre of the monitor under the cursor (on top, not
// activated), or hides it; then pushes the mode, when one is given.
framework::Result<void> set_recording_overlay_visible(const framework::ApplicationHandle& app, bool visible,
                                                      const std::optional<std::string>& mode);

// Hands a new mode to the overlay's page; the window itself is left as it is.
framework::Result<void> set_recording_overlay_mode(const framework::ApplicationHandle& app, const std::string& mode);

}  // namespace app_lib::recording_overlay
