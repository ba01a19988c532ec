/*
 * Turns the buffers of an input stream into WAV samples, level events and audio frames, and builds
 * the stream that delivers them. build_capture_stream gathers the shared parts in one state, and
 * make_capture_data_callback binds it to the template instance for the sample format. The callback
 * reads the stored error first, then holds the other locks while it works through the buffer, and
 * emits at its end. Write failures go to the error slot and stop the capture only when nothing is
 * streamed. The loss of the stream itself goes to the watch's on_lost instead.
 */
#include "audio/capture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/samples.hpp"
#include "audio/stall_watch.hpp"
#include "audio/text.hpp"
#include "framework/log.hpp"

namespace app_lib::audio {

namespace {

constexpr const char* kTarget = "app_lib::audio";
constexpr uint32_t kSaturated = std::numeric_limits<uint32_t>::max();

// Compares before adding, so a long count stays at the maximum instead of wrapping to a small
// value and falling below its threshold again.
uint32_t saturating_add(uint32_t a, uint32_t b) { return a > kSaturated - b ? kSaturated : a + b; }

// Logs before the text is moved away. The slot keeps only the first error, so later ones appear in
// the log alone. It locks the slot itself, so the caller must not hold that lock.
void fail_capture(CaptureCallbackState& state, std::string text) {
    framework::log::error(kTarget, "{}", text);
    store_capture_error(*state.parts.capture_error, std::move(text));
}

void emit_level_window(CaptureCallbackState& state, std::vector<float>& level_buffer) {
    // Measures all that was gathered, which can exceed one window: 5120 samples at 48000 Hz count
    // as 106 ms, and the detector advances by that time.
    LevelWindow window = measure_level_window(level_buffer.data(), level_buffer.size(), state.capture_sample_rate);
    // Clearing keeps the vector's capacity, so the next window reuses the memory.
    level_buffer.clear();
    const bool low_input = update_low_input_detector(state.detector, window.input_dbfs, window.window_ms);
    state.app.emit(kAudioLevelEvent, framework::Json{{"rms", json_f32(window.rms)}});
    state.app.emit_to(kOverlayLabel, kOverlayLevelEvent,
                      framework::Json{{"level", json_f32(window.level)},
                                      {"input_dbfs", json_f32(window.input_dbfs)},
                                      {"low_input", low_input}});
}

}  // namespace

bool update_low_input_detector(LowInputDetector& detector, float input_dbfs, uint32_t window_ms) {
    // The upper limits differ so that the state does not flicker: at -38 dBFS an inactive detector
    // stays off, while an active one stays on. Digital silence, reported as -100, lies below both
    // bands and so never counts as low input.
    const bool in_quiet_band = input_dbfs >= -65.0f && input_dbfs <= -40.0f;
    const bool in_hold_band = input_dbfs >= -65.0f && input_dbfs <= -36.0f;
    if (!detector.active) {
        if (!in_quiet_band) {
            // One window outside the band discards all the quiet time gathered so far.
            detector.quiet_ms = 0;
            return false;
        }
        detector.quiet_ms = saturating_add(detector.quiet_ms, window_ms);
        // With windows of 100 ms the fifteenth in a row reaches 1500 and already returns true.
        if (detector.quiet_ms < 1500) return false;
        detector.active = true;
        detector.recover_ms = 0;
        return true;
    }
    if (in_hold_band) {
        // Recovery has to be continuous too: one window back in the band starts it afresh.
        detector.recover_ms = 0;
        return true;
    }
    detector.recover_ms = saturating_add(detector.recover_ms, window_ms);
    // Still reports low input while recovering; the fifth window of 100 ms ends it.
    if (detector.recover_ms < 500) return true;
    detector.active = false;
    // A new activation needs the full 1500 ms again.
    detector.quiet_ms = 0;
    detector.recover_ms = 0;
    return false;
}

LevelWindow measure_level_window(const float* samples, std::size_t count, uint32_t capture_rate) {
    LevelWindow window;
    // An empty window keeps the defaults and avoids a division by zero.
    if (count > 0) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < count; ++i) sum += samples[i] * samples[i];
        window.rms = std::sqrt(sum / static_cast<float>(count));
    }
    if (capture_rate != 0) {
        // The product is formed in 64 bits and the division rounds down; a rate of zero leaves the
        // duration at 0.
        const uint64_t ms = static_cast<uint64_t>(count) * 1000 / capture_rate;
        window.window_ms = static_cast<uint32_t>(std::min<uint64_t>(ms, kSaturated));
    }
    // The logarithm of zero is never taken: silence keeps the default of -100, which is also the
    // floor for very faint input.
    if (window.rms > 0.0f) window.input_dbfs = std::max(20.0f * std::log10(window.rms), -100.0f);
    // Maps -60..0 dBFS to 0..1: an rms of 0.1 is -20 dBFS and gives about 0.67.
    window.level = std::clamp((window.input_dbfs + 60.0f) / 60.0f, 0.0f, 1.0f);
    return window;
}

