/*
 * Turns a host's device list into one microphone and one stream format, settling for the system
 * default when the wanted microphone cannot be had. resolve_capture_device trims the requested
 * name and hands it to select_input_device, which answers null both for no request and for no
 * match; either way the default device is taken next. get_recording_config works on a device
 * already chosen. Nothing is remembered between calls.
 */
#include "audio/devices.hpp"

#include <fmt/format.h>

#include <thread>

#include "audio/text.hpp"
#include "framework/log.hpp"

namespace app_lib::audio {

namespace {

constexpr const char* kTarget = "app_lib::audio";
// Indexed by the attempt that just failed. Three attempts have two gaps, so a search pauses for
// 450 ms at most.
constexpr std::chrono::milliseconds kRetryPauses[] = {std::chrono::milliseconds(150), std::chrono::milliseconds(300)};

std::string quoted_list(const std::vector<std::string>& names, bool quote) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += quote ? "\"" + escape_control(names[i]) + "\"" : escape_control(names[i]);
    }
    return out;
}

}  // namespace

void to_json(framework::Json& json, const InputDeviceEntry& entry) {
    json = framework::Json{{"name", entry.name}, {"is_default", entry.is_default}};
}

void sleep_for(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

// The default is recognised by its name, so two devices sharing that name are both flagged, and
// none is when the default is missing or its name is unreadable. Only a failed listing is an
// error; an empty list is a success.
framework::Result<std::vector<InputDeviceEntry>> enumerate_input_devices(platform::AudioHost& host) {
    std::optional<std::string> default_name;
    if (auto device = host.default_input_device()) {
        if (auto name = device->name()) default_name = *name;
    }
    auto devices = host.input_devices();
    if (!devices) return framework::make_error("Failed to enumerate input devices: " + devices.error_text());
    std::vector<InputDeviceEntry> entries;
    for (const auto& device : *devices) {
        auto name = device->name();
        if (!name) {
            framework::log::warn(kTarget, "enumerate_input_devices: skipping a device with no readable name: {}",
                                 escape_control(name.error_text()));
            continue;
        }
        entries.push_back(InputDeviceEntry{*name, default_name && *default_name == *name});
    }
    return entries;
}

void log_input_device_diagnostics(platform::AudioHost& host) {
    auto entries = enumerate_input_devices(host);
    if (!entries) {
        framework::log::warn(kTarget, "start_recording: could not enumerate input devices for diagnostics: {}",
                             escape_control(entries.error_text()));
        return;
    }
    std::vector<std::string> names;
    std::optional<std::string> default_name;
    for (const auto& entry : *entries) {
        names.push_back(entry.name);
        if (entry.is_default && !default_name) default_name = entry.name;
    }
    framework::log::info(kTarget, "start_recording: {} input device(s) available: [{}]; system default: {}",
                         entries->size(), quoted_list(names, true),
                         default_name ? "\"" + escape_control(*default_name) + "\"" : std::string("none"));
}

std::shared_ptr<platform::AudioDevice> select_input_device(platform::AudioHost& host,
                                                          const std::optional<std::string>& requested,
                                                          const Sleeper& sleep) {
    if (!requested) return nullptr;
    const std::string wanted = trim_unicode(*requested);
    if (wanted.empty()) return nullptr;
    const std::string wanted_normalized = normalize_device_name(wanted);

    std::string detail;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto devices = host.input_devices();
        if (!devices) {
            detail = "enumeration failed: " + devices.error_text();
        } else {
            std::vector<std::string> names;
            // An unreadable name becomes an empty string instead of being dropped, so that
            // names[i] still belongs to (*devices)[i].
            for (const auto& device : *devices) {
                auto name = device->name();
                names.push_back(name ? *name : std::string());
            }
            // The whole list is tried for an exact match first, so an exact name listed last beats
            // an earlier one that is equal only after normalising.
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (!names[i].empty() && names[i] == wanted) return (*devices)[i];
            }
            // A wanted name that normalises to nothing would equal a device name that does the
            // same, so this pass is left out for it.
            if (!wanted_normalized.empty()) {
                for (std::size_t i = 0; i < names.size(); ++i) {
                    if (!names[i].empty() && normalize_device_name(names[i]) == wanted_normalized) return (*devices)[i];
                }
            }
            // A request for just this name also accepts a longer one, but only if a single device
            // qualifies. Normalised names "airpods one" and "usb mic" give matches 1 and index 0;
            // a second name containing the word makes it 2, and the attempt counts as not found.
            if (wanted_normalized == "airpods") {
                std::optional<std::size_t> only;
                int matches = 0;
                for (std::size_t i = 0; i < names.size(); ++i) {
                    if (normalize_device_name(names[i]).find("airpods") != std::string::npos) {
                        ++matches;
                        only = i;
                    }
                }
                if (matches == 1) return (*devices)[*only];
            }
            detail = "not found among [" + quoted_list(names, false) + "]";
        }
        // No pause follows the last attempt: attempts 0 and 1 wait 150 and 300 ms, and index 2
        // would lie past the end of kRetryPauses.
        if (attempt < 2) {
            framework::log::info(kTarget, "start_recording: requested mic '{}' unavailable; re-enumerating in {}ms",
                                 escape_control(wanted), kRetryPauses[attempt].count());
            sleep(kRetryPauses[attempt]);
        }
    }
    framework::log::warn(kTarget,
                         "start_recording: requested mic '{}' unavailable after bounded retries ({}) \u2014 using "
                         "system default",
                         escape_control(wanted), escape_control(detail));
    return nullptr;
}

