#pragma once
// The per-recording converter from mono capture samples to the processed file and the audio
// frames: resampling to 16 kHz, optional preprocessing in 10 ms frames (one-way switch to
// pass-through on any failure), 16-bit PCM for the file and for Base64 frames.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/resampler.hpp"
#include "audio/wav_writer.hpp"
#include "voice_preprocessing/mod.hpp"

namespace app_lib::audio {

struct PcmFrame {
    std::string data;  // Base64 of 16-bit little-endian samples
    uint64_t sequence = 0;
};

// What feeding the processor gave. The message is empty when done.
struct PushOutcome {
    enum class Kind { Done, PreprocessingFailure, WriteFailure };
    Kind kind = Kind::Done;
    std::string message;

    bool done() const { return kind == Kind::Done; }
    static PushOutcome ok() { return {}; }
    static PushOutcome preprocessing_failure(std::string message) {
        return {Kind::PreprocessingFailure, std::move(message)};
    }
    static PushOutcome write_failure(std::string message) { return {Kind::WriteFailure, std::move(message)}; }
};

class VoiceProcessor {
public:
    // Never fails: without the switch, or when the processor cannot be set up, samples pass
    // through. `factory` builds the audio processor (the WebRTC one in the program).
    static std::unique_ptr<VoiceProcessor> create(
        uint32_t capture_rate, std::size_t pcm_capacity,
        const voice_preprocessing::AudioProcessorFactory& factory = voice_preprocessing::create_webrtc_audio_processor);

    // One mono sample at the capture rate. A preprocessing failure comes back only when the
    // samples go straight to frame assembly; the caller then switches to pass-through.
    PushOutcome push_capture_sample(float sample, WavWriter& writer, bool stream_pcm);
    PushOutcome switch_to_passthrough(WavWriter& writer, bool stream_pcm);
    // Every buffered sample as one frame, once at least `min_samples` wait.
    std::optional<PcmFrame> take_pcm_frame(std::size_t min_samples);
    // The resampler's and the preprocessing frame's remainder at the end of a recording.
    PushOutcome flush_tail(WavWriter& writer, bool stream_pcm);

    bool passthrough() const { return !processor_; }
    uint32_t processing_rate() const { return processing_rate_; }
    uint64_t pcm_sequence() const { return pcm_sequence_; }
    std::size_t pcm_buffered() const { return pcm_.size(); }
    const InputResampler& resampler() const { return resampler_; }

private:
    VoiceProcessor(uint32_t capture_rate, std::size_t pcm_capacity);

    PushOutcome drain_converted(const float* samples, std::size_t count, WavWriter& writer, bool stream_pcm);
    PushOutcome push_frame_sample(float sample, WavWriter& writer, bool stream_pcm);
    std::optional<voice_preprocessing::PreprocessingError> process_frame();
    PushOutcome write_processed(const float* samples, std::size_t count, WavWriter& writer, bool stream_pcm);

    InputResampler resampler_;
    uint32_t processing_rate_;
    std::unique_ptr<voice_preprocessing::AudioProcessor> processor_;  // null: pass-through
    std::vector<float> input_frame_;
    std::vector<float> output_frame_;
    std::size_t frame_len_ = 0;
    std::size_t fill_ = 0;
    std::vector<int16_t> pcm_;
    uint64_t pcm_sequence_ = 0;
};

// Standard Base64 with padding.
std::string base64_encode(const uint8_t* bytes, std::size_t count);

}  // namespace app_lib::audio