void store_capture_error(SharedPart<std::optional<std::string>>& slot, std::string text) {
    auto error = slot.lock();  // a poisoned slot is used all the same
    if (!error->has_value()) *error = std::move(text);
}

template <class T>
void capture_data_callback(CaptureCallbackState& state, const T* samples, std::size_t count) {
    {
        // Held only for this block, because fail_capture locks the same slot again further down.
        auto error = state.parts.capture_error->lock();
        if (error.poisoned()) return;
        // A file that could not be written ends the capture, unless the audio goes to the relay,
        // which can still make the text of it: then only the files are given up (a writer that
        // failed drops what follows).
        if (error->has_value() && !state.stream_pcm) return;
    }
    // These locks are held until the function returns, so other threads see the parts only between
    // buffers. Keep the order of CaptureParts; code that takes several in another order could
    // deadlock with this.
    auto raw_slot = state.parts.raw_writer->lock();
    if (raw_slot.poisoned()) return;
    auto processed_slot = state.parts.processed_writer->lock();
    if (processed_slot.poisoned()) return;
    auto voice_slot = state.parts.voice_processor->lock();
    if (voice_slot.poisoned()) return;
    auto frames_written = state.parts.frames_written->lock();
    if (frames_written.poisoned()) return;
    auto level_buffer = state.parts.level_buffer->lock();
    if (level_buffer.poisoned()) return;
    // A writer is gone once it was finalized or discarded; a buffer arriving after that is dropped
    // whole, before anything is counted.
    if (!*raw_slot || !*processed_slot || !*voice_slot) return;

    WavWriter& raw = **raw_slot;
    WavWriter& processed = **processed_slot;
    VoiceProcessor& voice = **voice_slot;
    // With zero channels the loop below would never advance.
    const std::size_t channels = std::max<std::size_t>(state.channels, 1);

    for (std::size_t first = 0; first < count; first += channels) {
        // A buffer that ends inside a frame is averaged over the samples it has: five stereo
        // samples make two full frames and one of a single sample.
        const std::size_t in_frame = std::min(channels, count - first);
        float sum = 0.0f;
        for (std::size_t k = 0; k < in_frame; ++k) sum += sample_to_f32(samples[first + k]);
        const float mono = sum / static_cast<float>(in_frame);

        if (auto written = raw.write(f32_to_pcm16(mono)); !written) {
            fail_capture(state, "Failed to write raw WAV: " + written.error_text());
            // Leaves in the middle of the buffer: this frame is not counted, and no events follow.
            if (!state.stream_pcm) return;
        }
        // Streaming, this counts the frames captured, written or not: the length of the dictation.
        ++*frames_written;
        // Levels are taken from the mono mix before preprocessing, so they describe the input and
        // not the processed audio.
        level_buffer->push_back(mono);

        PushOutcome outcome = voice.push_capture_sample(mono, processed, state.stream_pcm);
        // Not stored as a capture error: the recording goes on with unprocessed audio, and only a
        // failed write during the switch counts as a failure.
        if (outcome.kind == PushOutcome::Kind::PreprocessingFailure) {
            framework::log::warn(kTarget,
                                 "Voice preprocessing frame failed ({}); switching this capture to pass-through audio",
                                 outcome.message);
            if (PushOutcome switched = voice.switch_to_passthrough(processed, state.stream_pcm); !switched.done()) {
                fail_capture(state, "Failed to write processed WAV after preprocessing fallback: " + switched.message);
                if (!state.stream_pcm) return;
            }
        } else if (outcome.kind == PushOutcome::Kind::WriteFailure) {
            fail_capture(state, std::move(outcome.message));
            if (!state.stream_pcm) return;
        }
    }

    // Checked once per buffer, so a buffer longer than several windows still yields a single
    // event, measured over all of it.
    if (level_buffer->size() >= state.level_window_len) emit_level_window(state, *level_buffer);
    if (state.stream_pcm) {
        // At most one frame leaves per buffer, and none when the voice processor returns nothing.
        if (auto frame = voice.take_pcm_frame(state.pcm_frame_len)) {
            state.app.emit(kPcmFrameEvent, framework::Json{{"data", std::move(frame->data)}, {"sequence", frame->sequence}});
        }
    }
}

// The header only declares the template, so callers elsewhere link against these instances. A new
// sample format needs one here as well as a case in make_capture_data_callback.
template void capture_data_callback<int8_t>(CaptureCallbackState&, const int8_t*, std::size_t);
template void capture_data_callback<int16_t>(CaptureCallbackState&, const int16_t*, std::size_t);
template void capture_data_callback<int32_t>(CaptureCallbackState&, const int32_t*, std::size_t);
template void capture_data_callback<int64_t>(CaptureCallbackState&, const int64_t*, std::size_t);
template void capture_data_callback<uint8_t>(CaptureCallbackState&, const uint8_t*, std::size_t);
template void capture_data_callback<uint16_t>(CaptureCallbackState&, const uint16_t*, std::size_t);
template void capture_data_callback<uint32_t>(CaptureCallbackState&, const uint32_t*, std::size_t);
template void capture_data_callback<uint64_t>(CaptureCallbackState&, const uint64_t*, std::size_t);
template void capture_data_callback<float>(CaptureCallbackState&, const float*, std::size_t);
template void capture_data_callback<double>(CaptureCallbackState&, const double*, std::size_t);