framework::Result<CaptureDevice> resolve_capture_device(platform::AudioHost& host,
                                                        const std::optional<std::string>& device_name,
                                                        const Sleeper& sleep) {
    CaptureDevice chosen;
    if (device_name) {
        std::string trimmed = trim_unicode(*device_name);
        // A blank name is stored as no request, so taking the default for it does not set
        // used_fallback.
        if (!trimmed.empty()) chosen.requested_device = std::move(trimmed);
    }
    chosen.device = select_input_device(host, chosen.requested_device, sleep);
    if (!chosen.device) {
        chosen.device = host.default_input_device();
        if (!chosen.device) return framework::make_error("No input device available");
        chosen.used_fallback = chosen.requested_device.has_value();
    }
    auto name = chosen.device->name();
    chosen.device_name = name ? *name : std::string(kUnknownDevice);
    return chosen;
}

// Prefers mono at 16000 Hz in the sample format of the device's default config, then that default
// unchanged. The result may therefore have other channels or another rate, and a caller must read
// them from it.
framework::Result<platform::StreamConfig> get_recording_config(const platform::AudioDevice& device) {
    std::optional<platform::StreamConfig> fallback;
    platform::SampleFormat target = platform::SampleFormat::F32;
    if (auto config = device.default_input_config()) {
        fallback = *config;
        target = config->sample_format;
    } else {
        framework::log::warn(kTarget,
                             "get_recording_config: default input config unavailable ({}); assuming F32 samples",
                             escape_control(config.error_text()));
    }
    if (auto ranges = device.supported_input_configs()) {
        for (const auto& range : *ranges) {
            // The range must contain 16000, ends included: 8000 to 48000 fits, 44100 to 48000 does
            // not.
            if (range.channels == 1 && range.sample_format == target && range.min_sample_rate <= 16000 &&
                range.max_sample_rate >= 16000) {
                return platform::StreamConfig{1, 16000, target};
            }
        }
    } else {
        framework::log::warn(kTarget,
                             "get_recording_config: supported input configs unavailable ({}); using the device's "
                             "default config",
                             escape_control(ranges.error_text()));
    }
    // Either query may fail alone; the error below needs both a missing default and no matching
    // range.
    if (fallback) return *fallback;
    return framework::make_error(
        "No supported input config: device reported neither a default config nor a 16kHz-capable range");
}

}  // namespace app_lib::audio
