#pragma once
// A recording whose input goes away before it ends (a microphone pulled out, the sound server
// gone): the capture notices at once, goes on from the system's default input where there is
// one, and tells every window either way, so that nothing the user says is lost unnoticed. With
// no input left, the page ends the recording with what was captured.
#include <memory>
#include <optional>
#include <string>

#include "audio/capture.hpp"
#include "framework/app_handle.hpp"

namespace app_lib::audio {

// Payload: `reason` (the audio library's description), `lost_device` (the input that went
// away), `used_fallback` (the capture went on from another input) and `selected_device` (that
// input's name; null without one).
inline constexpr const char* kRecordingInputLostEvent = "recording-input-lost";

class AudioState;

// The callback of a stream that records `device_name` for the recording whose capture error
// slot is `recording`.
InputLostCallback watch_recording_input(const framework::ApplicationHandle& app, const AudioState& state,
                                        const Shared<std::optional<std::string>>& recording, std::string device_name);

}  // namespace app_lib::audio