// Only logs; it does not touch the error slot.
void capture_error_callback(const platform::CaptureStreamError& error) {
    framework::log::error(kTarget, "Audio input error: {}", error.description);
}

Shared<std::vector<float>> make_level_buffer(std::size_t level_window_len) {
    std::vector<float> buffer;
    // Reserved up front so that gathering a window need not allocate on the capture thread, unless
    // a buffer overshoots its length.
    buffer.reserve(level_window_len);
    return make_shared_part<std::vector<float>>(std::move(buffer));
}

namespace {

// The callback shares ownership of the state, which thus lives as long as the stream keeps the
// callback. T has to match the buffer's real format, since the data pointer is cast unchecked.
template <class T>
platform::CaptureDataCallback callback_for(std::shared_ptr<CaptureCallbackState> state) {
    return [state = std::move(state)](const platform::CaptureBuffer& buffer) {
        capture_data_callback<T>(*state, static_cast<const T*>(buffer.data), buffer.samples);
    };
}

}  // namespace

platform::CaptureDataCallback make_capture_data_callback(platform::SampleFormat format,
                                                         std::shared_ptr<CaptureCallbackState> state) {
    using platform::SampleFormat;
    switch (format) {
        case SampleFormat::I8: return callback_for<int8_t>(std::move(state));
        case SampleFormat::I16: return callback_for<int16_t>(std::move(state));
        case SampleFormat::I32: return callback_for<int32_t>(std::move(state));
        case SampleFormat::I64: return callback_for<int64_t>(std::move(state));
        case SampleFormat::U8: return callback_for<uint8_t>(std::move(state));
        case SampleFormat::U16: return callback_for<uint16_t>(std::move(state));
        case SampleFormat::U32: return callback_for<uint32_t>(std::move(state));
        case SampleFormat::U64: return callback_for<uint64_t>(std::move(state));
        case SampleFormat::F32: return callback_for<float>(std::move(state));
        case SampleFormat::F64: return callback_for<double>(std::move(state));
    }
    // Reached only by a value outside the listed formats, which is then read as float.
    return callback_for<float>(std::move(state));
}

framework::Result<std::unique_ptr<platform::CaptureStream>> build_capture_stream(
    platform::AudioDevice& device, const platform::StreamConfig& format, std::size_t level_window_len,
    std::size_t pcm_frame_len, bool stream_pcm, CaptureParts parts, framework::ApplicationHandle app,
    StreamWatch watch) {
    auto state = std::make_shared<CaptureCallbackState>(CaptureCallbackState{
        std::move(app), std::move(parts), std::max<std::size_t>(format.channels, 1), level_window_len, pcm_frame_len,
        LowInputDetector{}, format.sample_rate, stream_pcm});
    auto liveness = std::make_shared<StreamLiveness>();
    auto on_data = [liveness, deliver = make_capture_data_callback(format.sample_format, std::move(state))](
                       const platform::CaptureBuffer& buffer) {
        // Buffers that arrive after the loss was reported are dropped before they reach the files
        // or the events.
        if (liveness->ended()) return;
        liveness->delivering(true);
        deliver(buffer);
        liveness->delivering(false);
    };
    // on_lost is copied here, because the watch is still tested and moved from below.
    auto on_error = [on_lost = watch.on_lost, liveness](const platform::CaptureStreamError& error) {
        capture_error_callback(error);
        // Errors that do not end the stream are only logged. end_once comes last, so the end is
        // claimed only when there is a listener to tell.
        if (error.ended && on_lost && liveness->end_once()) on_lost(InputLoss{error.description, false});
    };
    auto stream = device.build_input_stream(format, std::move(on_data), std::move(on_error));
    if (!stream) return framework::make_error("Failed to build input stream: " + stream.error_text());
    // Without a listener or a limit there is nothing to watch for, and the plain stream is
    // returned.
    if (!watch.on_lost || !watch.stall_limit) return std::move(*stream);
    const std::chrono::milliseconds limit = *watch.stall_limit;
    // The wrapper takes over the stream and shares its liveness with the two callbacks. on_lost
    // needs no test inside, since an empty one has returned above.
    return std::unique_ptr<platform::CaptureStream>(std::make_unique<StallWatchedStream>(
        std::move(*stream), std::move(liveness), limit, [on_lost = std::move(watch.on_lost), limit] {
            framework::log::warn(kTarget, "Audio input stalled: {}", stall_reason(limit));
            on_lost(InputLoss{stall_reason(limit), true});
        }));
}

}  // namespace app_lib::audio
