#pragma once
// The one recording that can run at a time: its state, and the commands that start, stop,
// cancel and query it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/capture.hpp"
#include "audio/devices.hpp"
#include "framework/app_handle.hpp"
#include "framework/json.hpp"
#include "framework/result.hpp"
#include "platform/audio_host.hpp"
#include "voice_preprocessing/mod.hpp"

namespace app_lib::audio {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";
inline constexpr std::chrono::milliseconds kStartLimit{3000};
inline constexpr std::chrono::milliseconds kCaptureStallLimit{2000};
// How long a device listing may wait on the sound server: the listing answers on the event loop.
inline constexpr std::chrono::milliseconds kListLimit{2000};

struct RecordingSession {
    std::unique_ptr<platform::CaptureStream> stream;
    std::filesystem::path processed_path;
    std::filesystem::path raw_path;
    std::chrono::steady_clock::time_point started_at;
    Shared<WriterSlot> raw_writer;
    Shared<WriterSlot> processed_writer;
    Shared<std::unique_ptr<VoiceProcessor>> voice_processor;
    Shared<std::optional<std::string>> capture_error;
    Shared<uint64_t> frames_written;
    uint32_t stream_sample_rate = 0;
    uint32_t capture_sample_rate = 0;
    bool stream_pcm = false;
    // The stream's format: a stream that replaces it (its input went away) is opened alike, so
    // that both files and the voice processor go on unchanged.
    platform::StreamConfig capture_format;
};

// What the recording needs from outside; tests replace any of it.
struct AudioEnvironment {
    std::shared_ptr<platform::AudioHost> host;
    // Creates a new WAV file (never replacing one).
    std::function<WavCreated(const std::filesystem::path&, uint32_t)> create_wav = create_wav_file;
    voice_preprocessing::AudioProcessorFactory processor_factory = voice_preprocessing::create_webrtc_audio_processor;
    // Milliseconds since the Unix epoch, 0 before it.
    std::function<uint64_t()> system_millis;
    Sleeper sleep = sleep_for;
    // How long a start may wait on the sound server in all (device listing and choice, the
    // stream's creation and start): a healthy local server answers all of it within a tenth of a
    // second, and a slow microphone search within one; past this the server hangs, and the user
    // must hear so while they still wait for the recording to begin.
    std::chrono::milliseconds start_limit = kStartLimit;
    // How long a recording's input may deliver nothing before it counts as lost (a hung server
    // gives no error): buffers come every 10 ms, so a pause this long is no scheduling hiccup,
    // while the user still learns within a sentence that their words are not being recorded.
    std::chrono::milliseconds capture_stall_limit = kCaptureStallLimit;
};

// Managed state: no recording at first.
class AudioState {
public:
    explicit AudioState(std::shared_ptr<platform::AudioHost> host);
    explicit AudioState(AudioEnvironment environment);

    platform::AudioHost& host() const { return *environment_.host; }
    const AudioEnvironment& environment() const { return environment_; }
    SharedPart<std::optional<RecordingSession>>& session() { return *session_; }
    // For work that runs later on another thread and must find the state gone, not dangling.
    std::weak_ptr<SharedPart<std::optional<RecordingSession>>> session_slot() const { return session_; }

private:
    AudioEnvironment environment_;
    Shared<std::optional<RecordingSession>> session_ = make_shared_part<std::optional<RecordingSession>>();
};

struct StartResult {
    uint32_t sample_rate = 0;
    std::optional<std::string> requested_device;
    std::string selected_device;
    bool used_fallback = false;
};
void to_json(framework::Json& json, const StartResult& result);

struct StopResult {
    std::string file_path;
    std::string raw_file_path;
    float duration_secs = 0.0f;
    uint32_t sample_rate = 0;
    std::optional<std::string> final_pcm_frame;
    std::optional<uint64_t> final_pcm_frame_sequence;
    std::optional<uint64_t> last_pcm_sequence;
    // A streamed recording whose files could not be kept (both are deleted): why. Its audio went
    // to the relay, which can still make its text. Absent from the answer otherwise.
    std::optional<std::string> files_error;
};
void to_json(framework::Json& json, const StopResult& result);

// The stall check of a stop: fewer than half the expected samples over at least 2 s.
struct CaptureAssessment {
    uint64_t expected = 0;
    float ratio = 1.0f;
    bool stalled = false;
};
CaptureAssessment assess_capture(uint64_t frames_written, float wall_secs, uint32_t capture_sample_rate);

// --- command bodies ---
framework::Result<StartResult> start_recording(const framework::ApplicationHandle& app, AudioState& state,
                                               bool stream_pcm, const std::optional<std::string>& device_name);
framework::Result<StopResult> stop_recording(AudioState& state);
framework::Result<void> cancel_recording(AudioState& state);
framework::Result<bool> is_recording_active(AudioState& state);
framework::Result<std::vector<InputDeviceEntry>> list_input_devices(platform::AudioHost& host);

// The answer of a start whose limit passed before the sound server answered; short enough for
// the one line of the start-failure notice, which shows it.
std::string start_timed_out_text(std::chrono::milliseconds limit);

// For the tray's quit: ends a running recording as cancel_recording does; nothing when idle.
void cancel_active_recording(AudioState& state);

}  // namespace app_lib::audio
