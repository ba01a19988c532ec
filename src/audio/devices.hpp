#pragma once
// The microphones: the listing with the default flag, the choice of the capture device (by
// name with bounded re-enumeration, else the system default) and of the capture format.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/json.hpp"
#include "framework/result.hpp"
#include "platform/audio_host.hpp"

namespace app_lib::audio {

struct InputDeviceEntry {
    std::string name;
    bool is_default = false;
};
void to_json(framework::Json& json, const InputDeviceEntry& entry);

struct CaptureDevice {
    std::shared_ptr<platform::AudioDevice> device;
    std::string device_name;  // "<unknown device>" when unreadable
    std::optional<std::string> requested_device;
    bool used_fallback = false;
};

inline constexpr const char* kUnknownDevice = "<unknown device>";

// The pause between attempts of the device search (blocking the calling thread).
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void sleep_for(std::chrono::milliseconds pause);

framework::Result<std::vector<InputDeviceEntry>> enumerate_input_devices(platform::AudioHost& host);
void log_input_device_diagnostics(platform::AudioHost& host);
std::shared_ptr<platform::AudioDevice> select_input_device(platform::AudioHost& host,
                                                          const std::optional<std::string>& requested,
                                                          const Sleeper& sleep = sleep_for);
framework::Result<CaptureDevice> resolve_capture_device(platform::AudioHost& host,
                                                        const std::optional<std::string>& device_name,
                                                        const Sleeper& sleep = sleep_for);
framework::Result<platform::StreamConfig> get_recording_config(const platform::AudioDevice& device);

}  // namespace app_lib::audio
