/*
 * Takes capture samples one at a time through resampling, optional frame-wise preprocessing and
 * conversion to PCM, then to the WAV writer and, when streaming, into a buffer that take_pcm_frame
 * empties. With preprocessing on, a sample waits in input_frame_ until the frame is full; fill_
 * counts the waiting ones and returns to zero once they are processed or copied out for raw
 * output. This lets a failed preprocessor be dropped without dropping the samples it held.
 * flush_tail belongs after the last sample, since it pads what is left to a full frame.
 */
#include "audio/voice_processor.hpp"

#include <sodium.h>

#include <algorithm>

#include "audio/samples.hpp"
#include "framework/log.hpp"

namespace app_lib::audio {

namespace {
constexpr const char* kTarget = "app_lib::audio";
}

std::string base64_encode(const uint8_t* bytes, std::size_t count) {
    // The length from libsodium includes the terminating zero: 3 bytes need 4 characters, so 5 are
    // reserved and one is removed below.
    std::string out(sodium_base64_encoded_len(count, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, count, sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the encoder's terminating zero
    return out;
}

VoiceProcessor::VoiceProcessor(uint32_t capture_rate, std::size_t pcm_capacity)
    : resampler_(capture_rate), processing_rate_(target_rate(capture_rate)) {
    // Room for a frame plus one buffer's worth beyond it, so the capture path does not grow it.
    pcm_.reserve(pcm_capacity * 2);
}

// Starts from an object in pass-through and installs the processor only when the switch is set,
// the rate is accepted and the factory succeeds. Any failure is logged and leaves processor_ null,
// so the caller gets a working converter in each case.
std::unique_ptr<VoiceProcessor> VoiceProcessor::create(uint32_t capture_rate, std::size_t pcm_capacity,
                                                       const voice_preprocessing::AudioProcessorFactory& factory) {
    std::unique_ptr<VoiceProcessor> voice(new VoiceProcessor(capture_rate, pcm_capacity));
    auto config = voice_preprocessing::read_preprocessing_switch();
    if (!config) {
        framework::log::debug(kTarget, "Voice preprocessing experiment is off; set {}=true before launch to opt in",
                              voice_preprocessing::kSwitchVariable);
        return voice;
    }
    const uint32_t rate = voice->processing_rate_;
    std::string failure;
    if (auto error = voice_preprocessing::check_processing_rate(rate)) {
        failure = voice_preprocessing::format_preprocessing_error(*error);
    } else if (auto processor = factory(rate, *config); !processor) {
        voice_preprocessing::PreprocessingError error;
        error.message = processor.error_text();
        failure = voice_preprocessing::format_preprocessing_error(error);
    } else {
        voice->processor_ = std::move(*processor);
        // A hundredth of a second of samples: 160 at 16000 Hz. Both buffers get exactly this size,
        // which process_frame checks before each run.
        voice->frame_len_ = rate / 100;
        voice->input_frame_.assign(voice->frame_len_, 0.0f);
        voice->output_frame_.assign(voice->frame_len_, 0.0f);
        return voice;
    }
    framework::log::warn(kTarget, "Voice preprocessing unavailable at {}Hz ({}); preserving recording with pass-through audio",
                         rate, failure);
    return voice;
}

// Without a resampler one sample makes at most one frame, so a preprocessing failure can go
// straight back to the caller. The other two paths go through drain_converted, which deals with
// that failure itself because more converted samples may follow in the same chunk.
PushOutcome VoiceProcessor::push_capture_sample(float sample, WavWriter& writer, bool stream_pcm) {
    switch (resampler_.kind()) {
        case ResamplerKind::None:
            return push_frame_sample(sample, writer, stream_pcm);
        case ResamplerKind::Pass:
            return drain_converted(&sample, 1, writer, stream_pcm);
        case ResamplerKind::PushSinc: {
            std::size_t produced = resampler_.push(sample);
            // The resampler may need more input before it gives output; nothing is lost, the
            // sample is held there.
            if (produced == 0) return PushOutcome::ok();
            return drain_converted(resampler_.output(), produced, writer, stream_pcm);
        }
    }
    return PushOutcome::ok();
}

PushOutcome VoiceProcessor::drain_converted(const float* samples, std::size_t count, WavWriter& writer,
                                            bool stream_pcm) {
    // A failed file write is reported once, after the rest of the chunk: its frames still go out.
    PushOutcome failed_write = PushOutcome::ok();
    for (std::size_t i = 0; i < count; ++i) {
        PushOutcome outcome = push_frame_sample(samples[i], writer, stream_pcm);
        if (outcome.kind == PushOutcome::Kind::PreprocessingFailure) {
            framework::log::warn(kTarget,
                                 "Voice preprocessing frame failed mid-chunk ({}); switching this capture to "
                                 "pass-through and keeping the remaining converted audio",
                                 outcome.message);
            // The failed frame already contains samples[i], so the switch writes it with the rest
            // of the frame and the loop goes on with the next sample. Its own outcome replaces the
            // failure, as writing the held samples can fail too.
            outcome = switch_to_passthrough(writer, stream_pcm);
        }
        if (outcome.kind == PushOutcome::Kind::WriteFailure && failed_write.done()) failed_write = std::move(outcome);
    }
    return failed_write;
}

PushOutcome VoiceProcessor::push_frame_sample(float sample, WavWriter& writer, bool stream_pcm) {
    // This test has to come first: in pass-through frame_len_ and fill_ are both zero, and the
    // full-frame check below would refuse each sample.
    if (!processor_) return write_processed(&sample, 1, writer, stream_pcm);
    // The frame is still full only after process_frame failed. Further samples are refused until
    // switch_to_passthrough has emptied it, as storing one would write past the end of
    // input_frame_.
    if (fill_ == frame_len_) {
        voice_preprocessing::PreprocessingError error;
        error.message = "previous failed frame must be drained before accepting more samples";
        return PushOutcome::preprocessing_failure(voice_preprocessing::format_preprocessing_error(error));
    }
    input_frame_[fill_++] = sample;
    if (fill_ < frame_len_) return PushOutcome::ok();
    // On failure fill_ is left at frame_len_, so that switch_to_passthrough can still find the
    // whole unprocessed frame.
    if (auto error = process_frame()) {
        return PushOutcome::preprocessing_failure(voice_preprocessing::format_preprocessing_error(*error));
    }
    fill_ = 0;
    return write_processed(output_frame_.data(), frame_len_, writer, stream_pcm);
}

std::optional<voice_preprocessing::PreprocessingError> VoiceProcessor::process_frame() {
    if (input_frame_.size() != frame_len_ || output_frame_.size() != frame_len_) {
        voice_preprocessing::PreprocessingError error;
        error.kind = voice_preprocessing::PreprocessingError::Kind::FrameSizeMismatch;
        error.expected = frame_len_;
        error.input = input_frame_.size();
        error.output = output_frame_.size();
        return error;
    }
    if (auto failure = processor_->process(input_frame_.data(), output_frame_.data(), frame_len_)) {
        voice_preprocessing::PreprocessingError error;
        error.message = std::move(*failure);
        return error;
    }
    return std::nullopt;
}

PushOutcome VoiceProcessor::switch_to_passthrough(WavWriter& writer, bool stream_pcm) {
    if (!processor_) return PushOutcome::ok();
    // Copied before the buffers are released. Only the first fill_ samples are real: after a
    // failed tail the rest of the frame is zero padding and must not reach the file.
    std::vector<float> unprocessed(input_frame_.begin(), input_frame_.begin() + static_cast<std::ptrdiff_t>(fill_));
    fill_ = 0;
    processor_.reset();
    input_frame_ = {};
    output_frame_ = {};
    return write_processed(unprocessed.data(), unprocessed.size(), writer, stream_pcm);
}

PushOutcome VoiceProcessor::write_processed(const float* samples, std::size_t count, WavWriter& writer,
                                            bool stream_pcm) {
    PushOutcome outcome = PushOutcome::ok();
    for (std::size_t i = 0; i < count; ++i) {
        const int16_t s = f32_to_pcm16(samples[i]);
        // The frames do not depend on the file: the relay may still make the text of them.
        if (stream_pcm) pcm_.push_back(s);
        // Later samples are still tried after a failed write, but only the first failure is kept
        // as the outcome.
        if (auto written = writer.write(s); !written && outcome.done()) {
            outcome = PushOutcome::write_failure("Failed to write processed WAV: " + written.error_text());
        }
    }
    return outcome;
}

std::optional<PcmFrame> VoiceProcessor::take_pcm_frame(std::size_t min_samples) {
    // The second test matters when min_samples is 0: an empty buffer gives no frame and uses up no
    // sequence number.
    if (pcm_.size() < min_samples || pcm_.empty()) return std::nullopt;
    std::vector<uint8_t> bytes(pcm_.size() * 2);
    for (std::size_t i = 0; i < pcm_.size(); ++i) {
        // The unsigned copy makes the shift and mask work on the plain bit pattern: -2 is 0xFFFE
        // and is stored as FE, then FF.
        const auto v = static_cast<uint16_t>(pcm_[i]);
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    PcmFrame frame{base64_encode(bytes.data(), bytes.size()), pcm_sequence_++};
    // Clearing keeps the reserved memory, so the next samples are appended without a new
    // allocation.
    pcm_.clear();
    return frame;
}

PushOutcome VoiceProcessor::flush_tail(WavWriter& writer, bool stream_pcm) {
    // The resampler goes first, because its last output may still complete a preprocessing frame
    // or add to the one that is padded below.
    if (resampler_.kind() == ResamplerKind::PushSinc && resampler_.pending() > 0) {
        std::size_t valid = resampler_.flush();
        if (PushOutcome drained = drain_converted(resampler_.output(), valid, writer, stream_pcm); !drained.done()) {
            return drained;
        }
    }
    if (processor_ && fill_ > 0) {
        // The processor takes only whole frames, so the gap is filled with silence and cut off
        // again afterwards: with 40 samples waiting of 160, 120 zeros are added and only the first
        // 40 outputs are written. fill_ keeps the real count until processing succeeds, for the
        // switch on failure.
        const std::size_t real = fill_;
        std::fill(input_frame_.begin() + static_cast<std::ptrdiff_t>(real), input_frame_.end(), 0.0f);
        if (auto error = process_frame()) {
            framework::log::warn(kTarget, "Voice preprocessing tail failed ({}); preserving the tail as pass-through audio",
                                 voice_preprocessing::format_preprocessing_error(*error));
            return switch_to_passthrough(writer, stream_pcm);
        }
        fill_ = 0;
        return write_processed(output_frame_.data(), real, writer, stream_pcm);
    }
    return PushOutcome::ok();
}

}  // namespace app_lib::audio
