#pragma once
// The receiving end of a capture stream: every buffer is mixed to mono, written to the raw
// file, fed to the voice processor, measured in windows of 100 ms and turned into the three
// audio events. Runs on the capture thread; takes its locks once per buffer.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/shared_part.hpp"
#include "audio/voice_processor.hpp"
#include "audio/wav_writer.hpp"
#include "framework/app_handle.hpp"
#include "platform/audio_host.hpp"

namespace app_lib::audio {

inline constexpr const char* kAudioLevelEvent = "audio-level";
inline constexpr const char* kOverlayLevelEvent = "recording-overlay-level";
inline constexpr const char* kPcmFrameEvent = "audio-pcm-frame";
inline constexpr const char* kOverlayLabel = "recording-overlay";

using WriterSlot = std::unique_ptr<WavWriter>;  // empty once finalized or discarded

// The parts a recording shares with its capture callback, each behind its own lock, always
// taken in the order of the fields (capture_error last and alone).
struct CaptureParts {
    Shared<WriterSlot> raw_writer;
    Shared<WriterSlot> processed_writer;
    Shared<std::unique_ptr<VoiceProcessor>> voice_processor;
    Shared<uint64_t> frames_written;
    Shared<std::vector<float>> level_buffer;
    Shared<std::optional<std::string>> capture_error;
};

// How many capture samples a level window gathers, and how many stream samples an audio frame.
inline std::size_t level_window_length(uint32_t capture_rate) {
    return static_cast<std::size_t>(capture_rate * 100u / 1000u);
}
inline std::size_t pcm_frame_length(uint32_t stream_rate) { return static_cast<std::size_t>(stream_rate * 100u / 1000u); }
// The empty level buffer of a stream, with room for one window.
Shared<std::vector<float>> make_level_buffer(std::size_t level_window_len);

struct LowInputDetector {
    uint32_t quiet_ms = 0;
    uint32_t recover_ms = 0;
    bool active = false;
};
// Low input once 1.5 s in a row sat between -65 and -40 dBFS; ends after 0.5 s in a row
// outside -65..-36 dBFS.
bool update_low_input_detector(LowInputDetector& detector, float input_dbfs, uint32_t window_ms);

struct LevelWindow {
    float rms = 0.0f;
    uint32_t window_ms = 0;
    float input_dbfs = -100.0f;
    float level = 0.0f;
};
// Measures the window of `samples` at `capture_rate`.
LevelWindow measure_level_window(const float* samples, std::size_t count, uint32_t capture_rate);

struct CaptureCallbackState {
    framework::ApplicationHandle app;
    CaptureParts parts;
    std::size_t channels = 1;
    std::size_t level_window_len = 0;
    std::size_t pcm_frame_len = 0;
    LowInputDetector detector;
    uint32_t capture_sample_rate = 0;
    bool stream_pcm = false;
};

// Keeps the first capture error of a recording.
void store_capture_error(SharedPart<std::optional<std::string>>& slot, std::string text);

// One buffer of `count` interleaved samples of type T.
template <class T>
void capture_data_callback(CaptureCallbackState& state, const T* samples, std::size_t count);
void capture_error_callback(const platform::CaptureStreamError& error);

// Why a stream ended before the recording did: `description`, the library's words (its device
// went away, or the sound server did) or the stall's; `stalled`, it fell silent without an error
// (its sound server hangs), so that the same server cannot offer another input either.
struct InputLoss {
    std::string description;
    bool stalled = false;
};
// Told once per stream, on its capture thread or its watch, that the stream has ended before the
// recording did.
using InputLostCallback = std::function<void(const InputLoss& loss)>;

// How a recording's stream is watched: `on_lost` hears that it ended or stalled; with a
// `stall_limit`, a playing stream silent that long counts as stalled.
struct StreamWatch {
    InputLostCallback on_lost;
    std::optional<std::chrono::milliseconds> stall_limit;
};

// Builds (does not start) the input stream, with the callback instance of the format's type.
// Once the stream was reported lost, whatever it still delivers is dropped.
framework::Result<std::unique_ptr<platform::CaptureStream>> build_capture_stream(
    platform::AudioDevice& device, const platform::StreamConfig& format, std::size_t level_window_len,
    std::size_t pcm_frame_len, bool stream_pcm, CaptureParts parts, framework::ApplicationHandle app,
    StreamWatch watch = {});

// The callback for a format, as the stream calls it (exposed for the benchmark).
platform::CaptureDataCallback make_capture_data_callback(platform::SampleFormat format,
                                                         std::shared_ptr<CaptureCallbackState> state);

}  // namespace app_lib::audio
