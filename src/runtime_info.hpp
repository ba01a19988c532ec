#pragma once
// What the native half tells the web UI about itself and the machine.
#include <optional>
#include <string>

#include "framework/json.hpp"

namespace app_lib::runtime_info {

struct DesktopRuntimeInfo {
    std::string version;
    std::string target;
    std::string arch;
};
void to_json(framework::Json& json, const DesktopRuntimeInfo& info);

// Laptop lid and built-in microphone; this platform cannot tell either.
struct LidMicState {
    std::optional<bool> clamshell_closed;
    std::optional<bool> default_input_is_built_in;
};
void to_json(framework::Json& json, const LidMicState& state);

DesktopRuntimeInfo get_desktop_runtime_info();
LidMicState get_lid_mic_state();

}  // namespace app_lib::runtime_info
